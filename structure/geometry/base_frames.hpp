// Ring frames of single bases: the frames between which base-pair parameters
// are measured, shared by the structure analysis (which fits them to the
// bases of a structure) and by the exact rebuild (which places each base so
// that these frames have the placement its base-pair parameters describe).
//
// Ring frame of a base: on strand I, y runs from N1 to C4 of a purine or from
// N3 to C6 of a pyrimidine (the other way on strand II), the origin lies half
// way between those two atoms, the normal is the least-squares normal of the
// base's atoms turned to the side of the ring sense (a x y on strand I, y x a
// on strand II, a the vector between N1/N3 and C2, pointing to N1/N3 on
// strand I and away from it on strand II), z = the normal made orthogonal to
// y and x = y x z.
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// The ring frame of one base before its axes are formed.
struct BaseRingFrame {
    double origin[3] = {0.0, 0.0, 0.0};  ///< middle of N1-C4 (purine) or N3-C6
    double y[3] = {0.0, 0.0, 0.0};       ///< unit ring axis
    double normal[3] = {0.0, 0.0, 0.0};  ///< unit plane normal on the side of the sense
    double sense[3] = {0.0, 0.0, 0.0};   ///< a x y (strand I) or y x a (strand II)
};

/// The ring frame of the base formed by atoms 1..num (names as three
/// characters, "N1 ", coordinates in angstrom); the plane is fitted to the
/// atoms that is_base_atom accepts. The first atom of each ring name counts.
/// A missing ring atom (N1, C2, N3, C4, C5, C6) stops through nrerror with
/// "<label> has no ring atom <name>".
BaseRingFrame base_ring_frame(long num, const CMatrix& names, const DMatrix& xyz, bool purine,
                              bool strand_one, const std::string& label);

/// The axes of a ring frame as the columns of r: z = vec_orth(normal, y),
/// x = y x z.
void ring_axes(DMatrix& r, const BaseRingFrame& f);

}  // namespace structure
