// Orientation of each nucleosome core, fitted to the origins of its 147
// base pairs as a snapshot holds them.
//
// The frame of a core: its centre (as the run placed it), the disc axis
// (the superhelical axis: the direction along which the chords of one
// helical turn between the core's base-pair origins advance most evenly,
// pointing from the core's first base pair towards its last, which lie
// about one and a half superhelical pitches apart along it) and the dyad (from
// the centre towards the core's middle base pair, made perpendicular to
// the axis). The fit follows the core rigidly: rotating and shifting the
// fibre rotates and shifts every frame with it.
#pragma once

#include <span>
#include <vector>

#include "mc/analysis/vec3.hpp"

namespace mc {

struct NucleosomeFrame {
    Vec3 centre{};
    Vec3 axis{};  ///< unit disc normal (superhelical axis)
    Vec3 dyad{};  ///< unit, perpendicular to axis
};

/// Base pairs of a core (147) and the index of its middle one (73).
inline constexpr int kCoreMiddle = 73;

/// Index, in the numbering of a snapshot's base pairs (base pair 0 at the
/// origin first), of the first base pair of core `i` at linker position p:
/// p + 147 i.
int core_first_base_pair(int i, int position);

/// The frame of one core from the origins of its 147 base pairs and its centre.
NucleosomeFrame fit_nucleosome_frame(std::span<const Vec3> core_origins, const Vec3& centre);

/// Frames of every core of a snapshot: `origins` are all base pairs
/// (base pair 0 first), `centres` the nucleosome centres, `positions` the
/// nucleosome positions of the run.
std::vector<NucleosomeFrame> fit_nucleosome_frames(std::span<const Vec3> origins,
                                                   std::span<const Vec3> centres,
                                                   std::span<const int> positions);

}  // namespace mc
