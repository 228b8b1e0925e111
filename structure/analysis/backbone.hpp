// Backbone and sugar geometry of a double helix: the main-chain torsion
// angles alpha..zeta and chi of every residue, and the sugar ring torsions
// with the pseudorotation phase and amplitude (Altona and Sundaralingam,
// J. Am. Chem. Soc. 94 (1972) 8205) and the ring bond angles. Angles in
// degrees, torsions in [-180, 180]. Strand II is printed in base-pair order
// (3' to 5'); undefined values print "--".
#pragma once

#include <cstdio>

#include "structure/analysis/breaks.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Prints the backbone torsions, epsilon - zeta (in [-180, 180]) and chi of
/// both strands from the backbone list (num_backbone entries, one strand
/// after the other; 12N, or 12N - 2 without the 5'-terminal P atoms) and the
/// chi list of get_list. Across a link that `breaks` names broken,
/// epsilon and zeta of the residue before it and alpha of the residue after
/// it print "--".
void main_chain(const LVector& backbone, long num_backbone, const LVector& chi, long num_bp,
                const DMatrix& xyz, const CMatrix& bseq, std::FILE* out,
                const ChainBreaks& breaks = {});

/// Prints the sugar torsions v0..v4, phase P, amplitude tm and pucker of
/// every residue with strand averages, and the ring bond angles, from the
/// sugar list of get_list (C4', O4', C1', C2', C3' per residue).
void sugar_ana(const LVector& sugar, long num_bp, const DMatrix& xyz, const CMatrix& bseq,
               std::FILE* out);

/// Pseudorotation phase (degrees, in [0, 360)) and amplitude of a ring with
/// the torsions v[0..4] (degrees): P = atan2((v4 + v1) - (v3 + v0),
/// 2 v2 (sin 36 + sin 72)), tm = v2 / cos P.
void sugar_pucker(const double v[5], double& phase, double& amplitude);

/// The pucker name of a phase (degrees): "C3'-endo" for 0-36, "C4'-exo "
/// for 36-72, ... "C2'-exo " for 324-360; a phase that rounds to 360.00
/// counts as C3'-endo.
const char* pucker_name(double phase);

}  // namespace structure
