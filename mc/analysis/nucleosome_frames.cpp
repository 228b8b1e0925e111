#include "mc/analysis/nucleosome_frames.hpp"

#include <cmath>

#include "mc/base/errors.hpp"
#include "mc/fibre/fibre_setup.hpp"

namespace mc {

namespace {
// Base pairs spanned by the chords that find the superhelical axis: one
// helical turn, over which the base-pair origins' wobble about the DNA axis cancels.
constexpr int kAxisChord = 10;
}  // namespace

int core_first_base_pair(int i, int position) { return position + kCoreBasePairs * i; }

NucleosomeFrame fit_nucleosome_frame(std::span<const Vec3> core_origins, const Vec3& centre) {
    if (core_origins.size() != static_cast<std::size_t>(kCoreBasePairs))
        throw Error("fit_nucleosome_frame: a core has 147 base pairs");
    // The chords of one helical turn of the DNA all advance by the same
    // amount along the superhelical axis (for a regular superhelix exactly):
    // the axis is the direction in which they vary least.
    const int chords = kCoreBasePairs - kAxisChord;
    Vec3 mean{};
    for (int k = 0; k < chords; ++k) mean = mean + (core_origins[k + kAxisChord] - core_origins[k]);
    mean = (1.0 / chords) * mean;
    std::array<Vec3, 3> cov{};
    for (int k = 0; k < chords; ++k) {
        const Vec3 d = core_origins[k + kAxisChord] - core_origins[k] - mean;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) cov[i][j] += d[i] * d[j];
    }
    const SymmetricEigen3 e = symmetric_eigen3(cov);
    NucleosomeFrame f;
    f.centre = centre;
    f.axis = e.vectors[0];
    if (dot(f.axis, core_origins.back() - core_origins.front()) < 0.0) f.axis = -1.0 * f.axis;
    const Vec3 to_middle = core_origins[kCoreMiddle] - centre;
    f.dyad = unit(to_middle - dot(to_middle, f.axis) * f.axis);
    return f;
}

std::vector<NucleosomeFrame> fit_nucleosome_frames(std::span<const Vec3> origins,
                                                   std::span<const Vec3> centres,
                                                   std::span<const int> positions) {
    if (centres.size() != positions.size())
        throw Error("fit_nucleosome_frames: one centre per nucleosome position");
    std::vector<NucleosomeFrame> frames;
    frames.reserve(centres.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const int first = core_first_base_pair(static_cast<int>(i), positions[i]);
        if (first < 0 || static_cast<std::size_t>(first + kCoreBasePairs) > origins.size())
            throw Error("fit_nucleosome_frames: core outside the base pairs of the snapshot");
        frames.push_back(
            fit_nucleosome_frame(origins.subspan(first, kCoreBasePairs), centres[i]));
    }
    return frames;
}

}  // namespace mc
