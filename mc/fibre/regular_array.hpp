// A regular nucleosome array: the positions file and the linker sequence of
// `nucleosomes` cores one nucleosome repeat length (nrl) apart. The linker has
// `flank` base pairs before the first core, nrl - 147 between neighbouring
// cores and flank + 1 after the last (nrl 174, 12 nucleosomes and flank 20
// give the positions of examples/fibre12); it is a repeated unit, or drawn
// uniformly from A, C, G, T by a seed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mc/base/options.hpp"

namespace mc {

/// The description of a regular array, as fibreprep's options give it.
struct RegularArray {
    std::optional<int> nrl;          ///< base pairs from one core to the next (> 147)
    std::optional<int> nucleosomes;  ///< number of cores (>= 1)
    std::optional<int> flank;        ///< linker base pairs before the first core (>= 2; 20)
    std::optional<long long> linker_seed;  ///< the random linker's seed (default 1)
    std::optional<std::string> unit;       ///< a repeated linker unit instead
};

/// The linker base pairs before the first core unless --flank says otherwise.
inline constexpr int kDefaultArrayFlank = 20;

/// The longest linker a regular array may have, in bases.
inline constexpr long long kMaxArrayLinker = 10'000'000;

/// Adds --nrl, --nucleosomes, --flank, --linker-seed and --unit to a
/// program's options, taken into `array`.
void add_regular_array_options(Options& options, RegularArray& array);

/// True when any of the array's options was given.
bool array_requested(const RegularArray& array);

/// Throws mc::Error naming the option when the array's options do not make
/// one: --nrl or --nucleosomes missing, both --unit and --linker-seed, a
/// unit of anything but A, C, G, T, or a linker longer than kMaxArrayLinker.
void check_regular_array(const RegularArray& array);

/// The positions of the cores and the length of the linker, in base pairs.
std::vector<int> regular_positions(int nrl, int nucleosomes, int flank, int& linker_length);

/// `unit` (upper case) repeated and cut to `length` bases.
std::string unit_linker(const std::string& unit, int length);

/// `length` bases drawn uniformly from A, C, G, T, fixed by `seed`: the
/// SHA-256 digests of "linker:<seed>:<block>" for blocks 0, 1, ..., each byte
/// giving four bases by its bit pairs from the lowest up (A, C, G, T for 0 to
/// 3), so the sequence is the same on every machine.
std::string random_linker(long long seed, int length);

/// The texts of the positions file ("p1 p2 ...\n") and the linker sequence
/// file (one line) of a checked array.
struct ArrayFiles {
    std::string positions;
    std::string linker;
};
ArrayFiles regular_array_files(const RegularArray& array);

}  // namespace mc
