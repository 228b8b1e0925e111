// Statistics of a correlated series of Monte Carlo samples: the start of
// the equilibrated part (marginal standard error rule), the standard error
// of the mean by block averaging, and the integrated autocorrelation time.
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

/// Integrated autocorrelation time tau = 1 + 2 sum_{k=1}^{M} rho_k, in
/// samples (1 for uncorrelated samples; n / tau is the effective number of
/// samples), with the window M the smallest one for which M >= 5 tau(M)
/// (automatic windowing). 1 for fewer than two samples or a constant series.
double integrated_autocorrelation_time(std::span<const double> x);

/// Summary of one observable over its equilibrated part.
struct SeriesSummary {
    int n = 0;            ///< samples used (after the cut, NaN values left out)
    double mean = 0.0;
    double sd = 0.0;
    double se = 0.0;      ///< block-averaging standard error of the mean
    double tau = 1.0;     ///< integrated autocorrelation time (samples)
    double n_eff = 0.0;   ///< n / tau
};

/// Summary of x[cut..]; NaN values are left out. With fewer than two
/// values left, sd, se and tau are NaN (and the mean too when none is left).
SeriesSummary summarize_series(std::span<const double> x, int cut);

}  // namespace mc
