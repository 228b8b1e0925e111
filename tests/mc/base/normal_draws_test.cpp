// Standard normal numbers by the ziggurat: the layers it is built from, and
// the statistics of its draws against the exact normal distribution.
#include "mc/base/normal_draws.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

double density(double x) { return std::exp(-0.5 * x * x); }

// P(|Z| > t) of the standard normal.
double two_sided_tail(double t) { return std::erfc(t / std::sqrt(2.0)); }

TEST(NormalLayers, EveryLayerHoldsTheSameAreaAndTheTopReachesThePeak) {
    const mc::NormalLayers& layers = mc::normal_layers();
    const int n = mc::NormalLayers::kLayers;
    // The tail of 256 layers begins at r = 3.6541528853610088.
    EXPECT_NEAR(layers.r, 3.6541528853610088, 1e-12);
    // Layer 0: the strip under the curve out to r and the tail beyond it.
    const double tail = std::sqrt(std::acos(-1.0) / 2.0) * std::erfc(layers.r / std::sqrt(2.0));
    EXPECT_NEAR(layers.area, layers.r * density(layers.r) + tail, 1e-15);
    EXPECT_NEAR(layers.x[0] * density(layers.r), layers.area, 1e-15);
    EXPECT_EQ(layers.x[1], layers.r);
    EXPECT_EQ(layers.x[n], 0.0);
    EXPECT_EQ(layers.f[n], 1.0);
    for (int i = 1; i < n; ++i) {
        EXPECT_GT(layers.x[i], layers.x[i + 1]) << i;
        EXPECT_NEAR(layers.f[i], density(layers.x[i]), 1e-15) << i;
        EXPECT_NEAR(layers.x[i] * (layers.f[i + 1] - layers.f[i]), layers.area,
                    1e-10 * layers.area)
            << "layer " << i;
    }
}

// Wilson-Hilferty: a chi-square of k degrees of freedom as a standard normal
// score.
double chi_square_score(double chi2, int k) {
    const double c = 2.0 / (9.0 * k);
    return (std::cbrt(chi2 / k) - (1.0 - c)) / std::sqrt(c);
}

TEST(NormalDraws, MomentsTailsAndShapeAreThoseOfTheStandardNormal) {
    const int count = 4'000'000;
    std::vector<double> z(count);
    std::srand(2027);
    {
        mc::GeneratorCursor cursor;
        for (double& value : z) value = mc::draw_normal(cursor);
    }

    // Moments and neighbours' correlations, each within 5 standard errors.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, lag = 0, lag_sq = 0;
    for (int i = 0; i < count; ++i) {
        const double v = z[i], v2 = v * v;
        s1 += v;
        s2 += v2;
        s3 += v2 * v;
        s4 += v2 * v2;
        if (i + 1 < count) {
            lag += v * z[i + 1];
            lag_sq += (v2 - 1.0) * (z[i + 1] * z[i + 1] - 1.0);
        }
    }
    const double root_n = std::sqrt(double(count));
    struct Moment {
        const char* name;
        double value, expected, error;
    };
    const Moment moments[] = {
        {"mean", s1 / count, 0.0, 1.0},
        {"second moment", s2 / count, 1.0, std::sqrt(2.0)},
        {"third moment", s3 / count, 0.0, std::sqrt(15.0)},
        {"fourth moment", s4 / count, 3.0, std::sqrt(96.0)},
        {"correlation of neighbours", lag / count, 0.0, 1.0},
        {"correlation of neighbours' squares", lag_sq / count, 0.0, 2.0},
    };
    for (const Moment& m : moments) {
        EXPECT_LT(std::fabs(m.value - m.expected), 5.0 * m.error / root_n) << m.name;
    }

    // Two-sided tails across the layers and beyond the start of the tail.
    const mc::NormalLayers& layers = mc::normal_layers();
    for (const double t : {0.1, 0.5, 1.0, 2.0, 3.0, layers.r, 4.0, 4.5}) {
        long long beyond = 0;
        for (const double v : z) beyond += std::fabs(v) > t;
        const double p = two_sided_tail(t);
        EXPECT_LT(std::fabs(beyond - count * p), 5.0 * std::sqrt(count * p * (1 - p)) + 1.0)
            << "P(|z| > " << t << ")";
    }

    // Goodness of fit: 1000 bins of equal probability over the line, and 10
    // over the tail beyond r alone (the exponential rejection there).
    const int bins = 1000;
    std::vector<long long> in_bin(bins, 0);
    for (const double v : z) {
        const int b = static_cast<int>(0.5 * std::erfc(-v / std::sqrt(2.0)) * bins);
        ++in_bin[std::min(b, bins - 1)];
    }
    double chi2 = 0.0;
    for (const long long k : in_bin) {
        const double expected = double(count) / bins;
        chi2 += (k - expected) * (k - expected) / expected;
    }
    EXPECT_LT(chi_square_score(chi2, bins - 1), 4.0) << "chi-square " << chi2;

    // And by layer: |z| within each layer's wedge [x_(i+1), x_i) and beyond
    // r, where a fault of one layer's test would show.
    const int n = mc::NormalLayers::kLayers;
    std::vector<long long> in_layer(n, 0);
    for (const double v : z) {
        const double a = std::fabs(v);
        int i = 0;  // beyond r
        if (a < layers.r) {
            int lo = 1, hi = n;  // x[lo] > a >= x[hi]
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                (a < layers.x[mid] ? lo : hi) = mid;
            }
            i = lo;
        }
        ++in_layer[i];
    }
    // Over all layers, and each layer alone (a fault in one layer spreads
    // thin over the whole sum).
    double layer_chi2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double p = i == 0 ? two_sided_tail(layers.r)
                                : two_sided_tail(layers.x[i + 1]) - two_sided_tail(layers.x[i]);
        const double expected = count * p;
        layer_chi2 += (in_layer[i] - expected) * (in_layer[i] - expected) / expected;
        EXPECT_LT(std::fabs(in_layer[i] - expected), 5.0 * std::sqrt(expected * (1 - p)))
            << "layer " << i;
    }
    EXPECT_LT(chi_square_score(layer_chi2, n - 1), 4.0) << "chi-square by layer " << layer_chi2;
}

TEST(NormalDraws, TheTailBeyondTheLayersIsTheNormalsOwn) {
    // Draws of the tail alone, as layer 0 makes them past r: their
    // distribution must be the normal's conditioned on z > r.
    const mc::NormalLayers& layers = mc::normal_layers();
    const int count = 200'000, bins = 50;
    std::vector<long long> in_bin(bins, 0);
    double sum = 0.0;
    std::srand(404);
    {
        mc::GeneratorCursor cursor;
        for (int k = 0; k < count; ++k) {
            const double v = mc::draw_normal_outside(cursor, 0, layers.r, false);
            ASSERT_GE(v, layers.r);
            sum += v;
            const double beyond = two_sided_tail(v) / two_sided_tail(layers.r);  // uniform
            ++in_bin[std::min(static_cast<int>((1.0 - beyond) * bins), bins - 1)];
        }
    }
    double chi2 = 0.0;
    for (const long long k : in_bin) {
        const double expected = double(count) / bins;
        chi2 += (k - expected) * (k - expected) / expected;
    }
    EXPECT_LT(chi_square_score(chi2, bins - 1), 4.0) << "chi-square " << chi2;
    // E[z | z > r] = f(r) / tail area, with a spread of about 0.25.
    const double tail = std::sqrt(std::acos(-1.0) / 2.0) * std::erfc(layers.r / std::sqrt(2.0));
    EXPECT_NEAR(sum / count, density(layers.r) / tail, 5.0 * 0.25 / std::sqrt(double(count)));
}

}  // namespace
