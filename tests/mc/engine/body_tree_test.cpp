// The spheres of a body tree hold the bodies under their nodes: every node
// of every level, after the build, after a refit of the bodies from one on
// (trial) and, of the state before it, until accept() (accepted). A node
// whose sphere misses a body would cull pairs that interact.
#include "mc/engine/body_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

            // The bodies from `first` on moved far; refitted from there.
            const Snapshot before = snapshot(set);
            const int first = count / 3 + 1;
            for (int i = first; i < count; ++i) {
                const double shift[3] = {300.0, -120.0 + i % 5, 40.0};
                const double a[3] = {set.x[i] + shift[0], set.y[i] + shift[1], set.z[i] + shift[2]};
                set.set(i, a);
                if (two_points) {
                    const double b[3] = {set.x2[i] - shift[1], set.y2[i], set.z2[i] + shift[0]};
                    set.set_second(i, b);
                }
            }
            set.update_spheres(BodySet::group_of(first));
            tree.refit(set, first);
            expect_nodes_hold(tree, set, snapshot(set), false, name + " refitted");
            expect_nodes_hold(tree, set, before, true, name + " refitted");
            tree.accept();
            expect_nodes_hold(tree, set, snapshot(set), true, name + " accepted");
        }
    }
}

}  // namespace
