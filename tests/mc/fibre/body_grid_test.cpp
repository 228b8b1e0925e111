// The cell list of the thermal start finds exactly the points that a search
// over all points finds.
#include "mc/fibre/body_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mc/base/errors.hpp"

namespace {

double distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(BodyGrid, FindsWhatASearchOverAllPointsFinds) {
    // Points on both sides of the origin and across many cells.
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> coordinate(-120.0, 120.0);
    const double edge = 37.5;
    mc::BodyGrid grid(edge);
    std::vector<std::array<double, 3>> points(400);
    for (int i = 0; i < 400; ++i) {
        for (double& x : points[i]) x = coordinate(gen);
        grid.insert(i, points[i].data());
    }
    EXPECT_EQ(grid.size(), 400u);
    for (int q = 0; q < 2000; ++q) {
        const double p[3] = {coordinate(gen), coordinate(gen), coordinate(gen)};
        for (double radius : {20.0, 37.5}) {
            // Odd ids do not count.
            bool any = false;
            for (int i = 0; i < 400; ++i) {
                any = any || (i % 2 == 0 && distance(p, points[i].data()) < radius);
            }
            const int found = grid.find_within(p, radius, [](int id) { return id % 2 == 1; });
            EXPECT_EQ(found >= 0, any) << q;
            if (found >= 0) {
                EXPECT_EQ(found % 2, 0);
                EXPECT_LT(distance(p, points[found].data()), radius);
            }
        }
    }
}

TEST(BodyGrid, PointsLeaveInTheReverseOrderOfTheirArrival) {
    mc::BodyGrid grid(10.0);
    const double a[3] = {1.0, 1.0, 1.0}, b[3] = {2.0, 2.0, 2.0};
    grid.insert(0, a);
    grid.insert(1, b);
    EXPECT_THROW(grid.remove_last(0, a), mc::Error);
    grid.remove_last(1, b);
    EXPECT_EQ(grid.find_within(b, 0.5, [](int) { return false; }), -1);
    EXPECT_EQ(grid.find_within(b, 2.0, [](int) { return false; }), 0);
    grid.remove_last(0, a);
    EXPECT_EQ(grid.size(), 0u);
    EXPECT_EQ(grid.find_within(a, 10.0, [](int) { return false; }), -1);
    EXPECT_THROW(mc::BodyGrid(0.0), mc::Error);
}

}  // namespace
