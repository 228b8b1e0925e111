// Capacities of the structure library's data model. Input beyond them stops
// through nrerror with a message that names the limit.
#pragma once

namespace structure {

/// Base pairs of a model (strand strings and per-pair tables).
inline constexpr long kMaxBasePairs = 100000;
/// Atoms in one standard base file.
inline constexpr long kMaxBaseAtoms = 100;
/// Atoms (and bonds) of a model strand or of a block model.
inline constexpr long kMaxAtoms = 5000000;
/// Characters of one line of a data file or of console input.
inline constexpr long kMaxLine = 511;

}  // namespace structure
