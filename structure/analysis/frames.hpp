// Reference frames of the bases and base pairs of a double helix, fitted to
// the atoms of each base.
//
// Base frame: y along N1 -> C4 of a purine or N3 -> C6 of a pyrimidine on
// strand I (reversed on strand II), origin at the middle of those two atoms,
// z the least-squares normal of the base's atoms turned to the side of the
// ring's N1/N3 -> C2 sense, x = y x z. Base-pair frame: y from the strand-II
// to the strand-I C8/C6 atom, origin at their midpoint, z the normal of both
// bases' atoms. Frame tables: dmatrix(1, N, 1, 9) for the x, y and z axes
// and the origins, columns 1-3 strand-I base, 4-6 strand-II base, 7-9 pair.
#pragma once

#include <cstdio>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Fits the frames of every base and base pair and writes the pair origins
/// and normals to out ("*" marks a pair whose bases face opposite ways).
/// Outputs: the axis tables xa, ya, za and the origin table org, and the
/// direction sum s (over the steps, +1 when the pair origin moves along the
/// pair normal, else -1; all normals are reversed when s < 0). Inputs are
/// those of get_data and get_list (ry, rc8, base_list with num_base entries,
/// residue numbers, names, the turned coordinates, bseq).
/// Stops through nrerror with "Something wrong with naming in you PDB
/// file!" (not 2N bases), "There are missing hexagonal atoms with strand I
/// base." or "... strand II base." (a ring atom N1, C2, N3, C4, C5 or C6
/// missing).
void get_frame(DMatrix& xa, DMatrix& ya, DMatrix& za, DMatrix& org, long& s, const LVector& ry,
               const LVector& rc8, long num_bp, const LVector& base_list, long num_base,
               const LVector& res_num, const CMatrix& names, const DMatrix& xyz,
               const CMatrix& bseq, std::FILE* out);

}  // namespace structure
