// Statistics of correlated series against an AR(1) process, whose
// variance, autocorrelation time and error of the mean are known in closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "mc/analysis/time_series.hpp"

namespace {

// x_t = phi x_{t-1} + e_t, e_t ~ N(0, 1), started in its stationary distribution.
std::vector<double> ar1(double phi, int n, unsigned seed, double offset = 0.0) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    double v = noise(gen) / std::sqrt(1.0 - phi * phi);
    for (double& xi : x) {
        xi = v + offset;
        v = phi * v + noise(gen);
    }
    return x;
}

TEST(TimeSeries, AutocorrelationTimeBlockErrorAndSummaryMatchAr1ClosedForms) {
    const int n = 200000;
    for (double phi : {0.0, 0.5, 0.8, 0.95}) {
        SCOPED_TRACE(phi);
        const std::vector<double> x = ar1(phi, n, 7, 3.0);
        const double variance = 1.0 / (1.0 - phi * phi);
        const double tau = (1.0 + phi) / (1.0 - phi);  // 1 + 2 sum phi^k
        const double se = std::sqrt(variance * tau / n);
        EXPECT_NEAR(mc::series_sd(x), std::sqrt(variance), 0.02 * std::sqrt(variance));
        // The estimate's relative spread is about sqrt(4 tau / n) (2 % at phi 0.95).
        EXPECT_NEAR(mc::integrated_autocorrelation_time(x), tau, 0.06 * tau);
        const mc::BlockError block = mc::block_standard_error(x);
        EXPECT_NEAR(block.se, se, 0.12 * se) << "block size " << block.block_size;
        // The summary of the whole series: its error is sd sqrt(tau / n), tau
        // the larger of the two estimates (so never below the sequence's).
        const mc::SeriesSummary s = mc::summarize_series(x, 0);
        EXPECT_EQ(s.n, n);
        EXPECT_NEAR(s.mean, 3.0, 4 * se);
        EXPECT_GE(s.tau, mc::integrated_autocorrelation_time(x));
        EXPECT_GE(s.se, block.se * (1 - 1e-12));
        EXPECT_NEAR(s.se, se, 0.12 * se);
        EXPECT_DOUBLE_EQ(s.n_eff, n / s.tau);
    }
}

TEST(TimeSeries, AutocorrelationTimeTakesInASlowModeOfSmallAmplitude) {
    // A fast AR(1) (tau 3, variance 1) plus a slow one (tau 199, variance 0.1):
    // tau is the variance-weighted mean of the two, (3 + 0.1 x 199) / 1.1. A
    // window chosen from the early lags (M >= 5 tau(M)) stops near 10.
    const int n = 200000;
    std::vector<double> x = ar1(0.5, n, 21);
    const std::vector<double> slow = ar1(0.99, n, 22);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = x[i] / std::sqrt(1.0 / 0.75) + std::sqrt(0.1 * (1.0 - 0.99 * 0.99)) * slow[i];
    const double tau = (3.0 + 0.1 * 199.0) / 1.1;
    EXPECT_NEAR(mc::integrated_autocorrelation_time(x), tau, 0.2 * tau);
}

TEST(TimeSeries, MarginalStandardErrorRuleCutsTheTransient) {
    // A relaxation exp(-t / 100) of ten standard deviations on top of AR(1) noise.
    std::vector<double> x = ar1(0.5, 4000, 11);
    // Stationary from the start, nothing (or next to nothing) is cut.
    EXPECT_LT(mc::mser_cut(x), 40);
    for (std::size_t t = 0; t < x.size(); ++t) x[t] += 10.0 * std::exp(-static_cast<double>(t) / 100.0);
    const int cut = mc::mser_cut(x);
    EXPECT_GT(cut, 200);
    EXPECT_LT(cut, 800);
    // The kept part is stationary: its mean is the noise's mean 0.
    const mc::SeriesSummary s = mc::summarize_series(x, cut);
    EXPECT_NEAR(s.mean, 0.0, 4 * s.se);
    EXPECT_EQ(s.n, 4000 - cut);
}

TEST(TimeSeries, ShortAndDegenerateSeries) {
    EXPECT_EQ(mc::mser_cut(std::vector<double>{5, 1, 1}), 0);
    EXPECT_DOUBLE_EQ(mc::integrated_autocorrelation_time(std::vector<double>{2, 2, 2, 2}), 1.0);
    EXPECT_DOUBLE_EQ(mc::block_standard_error(std::vector<double>{2, 2, 2, 2, 2}).se, 0.0);
    // An alternating series is anticorrelated: no more than one sample per draw.
    EXPECT_DOUBLE_EQ(mc::integrated_autocorrelation_time(std::vector<double>{1, -1, 1, -1, 1, -1}), 1.0);
    // NaN values (an observable without a value in some snapshot) are left out.
    const double nan = std::nan("");
    const mc::SeriesSummary s = mc::summarize_series(std::vector<double>{100, nan, 1, 3}, 1);
    EXPECT_EQ(s.n, 2);
    EXPECT_DOUBLE_EQ(s.mean, 2.0);
    EXPECT_DOUBLE_EQ(s.se, 1.0);  // two values: tau 1, sd / sqrt(n)
    const mc::SeriesSummary one = mc::summarize_series(std::vector<double>{nan, 4}, 0);
    EXPECT_EQ(one.n, 1);
    EXPECT_DOUBLE_EQ(one.mean, 4.0);
    EXPECT_TRUE(std::isnan(one.sd) && std::isnan(one.se) && std::isnan(one.tau));
    EXPECT_TRUE(std::isnan(mc::summarize_series(std::vector<double>{nan}, 0).mean));
}

}  // namespace
