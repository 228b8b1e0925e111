// Helix-side geometry of a double helix: cylindrical coordinates of one atom
// kind about the helix axis (the z axis after set_str), the glycosidic-bond
// angles lambda with the C1'-C1' and C8/C6 distances of every pair, and the
// phosphorus-phosphorus and O4'-O4' distances across the grooves. Lengths in
// angstrom, angles in degrees; strand II printed in base-pair order.
#pragma once

#include <cstdio>

#include "structure/analysis/breaks.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Prints r, phi, z of every atom of `list` (per_strand atoms of strand I,
/// then per_strand of strand II, each strand 5' to 3') and, per step between
/// neighbouring rows, d_phi (in [-180, 180]), dz, dxy, dxyz and the pitch
/// asin(dz / dxyz), with means and deviations; `label` names the atom kind.
/// A step between rows across a link that `breaks` names broken on that
/// strand prints "--" and takes no part in the means.
void polar_coord(const LVector& list, long per_strand, const char* label, const DMatrix& xyz,
                 const CMatrix& bseq, std::FILE* out, const ChainBreaks& breaks = {});

/// Prints, per pair, lambda(I) and lambda(II) (the angles between each
/// glycosidic bond and the C1'-C1' line), the C1'-C1' and the C8/C6 - C8/C6
/// distance, with means and deviations (lists of get_list).
void get_lambda(const LVector& c1, const LVector& rn9, const LVector& rc8, long num_bp,
                const DMatrix& xyz, const CMatrix& bseq, std::FILE* out);

/// Prints the matrix of P(I)-P(II) distances minus 5.8 (phosphate van der
/// Waals radii) and of O4'(I)-O4'(II) distances minus 2.8, in blocks of 12
/// columns; p_list holds p_count atoms per strand (N, or N - 1 without the
/// 5'-terminal P atoms; the terminal ones are left out of the matrix).
void groove_width(const LVector& p_list, long p_count, const LVector& o4, const DMatrix& xyz,
                  long num_bp, const CMatrix& bseq, std::FILE* out);

}  // namespace structure
