// Structure input of the double-helix analysis: the atom file is read into
// per-atom tables, split into residues, strands and base pairs, and the
// heading of the main output is written.
//
// Atom file: one atom per line, six whitespace-separated fields: atom name
// (1 to 3 characters), residue letter (A, C, G or T), residue number, x, y, z
// (angstrom). Lines are upper-cased before they are read; hydrogens (names
// beginning with H) and blank lines are skipped. Strand I comes first, 5' to
// 3', then strand II, also 5' to 3', so that base pair k joins residue k and
// residue 2N - k + 1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Reads the atom file at path and fills, for the n heavy atoms in file
/// order: ry (1 for every atom of a residue holding "N9 ", else 0), names
/// (cmatrix(1, n, 0, 3), three characters padded with blanks; "*" in third
/// place becomes "'", and "O1'", "OL ", "OR " become "O4'", "O1P", "O2P"),
/// xyz (angstrom), residue letters, chain letters (A strand I, B strand II)
/// and residue numbers; num = n, num_bp = N and bseq (cmatrix(1, N, 1, 2):
/// the strand-I and strand-II letters of each pair). Writes the heading,
/// the atom and pair counts and the base-pair sequence to `out`.
/// Stops through nrerror with "Wrong atomic idenfication!" (a name of more
/// than 3 characters), "Empty input file!", "The two strands are not of
/// equal length!" (an odd residue count), or with a line naming the file
/// and line when a line lacks its six fields or a residue has one atom.
void get_data(LVector& ry, CMatrix& names, CMatrix& bseq, DMatrix& xyz, CVector& res_name,
              CVector& chain, LVector& res_num, long& num, long& num_bp, const std::string& path,
              std::FILE* out);

/// get_data on atom lines already in memory (e.g. converted from a PDB
/// file); `path` is the name printed in the heading and in messages.
void get_data_lines(LVector& ry, CMatrix& names, CMatrix& bseq, DMatrix& xyz, CVector& res_name,
                    CVector& chain, LVector& res_num, long& num, long& num_bp,
                    const std::vector<std::string>& lines, const std::string& path, std::FILE* out);

/// Reads every line of a text file (at most 511 characters each, line ends
/// removed); the file is opened with open_file.
std::vector<std::string> read_text_lines(const std::string& path);

}  // namespace structure
