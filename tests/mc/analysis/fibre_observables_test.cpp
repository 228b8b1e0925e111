// Observables of nucleosome arrangements with known values: compaction on
// pairs, circles and helices, stacking and linear density on regular
// one-start and two-start fibres, entry-exit angles of straight linkers and
// the frame fitted to a superhelix of base pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mc/analysis/fibre_observables.hpp"
#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/base/errors.hpp"

namespace {

using mc::Vec3;
using mc::operator+;
using mc::operator-;
using mc::operator*;
constexpr double kPi = std::numbers::pi;

std::vector<Vec3> helix(int n, double radius, double turn_deg, double rise) {
    std::vector<Vec3> c;
    for (int k = 0; k < n; ++k) {
        const double a = k * turn_deg * kPi / 180.0;
        c.push_back({radius * std::cos(a), radius * std::sin(a), k * rise});
    }
    return c;
}

std::vector<mc::NucleosomeFrame> discs_along_z(const std::vector<Vec3>& centres) {
    std::vector<mc::NucleosomeFrame> f;
    for (const Vec3& c : centres) f.push_back({c, {0, 0, 1}, {1, 0, 0}});
    return f;
}

TEST(FibreObservables, SedimentationAndGyrationOfPairsCirclesAndHelices) {
    // Two nucleosomes r apart: s = 11.1 (1 + 54.6 / r), Rg = r / 2.
    for (double r : {60.0, 100.0, 250.0}) {
        const std::vector<Vec3> two{{1, 2, 3}, {1 + r, 2, 3}};
        EXPECT_NEAR(mc::sedimentation_coefficient(two), 11.1 * (1 + 54.6 / r), 1e-12);
        EXPECT_NEAR(mc::radius_of_gyration(two), r / 2, 1e-12);
    }
    // N on a circle of radius R: Rg = R; pairs k apart are 2 R sin(pi k / N) apart.
    const int n = 12;
    const double radius = 150.0;
    const std::vector<Vec3> circle = helix(n, radius, 360.0 / n, 0.0);
    double inverse_sum = 0.0;
    for (int k = 1; k < n; ++k) inverse_sum += 0.5 * n / (2 * radius * std::sin(kPi * k / n));
    EXPECT_NEAR(mc::radius_of_gyration(circle), radius, 1e-9);
    EXPECT_NEAR(mc::sedimentation_coefficient(circle), 11.1 * (1 + 109.2 / n * inverse_sum), 1e-9);
    // On a helix of rise h per nucleosome: Rg^2 = R^2 + h^2 (N^2 - 1) / 12.
    const double rise = 20.0;
    const std::vector<Vec3> h = helix(n, radius, 360.0 / n, rise);
    EXPECT_NEAR(mc::radius_of_gyration(h), std::sqrt(radius * radius + rise * rise * (n * n - 1) / 12.0), 1e-9);
    EXPECT_NEAR(mc::mean_neighbour_distance(circle, 1), 2 * radius * std::sin(kPi / n), 1e-9);
    EXPECT_NEAR(mc::mean_neighbour_distance(circle, 2), 2 * radius * std::sin(2 * kPi / n), 1e-9);
    EXPECT_TRUE(std::isnan(mc::mean_neighbour_distance(circle, n)));
    // Two centres in one place: no finite Kirkwood sum, so no coefficient.
    std::vector<Vec3> touching = circle;
    touching[7] = touching[4];
    EXPECT_TRUE(std::isnan(mc::sedimentation_coefficient(touching)));
    EXPECT_EQ(mc::coincident_centres(touching), (std::pair<std::size_t, std::size_t>{4, 7}));
    EXPECT_FALSE(mc::coincident_centres(circle));
}

TEST(FibreObservables, StackingAndLinearDensityOfRegularFibres) {
    const mc::StackingCriteria criteria;
    const int n = 12;
    // Straight one-start column: discs 60 A apart face to face; i, i + 1 stack.
    const std::vector<Vec3> column = helix(n, 0.0, 0.0, 60.0);
    EXPECT_NEAR(mc::stacked_fraction(discs_along_z(column), criteria), (n - 1) / (n * (n - 1) / 2.0), 1e-12);
    EXPECT_NEAR(mc::linear_density(column), 110.0 / 60.0, 1e-9);
    // Two-start zig-zag, 180 + 10 degrees per nucleosome, 30 A rise: the
    // stacks i, i + 2 are 60 A apart, i and i + 1 stand side by side.
    const std::vector<Vec3> zigzag = helix(n, 50.0, 190.0, 30.0);
    EXPECT_NEAR(mc::stacked_fraction(discs_along_z(zigzag), criteria), (n - 2) / (n * (n - 1) / 2.0), 1e-12);
    EXPECT_NEAR(mc::linear_density(zigzag), 110.0 / 30.0, 1e-9);
    // One-start solenoid of 6 nucleosomes per turn and 10 A rise, lying along
    // the x axis: i, i + 6 stack; the axis is found whatever its direction.
    std::vector<Vec3> solenoid = helix(n, 110.0, 60.0, 10.0);
    std::vector<mc::NucleosomeFrame> frames;
    for (Vec3& c : solenoid) {
        c = {c[2], c[0], c[1]};
        frames.push_back({c, {1, 0, 0}, {0, 1, 0}});
    }
    EXPECT_NEAR(mc::stacked_fraction(frames, criteria), (n - 6) / (n * (n - 1) / 2.0), 1e-12);
    EXPECT_NEAR(std::fabs(mc::fibre_axis(solenoid)[0]), 1.0, 1e-9);
    EXPECT_NEAR(mc::linear_density(solenoid), 110.0 / 10.0, 1e-6);
    EXPECT_TRUE(std::isnan(mc::linear_density(std::vector<Vec3>{{0, 0, 0}})));
    EXPECT_TRUE(std::isnan(mc::stacked_fraction(discs_along_z({{0, 0, 0}}), criteria)));
}

TEST(FibreObservables, StackingThresholds) {
    const mc::StackingCriteria c;
    const mc::NucleosomeFrame a{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    auto at = [](Vec3 centre, Vec3 axis) { return mc::NucleosomeFrame{centre, mc::unit(axis), {1, 0, 0}}; };
    const double t = std::tan(25.0 * kPi / 180.0), u = std::tan(40.0 * kPi / 180.0);
    struct Case { mc::NucleosomeFrame b; bool stacked; const char* what; };
    const Case cases[] = {
        {at({0, 0, 80}, {0, 0, 1}), true, "face to face"},
        {at({0, 0, 80}, {0, 0, -1}), true, "antiparallel axes"},
        {at({0, 0, 95}, {0, 0, 1}), false, "too far"},
        {at({80 * t, 0, 80}, {0, 0, 1}), true, "offset 25 degrees"},
        {at({80 * u, 0, 80}, {0, 0, 1}), false, "offset 40 degrees"},
        {at({0, 0, 80}, {t, 0, 1}), true, "axis tilted 25 degrees"},
        {at({0, 0, 80}, {u, 0, 1}), false, "axis tilted 40 degrees"},
        {at({80, 0, 0}, {0, 0, 1}), false, "side by side"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(mc::stacked(a, k.b, c), k.stacked) << k.what;
        EXPECT_EQ(mc::stacked(k.b, a, c), k.stacked) << k.what;
    }
}

// Base pairs of a fibre with one core at position p: straight linkers along
// `in` (entering) and `out` (exiting), the core a superhelix about z.
std::vector<Vec3> one_core_fibre(int p, int after, const Vec3& in, const Vec3& out) {
    std::vector<Vec3> core;
    for (int k = 0; k < 147; ++k) {
        const double a = -1.65 * 2 * kPi * (k - 73) / 146.0;  // left-handed
        core.push_back({41.9 * std::cos(a), 41.9 * std::sin(a), -25.9 * a / (2 * kPi)});
    }
    std::vector<Vec3> bp;
    for (int k = 0; k < p; ++k) bp.push_back(core.front() + 3.4 * (p - k) * mc::unit(in));
    bp.insert(bp.end(), core.begin(), core.end());
    for (int k = 1; k <= after; ++k) bp.push_back(core.back() + 3.4 * k * mc::unit(out));
    return bp;
}

TEST(FibreObservables, EntryExitAngleOfStraightLinkers) {
    const std::vector<int> positions{20};
    for (double angle : {30.0, 90.0, 150.0}) {
        const double a = angle * kPi / 180.0;
        const std::vector<Vec3> bp = one_core_fibre(20, 20, {1, 0, 0}, {std::cos(a), std::sin(a), 0});
        EXPECT_NEAR(mc::mean_entry_exit_angle(bp, positions), angle, 1e-9);
    }
    // A core without linker DNA on one side has no angle.
    EXPECT_TRUE(std::isnan(mc::mean_entry_exit_angle(one_core_fibre(20, 0, {1, 0, 0}, {0, 1, 0}), positions)));
}

TEST(NucleosomeFrames, FitFindsTheSuperhelicalAxisAndFollowsTheCoreRigidly) {
    const std::vector<Vec3> bp = one_core_fibre(20, 20, {1, 0, 0}, {0, 1, 0});
    const std::vector<Vec3> centre{{0, 0, 0}};
    const std::vector<int> positions{20};
    const mc::NucleosomeFrame f = mc::fit_nucleosome_frames(bp, centre, positions)[0];
    // The superhelix advances along +z from the first base pair to the last;
    // its middle base pair lies along +x from the centre.
    EXPECT_NEAR(f.axis[2], 1.0, 1e-12);
    EXPECT_NEAR(mc::dot(f.dyad, f.axis), 0.0, 1e-12);
    EXPECT_NEAR(f.dyad[0], 1.0, 1e-12);
    // Rotated about an arbitrary axis and shifted, the frame turns with the core.
    const Vec3 k = mc::unit({1, 2, 3});
    const double c = std::cos(1.1), s = std::sin(1.1);
    auto rotate = [&](const Vec3& v) { return c * v + s * mc::cross(k, v) + (1 - c) * mc::dot(k, v) * k; };
    std::vector<Vec3> moved;
    for (const Vec3& p : bp) moved.push_back(rotate(p) + Vec3{100, -50, 7});
    const std::vector<Vec3> moved_centre{Vec3{100, -50, 7}};
    const mc::NucleosomeFrame g = mc::fit_nucleosome_frames(moved, moved_centre, positions)[0];
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(g.axis[i], rotate(f.axis)[i], 1e-9);
        EXPECT_NEAR(g.dyad[i], rotate(f.dyad)[i], 1e-9);
    }
    EXPECT_THROW(mc::fit_nucleosome_frames(std::span(bp).first(100), centre, positions), mc::Error);
}

}  // namespace
