/*
 * Estimates how fast a fibre sediments by treating nucleosome cores and linker DNA as spheres and
 * summing their pairwise hydrodynamic coupling. The base pairs covered by cores are marked first,
 * the rest supply beads and mass, and the result is scaled from the value of a single core.
 */
#include "mc/analysis/sedimentation.hpp"

#include <limits>
#include <numbers>
#include <vector>

#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/base/errors.hpp"
#include "mc/fibre/fibre_setup.hpp"

namespace mc {

namespace {

struct Sphere {
    Vec3 at;
    double radius;
};

}  // namespace

// A lone core without linker gives core_s itself. Two bare cores 109.2 angstrom apart give 11.1 x
// 2 x 0.5 x (1 + 0.5) = 16.65 S.
double sedimentation_with_linkers(std::span<const Vec3> centres, std::span<const Vec3> origins,
                                  std::span<const int> positions, const SedimentationBeads& b) {
    if (centres.empty()) throw Error("sedimentation coefficient: no nucleosomes");
    // The base pairs inside the cores.
    const int bps = static_cast<int>(origins.size());
    std::vector<bool> in_core(origins.size(), false);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int first = core_first_base_pair(static_cast<int>(i), positions[i]);
        // Checked before marking, as the loop below indexes in_core without a bound.
        if (first < 0 || first + kCoreBasePairs > bps)
            throw Error("sedimentation coefficient: core outside the base pairs of the snapshot");
        for (int k = first; k < first + kCoreBasePairs; ++k)
            in_core[static_cast<std::size_t>(k)] = true;
    }

    // The spheres: the cores, then a bead on every stride-th linker base pair.
    std::vector<Sphere> spheres;
    for (const Vec3& c : centres) spheres.push_back({c, b.core_radius});
    int linker_bps = 0;
    for (int k = 0; k < bps; ++k) {
        if (in_core[static_cast<std::size_t>(k)]) continue;
        ++linker_bps;
        // The stride counts from base pair 0 of the fibre, not from the start of each linker, so a
        // linker shorter than the stride may get no bead; its base pairs still count towards the
        // mass.
        if (k % b.dna_bead_stride == 0)
            spheres.push_back({origins[static_cast<std::size_t>(k)], b.dna_radius});
    }
    const std::size_t dna_beads = spheres.size() - centres.size();

    // Buoyant masses relative to a core's.
    constexpr double avogadro = 6.02214076e23;
    // The factors turn Svedberg into seconds, angstrom into metres and kilograms into grams.
    const double core_mass = b.core_s * 1e-13 * 6.0 * std::numbers::pi * b.viscosity *
                             b.core_radius * 1e-10 * avogadro * 1e3;  // g/mol
    const double linker_mass =
        linker_bps * b.bp_mass * (1.0 - b.dna_specific_volume * b.water_density);
    // In units of one core: 100 linker base pairs add about 29.3 / 68.9 = 0.43. The linker's mass
    // counts only when some bead carries its friction.
    const double mass =
        static_cast<double>(centres.size()) + (dna_beads > 0 ? linker_mass / core_mass : 0.0);

    // The hydrodynamic interaction of every pair.
    double radii = 0.0;
    for (const Sphere& s : spheres) radii += s.radius;
    double pairs = 0.0;
    for (std::size_t i = 0; i < spheres.size(); ++i)
        for (std::size_t j = i + 1; j < spheres.size(); ++j) {
            const double r = distance(spheres[i].at, spheres[j].at);
            // Coincident spheres would make the sum infinite; NaN marks the value as not formed.
            if (r == 0.0) return std::numeric_limits<double>::quiet_NaN();
            // Each pair is visited once, so the 2 stands for both orders of the double sum.
            pairs += 2.0 * spheres[i].radius * spheres[j].radius / r;
        }
    return b.core_s * mass * (b.core_radius / radii) * (1.0 + pairs / radii);
}

}  // namespace mc
