// The sedimentation coefficient with the linker DNA: the Kirkwood-Bloomfield
// sum over unequal spheres, which without linker DNA is the nucleosome-only
// estimate, and with it counts one bead per 7 linker base pairs.
#include "mc/analysis/sedimentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mc/analysis/fibre_observables.hpp"

namespace {

using mc::Vec3;
using mc::operator*;

// Base pairs on a line along x, 3.4 angstrom apart.
std::vector<Vec3> straight(int count) {
    std::vector<Vec3> origins;
    for (int k = 0; k < count; ++k) origins.push_back({3.4 * k, 0.0, 0.0});
    return origins;
}

TEST(SedimentationWithLinkers, WithoutLinkerDnaItIsTheNucleosomeOnlyEstimate) {
    // Three cores back to back: every base pair lies in a core.
    const std::vector<Vec3> centres{{0, 0, 0}, {95, 20, -7}, {40, 130, 55}};
    const std::vector<int> positions{0, 0, 0};
    const double s = mc::sedimentation_with_linkers(centres, straight(3 * 147), positions);
    EXPECT_NEAR(s, mc::sedimentation_coefficient(centres), 1e-12 * s);
}

TEST(SedimentationWithLinkers, LinkerBeadsCarryTheLinkersMassAndTheirOwnFriction) {
    // One core after 14 linker base pairs: beads on base pairs 0 and 7.
    const std::vector<Vec3> origins = straight(14 + 147);
    const std::vector<Vec3> centres{{200.0, 30.0, 0.0}};
    const std::vector<int> positions{14};
    const double s = mc::sedimentation_with_linkers(centres, origins, positions);

    // The closed form: masses relative to the core's, 6 pi eta R_n s_1 N_A.
    const double core_mass =
        11.1e-13 * 6.0 * std::numbers::pi * 1.002e-3 * 54.6e-10 * 6.02214076e23 * 1e3;
    EXPECT_NEAR(core_mass, 68.9e3, 0.1e3);  // g/mol
    const double mass = 1.0 + 14 * 650.0 * (1.0 - 0.55 * 0.9982) / core_mass;
    const double radii = 54.6 + 2 * 10.0;
    const double pairs = 2.0 * (54.6 * 10.0 / mc::distance(centres[0], origins[0]) +
                                54.6 * 10.0 / mc::distance(centres[0], origins[7]) +
                                10.0 * 10.0 / mc::distance(origins[0], origins[7]));
    EXPECT_NEAR(s, 11.1 * mass * (54.6 / radii) * (1.0 + pairs / radii), 1e-12 * s);

    // A more compact arrangement sediments faster; a rigid motion changes nothing.
    std::vector<Vec3> half_origins, moved_origins;
    for (const Vec3& o : origins) {
        half_origins.push_back(0.5 * o);
        moved_origins.push_back(Vec3{-o[1] + 7.0, o[0] - 3.0, o[2] + 11.0});
    }
    const std::vector<Vec3> half_centres{0.5 * centres[0]};
    const std::vector<Vec3> moved_centres{{-centres[0][1] + 7.0, centres[0][0] - 3.0, 11.0}};
    EXPECT_GT(mc::sedimentation_with_linkers(half_centres, half_origins, positions), s);
    EXPECT_NEAR(mc::sedimentation_with_linkers(moved_centres, moved_origins, positions), s,
                1e-12 * s);

    // A linker bead on a core's centre leaves no finite value.
    const std::vector<Vec3> on_bead{origins[7]};
    EXPECT_TRUE(std::isnan(mc::sedimentation_with_linkers(on_bead, origins, positions)));
}

}  // namespace
