// R-hat and the effective sample size of several chains against closed
// forms: AR(1) chains that agree, chains that differ in mean (slightly, or
// with no overlap at all) and chains that differ in scale.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "mc/analysis/convergence.hpp"

namespace {

// x_t = phi x_{t-1} + e_t with unit stationary variance, plus `offset`.
std::vector<double> ar1(double phi, int n, unsigned seed, double offset = 0.0, double scale = 1.0) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, std::sqrt(1.0 - phi * phi));
    std::vector<double> x(static_cast<std::size_t>(n));
    double v = noise(gen) / std::sqrt(1.0 - phi * phi);
    for (double& xi : x) {
        xi = offset + scale * v;
        v = phi * v + noise(gen);
    }
    return x;
}

// Four chains, the first two shifted by +shift / 2, the other two by -shift / 2.
mc::Chains four_chains(double phi, int n, double shift, unsigned seed) {
    mc::Chains c;
    for (int j = 0; j < 4; ++j) c.push_back(ar1(phi, n, seed + j, j < 2 ? shift / 2 : -shift / 2));
    return c;
}

TEST(Convergence, AgreeingAr1ChainsGiveRhatOneAndTheirCombinedEffectiveSamples) {
    const int n = 20000;
    for (double phi : {0.0, 0.8}) {
        SCOPED_TRACE(phi);
        const mc::Chains c = four_chains(phi, n, 0.0, 3);
        // n_eff of the chains together: 4 n (1 - phi) / (1 + phi). The normal
        // scores of Gaussian draws are the draws themselves, nearly.
        const double n_eff = 4.0 * n * (1.0 - phi) / (1.0 + phi);
        EXPECT_NEAR(mc::bulk_effective_sample_size(c), n_eff, 0.08 * n_eff);
        // R-hat exceeds 1 by about 1 / n_eff of one chain.
        const double rhat = mc::rank_normalized_split_rhat(c);
        EXPECT_GT(rhat, 1.0 - 2.0 / (n_eff / 4));
        EXPECT_LT(rhat, 1.0 + 4.0 / (n_eff / 4));
    }
}

TEST(Convergence, ChainsThatDifferInMeanRaiseRhatAsTheShiftDemands) {
    // A shift of 0.4 sd between two pairs of chains: the eight half chains
    // have means +-0.2 (variance 8/7 x 0.04 about their mean) in units of a
    // pooled sd of sqrt(1 + 0.04), so R-hat^2 = 1 + 8/7 x 0.04 (1.0226).
    const mc::Chains shifted = four_chains(0.0, 20000, 0.4, 11);
    EXPECT_NEAR(mc::rank_normalized_split_rhat(shifted), std::sqrt(1.0 + 8.0 / 7.0 * 0.04), 0.003);
    EXPECT_LT(mc::bulk_effective_sample_size(shifted), 0.2 * 4 * 20000);

    // No overlap at all (means +-100): the normal scores of each pair are one
    // half of the normal distribution, mean +-sqrt(2 / pi) and variance
    // 1 - 2 / pi, so R-hat^2 = 1 + 8/7 x (2 / pi) / (1 - 2 / pi) (1.73).
    const mc::Chains apart = four_chains(0.5, 4000, 200.0, 21);
    const double half = 2.0 / std::numbers::pi;
    EXPECT_NEAR(mc::rank_normalized_split_rhat(apart), std::sqrt(1.0 + 8.0 / 7.0 * half / (1.0 - half)),
                0.01);
    // Every lag then looks correlated by 1 - 1 / R-hat^2: a handful of samples.
    EXPECT_LT(mc::bulk_effective_sample_size(apart), 20.0);
}

TEST(Convergence, ChainsThatDifferInScaleAreCaughtByTheFoldedDraws) {
    mc::Chains c;
    for (int j = 0; j < 4; ++j) c.push_back(ar1(0.0, 20000, 31 + j, 0.0, j < 2 ? 1.0 : 2.0));
    const double location = mc::potential_scale_reduction(mc::rank_normalized(mc::split_chains(c)));
    EXPECT_LT(location, 1.005);
    EXPECT_GT(mc::rank_normalized_split_rhat(c), 1.05);
}

TEST(Convergence, SplittingRankingAndTooShortChains) {
    // Unequal chains are cut to the shortest, keeping their last draws; an
    // odd length leaves the middle draw out.
    EXPECT_EQ(mc::split_chains({{1, 2, 3, 4, 5}, {10, 11, 12, 13}}),
              (mc::Chains{{2, 3}, {4, 5}, {10, 11}, {12, 13}}));
    EXPECT_EQ(mc::split_chains({{1, 2, 3, 4, 5}}), (mc::Chains{{1, 2}, {4, 5}}));
    // Ties share their mean rank: 2 and 2 both take rank 2.5 of 4, score 0.
    const mc::Chains z = mc::rank_normalized({{2, 1}, {3, 2}});
    EXPECT_DOUBLE_EQ(z[0][0], 0.0);
    EXPECT_DOUBLE_EQ(z[1][1], 0.0);
    EXPECT_DOUBLE_EQ(z[0][1], -z[1][0]);
    EXPECT_LT(z[0][1], -0.5);
    // Three draws per chain, or chains without spread, give no verdict.
    EXPECT_TRUE(std::isnan(mc::rank_normalized_split_rhat({{1, 2, 3}, {1, 2, 3}})));
    EXPECT_TRUE(std::isnan(mc::rank_normalized_split_rhat({{5, 5, 5, 5}, {5, 5, 5, 5}})));
    EXPECT_TRUE(std::isnan(mc::bulk_effective_sample_size({{1, 2, 3}})));
    EXPECT_TRUE(std::isnan(mc::rank_normalized_split_rhat({})));
}

}  // namespace
