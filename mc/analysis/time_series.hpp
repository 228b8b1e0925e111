// Statistics of a correlated series of Monte Carlo samples: the start of
// the equilibrated part (marginal standard error rule), the integrated
// autocorrelation time (Geyer's initial monotone sequence, and block
// averaging) and the standard error of the mean it gives.
#pragma once

#include <span>
#include <vector>

namespace mc {

/// Mean of the values (NaN for none).
double series_mean(std::span<const double> x);

/// Sample standard deviation (divisor n - 1; 0 for fewer than two values).
double series_sd(std::span<const double> x);

/// Marginal standard error rule: the number d of leading samples to drop
/// that minimises sum_{i>=d} (x_i - mean_d)^2 / (n - d)^2, searched over
/// d = 0 .. n / 2 (the rule's usual bound: at least half of the series is
/// kept). 0 for fewer than four samples.
int mser_cut(std::span<const double> x);

/// Standard error of the mean by block averaging: the series is halved
/// repeatedly into block means (a trailing odd sample is dropped at each
/// level); at block size B (B samples per block, nb blocks) the error is
/// sd(block means) / sqrt(nb). The chosen level is the smallest B with
/// B^3 > 2 n (SE_B / SE_1)^4 (the error has reached its plateau); when no
/// level with at least four blocks qualifies, the largest such level is
/// taken. Fewer than four samples: the naive sd / sqrt(n).
struct BlockError {
    double se = 0.0;     ///< standard error of the mean
    int block_size = 1;  ///< samples per block at the chosen level
    int blocks = 0;      ///< blocks at the chosen level
};
BlockError block_standard_error(std::span<const double> x);

/// Geyer's initial monotone sequence sum (Geyer 1992, Statistical Science
/// 7:473): tau = -1 + 2 sum_m P_m over the pair sums P_m = rho(2m) + rho(2m+1),
/// m = 0, 1, ..., taken while they stay positive (a lag beyond max_lag ends
/// the sum too) and made non-increasing (each P_m replaced by the smallest
/// pair sum up to it). `rho(k)` is the autocorrelation at lag k (rho(0) = 1).
/// For a reversible Markov chain the pair sums are positive and decreasing,
/// so the sum stops only where noise dominates, not at a window guessed from
/// the early lags. Floored at 1: an anticorrelated series is not credited
/// with more than one sample per draw.
template <class Rho>
double initial_monotone_tau(int max_lag, Rho&& rho) {
    double sum = 0.0;
    double previous = 0.0;
    for (int m = 0; 2 * m + 1 <= max_lag; ++m) {
        double pair = rho(2 * m) + rho(2 * m + 1);
        if (!(pair > 0.0)) break;
        if (m > 0 && pair > previous) pair = previous;
        sum += pair;
        previous = pair;
    }
    const double tau = 2.0 * sum - 1.0;
    return tau > 1.0 ? tau : 1.0;
}

/// Integrated autocorrelation time tau = 1 + 2 sum_k rho_k, in samples (1
/// for uncorrelated samples; n / tau is the effective number of samples),
/// by Geyer's initial monotone sequence over the autocorrelations
/// rho_k = c_k / c_0 (c_k the autocovariance with divisor n). 1 for fewer
/// than two samples or a constant series.
double integrated_autocorrelation_time(std::span<const double> x);

/// Summary of one observable over its equilibrated part.
struct SeriesSummary {
    int n = 0;            ///< samples used (after the cut, NaN values left out)
    double mean = 0.0;
    double sd = 0.0;
    double se = 0.0;      ///< standard error of the mean, sd sqrt(tau / n)
    double tau = 1.0;     ///< integrated autocorrelation time (samples)
    double n_eff = 0.0;   ///< n / tau
};

/// Summary of x[cut..]; NaN values are left out. tau is the larger of
/// integrated_autocorrelation_time and the block-averaging estimate
/// n (se_B / sd)^2 (batch means with the batch size B chosen from the
/// series): each misses a slow mode in its own way, the initial sequence
/// where the noise of the long lags ends it, the blocks where the plateau
/// rule stops short. se = sd sqrt(tau / n), n_eff = n / tau. With fewer
/// than two values left, sd, se and tau are NaN (and the mean too when none
/// is left).
SeriesSummary summarize_series(std::span<const double> x, int cut);

}  // namespace mc
