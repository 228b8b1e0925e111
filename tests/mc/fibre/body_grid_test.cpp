// The cell list of the thermal start finds exactly the points that a search
// over all points finds.
#include "mc/fibre/body_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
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

// A visit of the cells about a point meets every point within the reach
// once, for reaches below and above the cell edge.
TEST(BodyGrid, VisitsEveryPointWithinReachOnce) {
    std::mt19937 gen(12);
    std::uniform_real_distribution<double> coordinate(-90.0, 90.0);
    mc::BodyGrid grid(22.0);
    std::vector<std::array<double, 3>> points(500);
    for (int i = 0; i < 500; ++i) {
        for (double& x : points[i]) x = coordinate(gen);
        grid.insert(i, points[i].data());
    }
    for (int q = 0; q < 300; ++q) {
        const double p[3] = {coordinate(gen), coordinate(gen), coordinate(gen)};
        for (double reach : {0.0, 15.0, 22.0, 38.5}) {
            std::vector<int> visits(points.size(), 0);
            grid.for_each_near(p, reach, [&](int id) { ++visits[id]; });
            for (int i = 0; i < 500; ++i) {
                EXPECT_LE(visits[i], 1) << q;
                if (distance(p, points[i].data()) < reach) {
                    EXPECT_EQ(visits[i], 1) << q;
                }
            }
        }
    }
}

// A growth that steps back: points arrive as a chain and leave from its
// end, many cells fill and empty again (the table grows and frees slots in
// the middle of probe runs), and every query still finds what a search over
// the points present finds.
TEST(BodyGrid, FindsTheRightPointsAsAChainGrowsAndStepsBack) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double edge = 20.0;
    mc::BodyGrid grid(edge);
    std::vector<std::array<double, 3>> chain;
    std::array<double, 3> at{0.0, 0.0, 0.0};
    for (int round = 0; round < 60; ++round) {
        for (int n = 0; n < 80; ++n) {
            for (double& x : at) x += 15.0 * unit(gen);
            grid.insert(static_cast<int>(chain.size()), at.data());
            chain.push_back(at);
        }
        for (int n = round % 3 == 0 ? 70 : 30; n > 0; --n) {
            grid.remove_last(static_cast<int>(chain.size()) - 1, chain.back().data());
            chain.pop_back();
        }
        at = chain.back();
        ASSERT_EQ(grid.size(), chain.size());
        for (int q = 0; q < 50; ++q) {
            const int near = static_cast<int>(gen() % chain.size());
            const double p[3] = {chain[near][0] + 20.0 * unit(gen),
                                 chain[near][1] + 20.0 * unit(gen),
                                 chain[near][2] + 20.0 * unit(gen)};
            bool any = false;
            for (const auto& point : chain) any = any || distance(p, point.data()) < edge;
            const int found = grid.find_within(p, edge, [](int) { return false; });
            ASSERT_EQ(found >= 0, any) << round << " " << q;
            if (found >= 0) {
                ASSERT_LT(found, static_cast<int>(chain.size()));
                EXPECT_LT(distance(p, chain[found].data()), edge);
            }
        }
    }
    EXPECT_THROW(grid.insert(0, chain[0].data()), mc::Error);
    EXPECT_THROW(grid.insert(-1, chain[0].data()), mc::Error);
}

// Cells may empty in any order, not only in the reverse order of their
// first points: points far apart, one per cell, leave in a random order,
// and the cells that stay are still found.
TEST(BodyGrid, CellsStayFoundWhileOthersEmptyInAnyOrder) {
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> coordinate(-4000.0, 4000.0);
    mc::BodyGrid grid(10.0);
    const int count = 3000;
    std::vector<std::array<double, 3>> points(count);
    std::vector<int> order(count);
    std::vector<bool> present(count);
    // Rounds on the same grid: its table, grown in the first, sees runs of
    // cells in every place, across its end too.
    for (int round = 0; round < 8; ++round) {
        for (int i = 0; i < count; ++i) {
            for (double& x : points[i]) x = coordinate(gen);
            grid.insert(i, points[i].data());
            order[i] = i;
            present[i] = true;
        }
        std::shuffle(order.begin(), order.end(), gen);
        for (int n = 0; n < count; ++n) {
            grid.remove_last(order[n], points[order[n]].data());
            present[order[n]] = false;
            if (n % 100 != 0) continue;
            for (int i = 0; i < count; ++i) {
                const int found =
                    grid.find_within(points[i].data(), 1.0, [](int) { return false; });
                ASSERT_EQ(found, present[i] ? i : -1)
                    << "round " << round << ", after " << n << " removals, point " << i;
            }
        }
        EXPECT_EQ(grid.size(), 0u);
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
