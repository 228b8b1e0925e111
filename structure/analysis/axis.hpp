// Helix axis of the double-helix analysis: the structure is moved and turned
// so that its helix axis becomes the z axis.
#pragma once

#include <cstdio>

#include "structure/analysis/breaks.hpp"
#include "structure/numerics/nrutil.hpp"

namespace structure {

/// Moves and turns the atoms xyz[1..num] (angstrom) so that the helix axis
/// is the z axis, pointing from pair 1 towards pair N, with the origin on
/// it level with pair 1's reference atoms and x, y following pair 1's axes.
/// The axis is the normal of the plane through the tips of the steps'
/// C1'-C1' and N-N difference vectors; its position is the least-squares
/// point equidistant from the ends of every such vector. Prints "Helical
/// axis: ..." to out. Lists as from get_list (c1, rn9, rc8, base_list of
/// num_base entries), residue numbers of get_data. When the vectors leave
/// the axis position undetermined (every step parallel to the axis) the
/// axis passes through the centroid of their end points. The steps that
/// `breaks` leaves out give no vectors.
/// Stops through nrerror with "Not enough vectors to define helical axis!"
/// (N < 2) or "Something wrong with naming in you PDB file!" (the base atoms
/// do not fall into 2N bases).
void set_str(DMatrix& xyz, const LVector& c1, const LVector& rn9, const LVector& rc8,
             const LVector& base_list, const LVector& res_num, long num_base, long num, long num_bp,
             std::FILE* out, const ChainBreaks& breaks = {});

}  // namespace structure
