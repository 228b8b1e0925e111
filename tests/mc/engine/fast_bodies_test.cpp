// The group spheres of a body set: the unrolled fit of a full group gives
// the sphere of the generic fit bit for bit, for bodies of one and of two
// points, whatever group the update starts from; and each sphere holds its
// bodies. The update fits pairs of full groups side by side: each gives the
// bits of its group's own fit, ties and zeros of either sign included.
#include "mc/engine/fast_bodies.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace {

using mc::fast::BodySet;
using mc::fast::Sphere;

TEST(BodySetSpheres, EveryGroupFitGivesTheBitsOfTheGenericFit) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coordinate(-400.0, 400.0);
    // 16 full groups and a short one; updates from the first, an inner and
    // a late group.
    for (const bool two_points : {false, true}) {
        for (const int first_group : {0, 3, 13}) {
            BodySet set;
            set.resize(67, two_points);
            for (int i = 0; i < set.size(); ++i) {
                const double p[3] = {coordinate(rng), coordinate(rng), coordinate(rng)};
                const double q[3] = {p[0] + coordinate(rng) / 40, p[1], p[2] - 3.0};
                set.set(i, p);
                if (two_points) set.set_second(i, q);
            }
            set.update_spheres(first_group);
            for (int g = 0; g < set.groups(); ++g) {
                const int begin = g * BodySet::kLanes;
                const int end = std::min(set.size(), begin + BodySet::kLanes);
                const Sphere fitted = set.sphere(g);
                if (g < first_group) {
                    EXPECT_EQ(fitted.x, BodySet::kFarAway) << "group " << g << " was updated";
                    continue;
                }
                const Sphere generic = set.range_sphere(begin, end);
                EXPECT_EQ(fitted.x, generic.x) << "group " << g;
                EXPECT_EQ(fitted.y, generic.y) << "group " << g;
                EXPECT_EQ(fitted.z, generic.z) << "group " << g;
                EXPECT_EQ(fitted.r, generic.r) << "group " << g;
                for (int i = begin; i < end; ++i) {
                    for (int n = 0; n < (two_points ? 2 : 1); ++n) {
                        const double dx = (n == 0 ? set.x[i] : set.x2[i]) - fitted.x;
                        const double dy = (n == 0 ? set.y[i] : set.y2[i]) - fitted.y;
                        const double dz = (n == 0 ? set.z[i] : set.z2[i]) - fitted.z;
                        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), fitted.r);
                    }
                }
            }
        }
    }
}

TEST(BodySetSpheres, FitsSideBySideGiveEachGroupsOwnBits) {
    // Coordinates from a few values (ties everywhere, zeros of both signs)
    // and from a wide range; updates from even and odd groups, ending in a
    // full group, a pair and a short group, in the baseline build (two
    // groups side by side) and the AVX2 one (four, where the processor has
    // it).
    std::mt19937 rng(9);
    const double few[] = {0.0, -0.0, 1.5, -2.25, 0.0};
    std::uniform_int_distribution<int> pick(0, 4);
    std::uniform_real_distribution<double> coordinate(-400.0, 400.0);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const bool ties : {true, false}) {
        for (const bool two_points : {false, true}) {
            for (const int count : {36, 40, 43, 61}) {
                for (const int first_group : {0, 1, 4}) {
                  for (const bool avx2 : {false, true}) {
                    BodySet set;
                    set.resize(count, two_points);
                    const auto value = [&] { return ties ? few[pick(rng)] : coordinate(rng); };
                    for (int i = 0; i < count; ++i) {
                        const double p[3] = {value(), value(), value()};
                        const double q[3] = {value(), value(), value()};
                        set.set(i, p);
                        if (two_points) set.set_second(i, q);
                    }
                    set.update_spheres(first_group, set.groups(), avx2);
                    for (int g = first_group; g < count / BodySet::kLanes; ++g) {
                        const Sphere own = set.group_sphere(g);
                        const Sphere fitted = set.sphere(g);
                        const std::string where =
                            "group " + std::to_string(g) + (avx2 ? " (AVX2 build)" : "");
                        ASSERT_EQ(bits(fitted.x), bits(own.x)) << where;
                        ASSERT_EQ(bits(fitted.y), bits(own.y)) << where;
                        ASSERT_EQ(bits(fitted.z), bits(own.z)) << where;
                        ASSERT_EQ(bits(fitted.r), bits(own.r)) << where;
                    }
                  }
                }
            }
        }
    }
}

}  // namespace
