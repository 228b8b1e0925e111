// Pieces shared by the structure analysis routines: residues and bases found
// from the atom tables by their keys, the printed form of numbers (with the
// filler for undefined values), and reference frames taken from the frame
// tables.
//
// Atom tables are those of get_data (analysis_input.hpp): names in
// cmatrix(1, n, 0, 3), residue letters and chain letters in cvector(1, n),
// residue numbers in lvector(1, n), coordinates in dmatrix(1, n, 1, 3)
// (angstrom). Frame tables are dmatrix(1, N, 1, 9): columns 1-3 strand-I base,
// 4-6 strand-II base, 7-9 base pair.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// A run of consecutive entries first..last (inclusive, 1-based).
struct Run {
    long first = 0;
    long last = 0;
};

/// The residues of atoms 1..num in file order: maximal runs of at least two
/// consecutive atoms with the same key (residue number + 100 x character code
/// of the residue letter). A lone atom with a key of its own belongs to no
/// residue.
std::vector<Run> residue_runs(const CVector& res_name, const LVector& res_num, long num);

/// The first atom of residue r named `name` (three characters, as stored),
/// or 0 when it has none.
long first_atom_named(const Run& r, const CMatrix& names, const char* name);

/// The bases of the base-atom list base_list[1..num_base]: runs of entries
/// whose atom numbers follow one another inside one residue (key = atom
/// number + 100 x residue number, neighbours differing by exactly 1). The
/// runs hold positions in the list.
std::vector<Run> base_runs(const LVector& base_list, long num_base, const LVector& res_num);

/// The text printed in place of an undefined value in a field of `width`
/// characters: blanks, "--" and one blank ("     -- " for width 8).
std::string filler(int width);

/// Writes value as "%<width>.<precision>f", or filler(width) when it is not
/// finite (a mean or standard deviation of too few values, a division by a
/// zero twist).
void put_num(std::FILE* fp, double value, int width, int precision = 2);

/// put_num for a cell of a table row: a value that would fill its whole
/// field (100.00 in six columns) is written with fewer decimals (" 100.0"),
/// or with no decimals after a blank, so that neighbouring values never run
/// into each other.
void put_cell(std::FILE* fp, double value, int width, int precision = 2);

/// Rows 1..rows of table, without those for which left_out(row) holds, as
/// rows 1..m of a new table (m = 0: an empty one): the rows that take part
/// in a table's means.
DMatrix rows_kept(const DMatrix& table, long rows, const std::function<bool(long)>& left_out);

/// Column means and standard deviations of rows 1..rows of table (columns
/// 1..cols, as mean_dmatrix and std_dmatrix); NaN for no row (and the
/// deviation of one).
void column_stats(DRef mean, DRef sd, const DMatrix& table, long rows, long cols);

/// Writes `count` copies of c without a line end.
void put_repeat(std::FILE* fp, char c, long count);

/// The rotation (columns x, y, z) of frame k from the frame tables, columns
/// col..col+2 (1: strand-I base, 4: strand-II base, 7: base pair).
DMatrix table_frame(const DMatrix& xa, const DMatrix& ya, const DMatrix& za, long k, long col);

/// Column j (1..3) of a 3 x 3 matrix as a 3-vector.
DVector column(const DMatrix& r, long j);

/// o = a - b for 3-vectors.
void diff3(DRef o, DCRef a, DCRef b);

/// The point p relative to origin o, expressed in the frame r: the three
/// projections (p - o) . r(:, j).
void to_frame3(DRef out, DCRef p, DCRef o, const DMatrix& r);

/// The 3-vector of a table row's columns col..col+2.
DVector row3(const DMatrix& table, long row, long col = 1);

}  // namespace structure
