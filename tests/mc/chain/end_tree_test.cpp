#include "mc/chain/end_tree.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "mc/base/errors.hpp"
#include "mc/chain/chain.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;

// Step parameters around B-DNA with thermal-sized spreads.
void draw_step(mc::DoubleTable& h, int k, std::mt19937& rng) {
    std::normal_distribution<double> n(0.0, 1.0);
    const double mean[6] = {0.0, 0.0, 3.35, 0.0, 3.0, 34.0};
    const double sd[6] = {0.5, 0.5, 0.3, 5.0, 6.0, 5.0};
    for (int p = 0; p < 6; ++p) h[p][k] = mean[p] + sd[p] * n(rng);
}

// The last origin of the sequential full build.
std::array<double, 3> built_end(const mc::DoubleTable& h, int n) {
    mc::DoubleTable pos = mc::dbl_aloc2d(n, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(n, 3, 3), mid = orient, step = orient;
    mc::build_chain(n, mc::kChainOrder, h, pos, orient, mid, step);
    return {pos[n - 1][0], pos[n - 1][1], pos[n - 1][2]};
}

void expect_end(const std::array<double, 3>& expected, const std::array<double, 3>& actual,
                const char* what) {
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(close_to(expected[c], actual[c], {1e-9, 0})) << what << " coordinate " << c;
}

// Chains of one step, of a power of two and of lengths that leave leaves
// unused: the tree's end is the full build's, before and after a run of
// proposals that are committed or dropped at random, and every proposal
// is the full build of the table with the proposed column in it.
TEST(ChainEndTree, FollowsTheFullBuildThroughCommittedAndDroppedProposals) {
    for (int n : {1, 2, 3, 64, 137}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        mc::DoubleTable accepted = mc::dbl_aloc2d(6, n);
        for (int k = 0; k < n; ++k) draw_step(accepted, k, rng);
        mc::ChainEndTree tree(n);
        tree.build(accepted);
        expect_end(built_end(accepted, n), tree.end(), "after build");

        std::uniform_int_distribution<int> step(0, n - 1);
        for (int move = 0; move < 40; ++move) {
            const int k = step(rng);
            mc::DoubleTable trial = accepted;
            draw_step(trial, k, rng);
            const std::array<double, 3> proposed = tree.propose(k, trial);
            expect_end(built_end(trial, n), proposed, "proposal");
            if (rng() % 2 == 0) {
                tree.commit();
                accepted = trial;
            }
            expect_end(built_end(accepted, n), tree.end(), "after the decision");
        }
    }
}

TEST(ChainEndTree, AStraightChainEndsAtItsSummedRise) {
    // Rise and twist alone: the chain runs up the z axis.
    const int n = 10;
    mc::DoubleTable h = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) h[2][k] = 3.4, h[5][k] = 36.0;
    mc::ChainEndTree tree(n);
    tree.build(h);
    expect_end({0.0, 0.0, 34.0}, tree.end(), "straight chain");
}

TEST(ChainEndTree, ANegativeSizeAStepOutsideAndACommitWithoutProposalAreErrors) {
    EXPECT_THROW(mc::ChainEndTree(-1), mc::Error);
    EXPECT_EQ(mc::ChainEndTree(0).end(), (std::array<double, 3>{0.0, 0.0, 0.0}));
    mc::ChainEndTree tree(4);
    mc::DoubleTable h = mc::dbl_aloc2d(6, 4);
    tree.build(h);
    EXPECT_THROW(tree.propose(4, h), mc::Error);
    EXPECT_THROW(tree.propose(-1, h), mc::Error);
    EXPECT_THROW(tree.commit(), mc::Error);
    tree.propose(1, h);
    tree.commit();
    EXPECT_THROW(tree.commit(), mc::Error);
    EXPECT_THROW(tree.build(mc::dbl_aloc2d(6, 3)), mc::Error);
}

}  // namespace
