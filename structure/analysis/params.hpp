// The six parameters that relate two reference frames, in the local (VOLK)
// scheme that bpfunc and stepfunc (geometry.hpp) build from: each routine
// bends both frames half-way about their common hinge so that they share one
// axis, measures the turn about that axis, and expresses the displacement in
// the middle frame. Rotations are 3 x 3 matrices whose columns are the
// frame's axes; origins are 3-vectors (angstrom); angles in degrees.
#pragma once

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Base-pair parameters of frame 2 (r2, o2) relative to frame 1 (r1, o1):
/// par[1..6] = shear, stretch, stagger (angstrom), buckle, propeller,
/// opening (degrees). The inverse of bpfunc: frame 2 = (r1 R, o1 + r1 o)
/// with (R, o) = bpfunc(par) gives par back.
void get_bp_par(DRef par, const DMatrix& r1, DCRef o1, const DMatrix& r2, DCRef o2);

/// Step parameters of frame 2 (r2, o2) relative to frame 1 (r1, o1):
/// par[1..6] = shift, slide, rise (angstrom), tilt, roll, twist (degrees),
/// and the mid-step rotation mst (columns x, y, z). The inverse of stepfunc:
/// frame 2 = (r1 T, o1 + r1 d) with (T, Tm, d) = stepfunc(par) gives par
/// back, and mst = r1 Tm.
void get_step_par(DRef par, DMatrix& mst, const DMatrix& r1, DCRef o1, const DMatrix& r2, DCRef o2);

}  // namespace structure
