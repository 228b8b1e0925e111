/*
 * Turns a correlated series into a mean with an error that allows for the correlation.
 * summarize_series drops the leading samples and NaN values, takes the longer of two correlation
 * times, one from the autocorrelations and one from block averaging, and scales the error by it.
 * mser_cut is not called here: the cut arrives as an argument. No state is kept between calls.
 */
#include "mc/analysis/time_series.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mc {

double series_mean(std::span<const double> x) {
    if (x.empty()) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0.0;
    for (double v : x) sum += v;
    return sum / static_cast<double>(x.size());
}

double series_sd(std::span<const double> x) {
    if (x.size() < 2) return 0.0;
    const double m = series_mean(x);
    double ss = 0.0;
    for (double v : x) ss += (v - m) * (v - m);
    return std::sqrt(ss / static_cast<double>(x.size() - 1));
}

int mser_cut(std::span<const double> x) {
    const int n = static_cast<int>(x.size());
    if (n < 4) return 0;
    // Suffix sums give every tail's mean and sum of squares in one pass;
    // the sums are taken about the first value to keep them well conditioned.
    const double shift = x[0];
    std::vector<double> s1(n + 1, 0.0), s2(n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i) {
        const double v = x[i] - shift;
        s1[i] = s1[i + 1] + v;
        s2[i] = s2[i + 1] + v * v;
    }
    int best = 0;
    double best_value = std::numeric_limits<double>::infinity();
    for (int d = 0; d <= n / 2; ++d) {
        const double m = n - d;
        // For 10, 1, 1, 1 the shifted values are 0, -9, -9, -9: d = 0 gives 243 - 729/4 = 60.75,
        // and d = 1 gives 243 - 729/3 = 0. The clamp removes a small negative left by rounding.
        const double ss = std::max(0.0, s2[d] - s1[d] * s1[d] / m);
        const double value = ss / (m * m);
        // The strict comparison keeps the shortest cut among equals: in that example d = 2 also
        // gives 0, but the result stays 1.
        if (value < best_value) {
            best_value = value;
            best = d;
        }
    }
    return best;
}

BlockError block_standard_error(std::span<const double> x) {
    const int n = static_cast<int>(x.size());
    BlockError naive;
    naive.blocks = n;
    naive.se = n > 0 ? series_sd(x) / std::sqrt(static_cast<double>(n)) : 0.0;
    if (n < 4) return naive;

    std::vector<double> level(x.begin(), x.end());
    const double se1 = naive.se;
    BlockError last_usable = naive;
    for (int block = 1; level.size() >= 4; block *= 2) {
        const int nb = static_cast<int>(level.size());
        const double se = series_sd(level) / std::sqrt(static_cast<double>(nb));
        const BlockError here{se, block, nb};
        last_usable = here;
        // A constant series has se1 = 0; the ratio is then set to 1 instead of dividing by zero.
        const double ratio = se1 > 0.0 ? se / se1 : 1.0;
        // With n = 1000 and a ratio of 1 the bound is 2000, first passed at block 16 (4096); a
        // ratio of 2 raises it to 32000 and the block to 32.
        if (static_cast<double>(block) * block * block >
            2.0 * n * ratio * ratio * ratio * ratio)
            return here;
        std::vector<double> next(level.size() / 2);
        for (std::size_t i = 0; i < next.size(); ++i) next[i] = 0.5 * (level[2 * i] + level[2 * i + 1]);
        level.swap(next);
    }
    return last_usable;
}

double integrated_autocorrelation_time(std::span<const double> x) {
    const int n = static_cast<int>(x.size());
    if (n < 2) return 1.0;
    const double m = series_mean(x);
    std::vector<double> d(x.begin(), x.end());
    for (double& v : d) v -= m;
    double c0 = 0.0;
    for (double v : d) c0 += v * v;
    if (!(c0 > 0.0)) return 1.0;
    // The autocovariances are formed lag by lag, as far as the sum goes.
    return initial_monotone_tau(n - 1, [&](int k) {
        if (k == 0) return 1.0;
        double ck = 0.0;
        for (int i = 0; i + k < n; ++i) ck += d[static_cast<std::size_t>(i)] * d[static_cast<std::size_t>(i + k)];
        // The divisor n cancels in the ratio. For 1, 2, 3, 4, c0 = 5 and rho(1) = 0.25; the next
        // pair is negative, so tau = 2 * 1.25 - 1 = 1.5.
        return ck / c0;
    });
}

SeriesSummary summarize_series(std::span<const double> x, int cut) {
    std::vector<double> kept;
    // A negative cut counts as 0, and one past the end leaves nothing. Dropping a NaN closes the
    // gap, so its neighbours then count as one lag apart.
    for (std::size_t i = static_cast<std::size_t>(std::max(cut, 0)); i < x.size(); ++i) {
        if (!std::isnan(x[i])) kept.push_back(x[i]);
    }
    SeriesSummary s;
    s.n = static_cast<int>(kept.size());
    s.mean = series_mean(kept);
    if (s.n < 2) {
        // One value (or none) has no spread and no error.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        s.sd = s.se = s.tau = nan;
        s.n_eff = s.n;
        return s;
    }
    s.sd = series_sd(kept);
    s.tau = integrated_autocorrelation_time(kept);
    // The batch-means estimate of the same time, when it is the longer.
    if (s.sd > 0.0) {
        // Inverts se = sd sqrt(tau / n): with n = 100, sd = 2 and a block error of 0.4, the ratio
        // is 0.2 and tau is 4.
        const double ratio = block_standard_error(kept).se / s.sd;
        s.tau = std::max(s.tau, s.n * ratio * ratio);
    }
    s.se = s.sd * std::sqrt(s.tau / s.n);
    s.n_eff = s.n / s.tau;
    return s;
}

}  // namespace mc
