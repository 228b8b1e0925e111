// The normal quantile against the distribution function erfc gives.
#include <gtest/gtest.h>

#include <cmath>

#include "mc/analysis/normal_quantile.hpp"

namespace {

// Phi(x), to full precision also far in the lower tail.
double lower_tail(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

TEST(NormalQuantile, InvertsTheDistributionFunctionInEveryRegion) {
    // The central region, the tails to r = 5 and the far tails beyond.
    for (double p : {1e-300, 1e-40, 1e-12, 1e-5, 0.001, 0.02, 0.0749, 0.0751, 0.2, 0.3, 0.5, 0.6,
                     0.9, 0.975, 0.999}) {
        SCOPED_TRACE(p);
        const double x = mc::normal_quantile(p);
        EXPECT_NEAR(lower_tail(x), p, 1e-13 * p);
        // Symmetric about 0.5 (where 1 - p is formed without a large rounding error).
        if (p >= 0.001) {
            EXPECT_NEAR(mc::normal_quantile(1.0 - p), -x, 1e-13 * std::fabs(x) + 1e-15);
        }
    }
    EXPECT_NEAR(mc::normal_quantile(0.975), 1.959963984540054, 1e-15);
    EXPECT_EQ(mc::normal_quantile(0.5), 0.0);
}

TEST(NormalQuantile, EndsAndOutsideTheUnitInterval) {
    EXPECT_EQ(mc::normal_quantile(0.0), -INFINITY);
    EXPECT_EQ(mc::normal_quantile(1.0), INFINITY);
    EXPECT_TRUE(std::isnan(mc::normal_quantile(-0.1)));
    EXPECT_TRUE(std::isnan(mc::normal_quantile(1.5)));
    EXPECT_TRUE(std::isnan(mc::normal_quantile(NAN)));
}

}  // namespace
