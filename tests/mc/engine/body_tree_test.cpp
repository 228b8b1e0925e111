// The spheres of a body tree hold the bodies under their nodes: every node
// of every level, after the build, after a refit of the bodies from one on
// (trial) and, of the state before it, until accept() (accepted), also for
// refits after an accepted one from a later or an earlier body. A node
// whose sphere misses a body would cull pairs that interact. The traversal
// of two trees finds every pair of a row leaf and a column block whose
// spheres lie within reach, in the trial or in the accepted state.
#include "mc/engine/body_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using mc::fast::BodySet;
using mc::fast::BodyTree;
using mc::fast::Sphere;

// Body positions, both points of each.
struct Snapshot {
    std::vector<double> x, y, z, x2, y2, z2;
};

Snapshot snapshot(const BodySet& set) {
    Snapshot s{set.x, set.y, set.z, set.x2, set.y2, set.z2};
    return s;
}

// Every body (both points) under each node lies in its trial sphere, or in
// its accepted one, for the positions `at`.
void expect_nodes_hold(const BodyTree& tree, const BodySet& set, const Snapshot& at,
                       bool accepted, const std::string& when) {
    for (int level = 0; level < tree.levels(); ++level) {
        for (int n = 0; n < tree.nodes(level); ++n) {
            const Sphere& s = accepted ? tree.accepted(level, n) : tree.trial(level, n);
            const std::int64_t first = BodyTree::span(level) * n;
            const std::int64_t end = std::min<std::int64_t>(first + BodyTree::span(level), set.size());
            for (std::int64_t i = first; i < end; ++i) {
                for (int p = 0; p < (set.two_points() ? 2 : 1); ++p) {
                    const double dx = (p == 0 ? at.x : at.x2)[i] - s.x;
                    const double dy = (p == 0 ? at.y : at.y2)[i] - s.y;
                    const double dz = (p == 0 ? at.z : at.z2)[i] - s.z;
                    ASSERT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), s.r)
                        << when << ": level " << level << " node " << n << " body " << i;
                }
            }
        }
    }
}

// A chain of `count` bodies, small steps with a few long jumps, its tree
// built; then the bodies from `moved` on shifted far and refitted (trial),
// the tree's accepted state that of the chain before.
struct MovedChain {
    BodySet set;
    BodyTree tree;
};
void make_moved_chain(MovedChain& c, int count, bool two_points, int moved, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-4.0, 4.0);
    std::uniform_real_distribution<double> far(-300.0, 300.0);
    c.set.resize(count, two_points);
    double p[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        for (double& x : p) x += i % 97 == 13 ? far(rng) : step(rng);
        const double q[3] = {p[0] + 5.0, p[1] - 3.0, p[2] + step(rng)};
        c.set.set(i, p);
        if (two_points) c.set.set_second(i, q);
    }
    c.set.update_spheres(0);
    c.tree.build(c.set);
    for (int i = moved; i < count; ++i) {
        const double a[3] = {c.set.x[i] + 60.0, c.set.y[i] - 25.0 + i % 5, c.set.z[i] + 10.0};
        c.set.set(i, a);
        if (two_points) {
            const double b[3] = {c.set.x2[i] + 60.0, c.set.y2[i] - 25.0, c.set.z2[i] + 10.0};
            c.set.set_second(i, b);
        }
    }
    c.set.update_spheres(BodySet::group_of(moved));
    c.tree.refit(c.set, moved);
}

bool within(const Sphere& a, const Sphere& b, double reach) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    const double limit = a.r + b.r + reach;
    return dx * dx + dy * dy + dz * dz <= limit * limit;
}

TEST(BodyTreeTraversal, FindsEveryRowLeafAndColumnBlockWithinReachInAscendingOrder) {
    MovedChain small, large;
    make_moved_chain(small, 200, false, 90, 5);
    make_moved_chain(large, 1000, true, 411, 5);
    struct Case {
        const char* name;
        const MovedChain* rows;
        const MovedChain* cols;
        bool symmetric;
        int r0, r1, c0, c1;
        double reach;
    };
    const Case cases[] = {
        {"symmetric, in place against moved", &large, &large, true, 0, 411, 411, 1000, 20.0},
        {"symmetric, a pivot against moved", &large, &large, true, 410, 411, 411, 1000, 60.0},
        {"symmetric, every pair", &large, &large, true, 0, 1000, 0, 1000, 5.0},
        {"rows in place against moved columns", &small, &large, false, 0, 90, 411, 1000, 40.0},
        {"moved rows against columns in place", &small, &large, false, 90, 200, 0, 411, 40.0},
        {"beyond every reach", &small, &large, false, 0, 200, 0, 1000, -1e6},
    };
    for (const Case& c : cases) {
        const BodyTree& rows = c.rows->tree;
        const BodyTree& cols = c.cols->tree;
        std::vector<mc::fast::NearBlock> found;
        mc::fast::NearBlocksScratch scratch;
        const int leaf = mc::fast::near_blocks(rows, c.r0, c.r1, cols, c.c0, c.c1, c.reach,
                                               c.symmetric, found, scratch);
        ASSERT_EQ(leaf, mc::fast::kRowLeafLevel) << c.name;

        std::vector<mc::fast::NearBlock> expected;
        const std::int64_t rs = BodyTree::span(leaf);
        const std::int64_t cs = BodyTree::span(1);
        for (int r = 0; r < rows.nodes(leaf); ++r) {
            for (int b = 0; b < cols.nodes(1); ++b) {
                const std::int64_t a0 = std::max<std::int64_t>(rs * r, c.r0);
                const std::int64_t a1 = std::min<std::int64_t>(rs * (r + 1), c.r1);
                const std::int64_t b0 = std::max<std::int64_t>(cs * b, c.c0);
                const std::int64_t b1 = std::min<std::int64_t>(cs * (b + 1), c.c1);
                if (a0 >= a1 || b0 >= b1 || (c.symmetric && b1 - 1 <= a0)) continue;
                if (within(rows.trial(leaf, r), cols.trial(1, b), c.reach) ||
                    within(rows.accepted(leaf, r), cols.accepted(1, b), c.reach)) {
                    expected.push_back({r, b});
                }
            }
        }
        EXPECT_EQ(found, expected) << c.name;
        // The rows in ranges of two row leaves give the same pairs in turn.
        const int chunk = 2 * static_cast<int>(rs);
        std::vector<mc::fast::NearBlock> in_turn, part;
        for (int a = c.r0; a < c.r1; a = (a / chunk + 1) * chunk) {
            mc::fast::near_blocks(rows, a, std::min(c.r1, (a / chunk + 1) * chunk), cols, c.c0,
                                  c.c1, c.reach, c.symmetric, part, scratch);
            in_turn.insert(in_turn.end(), part.begin(), part.end());
        }
        EXPECT_EQ(in_turn, expected) << c.name;
        if (c.reach > 0.0) {
            EXPECT_FALSE(expected.empty()) << c.name;
            EXPECT_LT(expected.size(), static_cast<std::size_t>(rows.nodes(leaf) * cols.nodes(1)))
                << c.name << ": nothing culled";
        }
    }
}

TEST(BodyTreeSpheres, TheAvx2BuildFormsTheNodeSpheresOfTheBaseline) {
    // Trees with short nodes at every level, one-point and two-point
    // bodies, after a build and after a refit of a moved suffix.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const int count : {67, 1000}) {
        for (const bool two_points : {false, true}) {
            MovedChain chain;
            make_moved_chain(chain, count, two_points, count / 3, 11);
            BodyTree baseline;
            baseline.use_avx2(false);
            baseline.build(chain.set);
            const BodyTree& avx2 = chain.tree;  // built and refitted by the default build
            baseline.refit(chain.set, count / 3);
            for (int level = 0; level < avx2.levels(); ++level) {
                for (int n = 0; n < avx2.nodes(level); ++n) {
                    const Sphere& a = avx2.trial(level, n);
                    const Sphere& b = baseline.trial(level, n);
                    ASSERT_EQ(bits(a.x), bits(b.x)) << count << " level " << level << " node " << n;
                    ASSERT_EQ(bits(a.y), bits(b.y)) << count << " level " << level << " node " << n;
                    ASSERT_EQ(bits(a.z), bits(b.z)) << count << " level " << level << " node " << n;
                    ASSERT_EQ(bits(a.r), bits(b.r)) << count << " level " << level << " node " << n;
                }
            }
        }
    }
}

TEST(BodyTreeSpheres, EveryNodeHoldsItsBodiesInTheTrialAndTheAcceptedState) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> step(-4.0, 4.0);
    std::uniform_real_distribution<double> far(-2000.0, 2000.0);
    // Sizes with a full top node, a short last group, and short nodes at
    // every level; a chain of small steps with a few long jumps.
    for (const int count : {64, 67, 1000}) {
        for (const bool two_points : {false, true}) {
            BodySet set;
            set.resize(count, two_points);
            double p[3] = {0.0, 0.0, 0.0};
            for (int i = 0; i < count; ++i) {
                for (double& c : p) c += i % 97 == 13 ? far(rng) : step(rng);
                const double q[3] = {p[0] + 5.0, p[1] - 3.0, p[2] + step(rng)};
                set.set(i, p);
                if (two_points) set.set_second(i, q);
            }
            set.update_spheres(0);
            BodyTree tree;
            tree.build(set);
            const std::string name = std::to_string(count) + (two_points ? " two points" : "");
            expect_nodes_hold(tree, set, snapshot(set), false, name + " built");
            expect_nodes_hold(tree, set, snapshot(set), true, name + " built");

            // The bodies from `from` on moved far; refitted from there.
            const auto move_from = [&](int from, double by) {
                for (int i = from; i < count; ++i) {
                    const double shift[3] = {by, -0.4 * by + i % 5, 40.0};
                    const double a[3] = {set.x[i] + shift[0], set.y[i] + shift[1],
                                         set.z[i] + shift[2]};
                    set.set(i, a);
                    if (two_points) {
                        const double b[3] = {set.x2[i] - shift[1], set.y2[i], set.z2[i] + shift[0]};
                        set.set_second(i, b);
                    }
                }
                set.update_spheres(BodySet::group_of(from));
                tree.refit(set, from);
            };
            const Snapshot before = snapshot(set);
            const int first = count / 3 + 1;
            move_from(first, 300.0);
            expect_nodes_hold(tree, set, snapshot(set), false, name + " refitted");
            expect_nodes_hold(tree, set, before, true, name + " refitted");
            tree.accept();
            expect_nodes_hold(tree, set, snapshot(set), true, name + " accepted");

            // Moves after the accepted one from a later body (the trial
            // nodes between the two taken from the accepted state), then
            // from an earlier one, each accepted.
            for (const int from : {2 * count / 3 + 1, count / 5}) {
                const Snapshot accepted_state = snapshot(set);
                move_from(from, -170.0);
                const std::string when = name + " moved from " + std::to_string(from);
                expect_nodes_hold(tree, set, snapshot(set), false, when);
                expect_nodes_hold(tree, set, accepted_state, true, when);
                tree.accept();
                expect_nodes_hold(tree, set, snapshot(set), true, when + ", accepted");
            }
        }
    }
}

}  // namespace
