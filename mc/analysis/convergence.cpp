/*
 * Judges from several chains of draws whether they agree and how many independent draws they are
 * worth. Both diagnostics first cut the chains into halves, so that drift within one chain shows
 * as disagreement between two, and then replace draws by normal scores of their pooled ranks, so
 * that heavy tails do not dominate. Variances within and between the halves then give either a
 * scale reduction or the scale for autocorrelations. Input that is too short or has no variance
 * yields NaN, not an error.
 */
#include "mc/analysis/convergence.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mc/analysis/normal_quantile.hpp"
#include "mc/analysis/time_series.hpp"

namespace mc {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::size_t shortest(const Chains& chains) {
    std::size_t n = chains.empty() ? 0 : chains[0].size();
    for (const std::vector<double>& c : chains) n = std::min(n, c.size());
    return n;
}

// The chains' means and variances (divisor n - 1).
struct ChainMoments {
    std::vector<double> mean, variance;
};

ChainMoments moments(const Chains& chains) {
    ChainMoments m;
    for (const std::vector<double>& c : chains) {
        m.mean.push_back(series_mean(c));
        const double sd = series_sd(c);
        m.variance.push_back(sd * sd);
    }
    return m;
}

// W and var+ of chains of equal length n.
struct Spread {
    double within = kNaN, total = kNaN;
};

Spread spread(const Chains& chains) {
    const std::size_t n = shortest(chains);
    // A variance between chains needs two means and one within a chain two draws; otherwise both
    // fields stay NaN, which callers pass on.
    if (chains.size() < 2 || n < 2) return {};
    const ChainMoments m = moments(chains);
    const double w = series_mean(m.variance);
    const double sd_of_means = series_sd(m.mean);
    const double dn = static_cast<double>(n);
    // The squared sd of the means is already the between-chain variance over n, so it is added
    // undivided: n = 4, W = 2 and an sd of 1 give 0.75 * 2 + 1 = 2.5.
    return {w, (dn - 1.0) / dn * w + sd_of_means * sd_of_means};
}

// |x - median of all draws|, chain by chain.
Chains folded(const Chains& chains) {
    // Needs at least one draw, which the length check in rank_normalized_split_rhat ensures.
    std::vector<double> all;
    for (const std::vector<double>& c : chains) all.insert(all.end(), c.begin(), c.end());
    std::sort(all.begin(), all.end());
    const std::size_t s = all.size();
    const double median = s % 2 == 1 ? all[s / 2] : 0.5 * (all[s / 2 - 1] + all[s / 2]);
    Chains out = chains;
    for (std::vector<double>& c : out)
        for (double& v : c) v = std::fabs(v - median);
    return out;
}

}  // namespace

Chains split_chains(const Chains& chains) {
    const std::size_t n = shortest(chains);
    const std::size_t half = n / 2;
    Chains out;
    for (const std::vector<double>& c : chains) {
        const auto last = c.end();
        // Longer chains lose their earliest draws, so all halves are equally long. An odd n also
        // drops the middle draw: of 5, the halves take 0-1 and 3-4.
        const auto first = last - static_cast<std::ptrdiff_t>(n);
        out.emplace_back(first, first + static_cast<std::ptrdiff_t>(half));
        out.emplace_back(last - static_cast<std::ptrdiff_t>(half), last);
    }
    return out;
}

Chains rank_normalized(const Chains& chains) {
    // Every draw with its chain and place, in the order of their values.
    struct Draw {
        double value;
        std::size_t chain, index;
    };
    std::vector<Draw> draws;
    for (std::size_t c = 0; c < chains.size(); ++c)
        for (std::size_t i = 0; i < chains[c].size(); ++i) draws.push_back({chains[c][i], c, i});
    std::stable_sort(draws.begin(), draws.end(),
                     [](const Draw& a, const Draw& b) { return a.value < b.value; });

    Chains out = chains;
    const double s = static_cast<double>(draws.size());
    for (std::size_t first = 0; first < draws.size();) {
        // A run of equal values shares the mean of its ranks (1-based).
        std::size_t end = first + 1;
        while (end < draws.size() && draws[end].value == draws[first].value) ++end;
        // Ranks first + 1 to end: first = 2 and end = 4 share (3 + 4) / 2 = 3.5.
        const double rank = 0.5 * static_cast<double>(first + 1 + end);
        // The offsets keep the argument strictly between 0 and 1 for ranks 1 to s, so the quantile
        // stays finite.
        const double z = normal_quantile((rank - 0.375) / (s + 0.25));
        for (std::size_t k = first; k < end; ++k) out[draws[k].chain][draws[k].index] = z;
        first = end;
    }
    return out;
}

double potential_scale_reduction(const Chains& chains) {
    const Spread s = spread(chains);
    // Written as a negation so that NaN is caught as well as zero.
    if (!(s.within > 0.0)) return kNaN;
    return std::sqrt(s.total / s.within);
}

double rank_normalized_split_rhat(const Chains& chains) {
    // Four draws leave two in each half, the least spread accepts.
    if (chains.empty() || shortest(chains) < 4) return kNaN;
    const Chains split = split_chains(chains);
    const double location = potential_scale_reduction(rank_normalized(split));
    // Folding turns differences in width into differences in location, which the unfolded ranks
    // can miss.
    const double scale = potential_scale_reduction(rank_normalized(folded(split)));
    // Tested first because std::max would return location when only scale is NaN.
    if (std::isnan(location) || std::isnan(scale)) return kNaN;
    return std::max(location, scale);
}

double bulk_effective_sample_size(const Chains& chains) {
    if (chains.empty() || shortest(chains) < 4) return kNaN;
    const Chains z = rank_normalized(split_chains(chains));
    const std::size_t n = z[0].size();
    const double draws = static_cast<double>(n * z.size());
    // W and var+ need two chains: one chain split in two has them.
    const Spread s = spread(z);
    if (!(s.within > 0.0)) return kNaN;

    // Each chain about its own mean; autocovariances with divisor n.
    Chains centred = z;
    for (std::vector<double>& c : centred) {
        const double m = series_mean(c);
        for (double& v : c) v -= m;
    }
    const double tau = initial_monotone_tau(static_cast<int>(n) - 1, [&](int t) {
        // Set outright: with divisor n the formula below would fall slightly short of 1 at lag 0.
        if (t == 0) return 1.0;
        double sum = 0.0;
        for (const std::vector<double>& c : centred)
            for (std::size_t i = 0; i + static_cast<std::size_t>(t) < n; ++i)
                sum += c[i] * c[i + static_cast<std::size_t>(t)];
        const double mean_autocovariance = sum / (static_cast<double>(n) * static_cast<double>(z.size()));
        // Dividing by the total variance keeps the correlation high when chains sit at different
        // levels, which lowers the effective size.
        return 1.0 - (s.within - mean_autocovariance) / s.total;
    });
    return draws / tau;
}

}  // namespace mc
