// Checks of a structure before it is analysed: every residue is a base the
// analysis knows and holds the atoms it measures, and the two strands are
// listed so that their bases pair.
//
// A base's type follows its residue letter: A and G are purines, C, T and U
// pyrimidines. Base pair k joins residue k (strand I) and residue 2N - k + 1
// (strand II). A pair pairs when its letters are Watson-Crick complements
// (A-T, A-U, G-C) and its bases face each other: their Watson-Crick edges
// (N1 of a purine, N3 of a pyrimidine) lie within 5 angstrom, and none of
// the three neighbours of the partner on either side along strand II lies
// nearer the strand-I base, or none along strand I nearer the strand-II base.
//
// Atom tables are those of get_data; `path` is the structure file named in
// every message.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// True for the residue letters of purines (A, G).
bool is_purine_letter(char letter);

/// Stops through nrerror with one line naming the file, the residue and
/// the atom when a residue's letter is not A, C, G, T or U, or it lacks a
/// ring atom (N1, C2, N3, C4, C5, C6), N9 or C8 of a purine, a sugar atom
/// (C1', C2', C3', C4', O4'), O5', C5' or O3', or its P atom (every residue
/// but the first of each strand), holds one of these atoms more
/// than once, or has its base atoms apart from one another in the file;
/// and when there are fewer than two base pairs.
void check_residue_atoms(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                         long num, long num_bp, const std::string& path);

/// Warns on standard error, one line per pair, about the pairs that do not
/// pair ("Warning: <path>: base pair 5 G-T (residues 5 and 20) is not a
/// Watson-Crick pair", or "... its bases do not face each other"). When
/// more than half of the pairs do not pair, the strand order is wrong and
/// the run stops through nrerror with one line that says so and suggests
/// --chains or the strand order. Needs the atoms that check_residue_atoms
/// guarantees.
void check_pairing(const CMatrix& names, const CVector& res_name, const LVector& res_num,
                   const DMatrix& xyz, long num, long num_bp, const std::string& path);

}  // namespace structure
