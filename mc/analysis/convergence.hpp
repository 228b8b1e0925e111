// Whether independent chains (the replicas of a system) sample the same
// distribution: the rank-normalised split R-hat and the effective sample
// size of the chains together, as in Vehtari, Gelman, Simpson, Carpenter
// and Buerkner (2021), Bayesian Analysis 16:667.
#pragma once

#include <vector>

namespace mc {

/// Chains of draws, one vector per chain.
using Chains = std::vector<std::vector<double>>;

/// Every chain cut into its two halves (a middle draw of an odd length
/// left out): 2 m chains of floor(n / 2) draws. Chains of unequal length
/// are first cut to the length of the shortest, keeping their last draws.
Chains split_chains(const Chains& chains);

/// The normal scores of the draws: each draw replaced by
/// normal_quantile((r - 3/8) / (S + 1/4)), r its rank among all S draws of
/// all chains (ties take their mean rank), chain by chain in place.
Chains rank_normalized(const Chains& chains);

/// The potential scale reduction sqrt(var+ / W) of chains of equal length
/// n >= 2 (as given, not split): W the mean of the chains' variances,
/// var+ = (n - 1) / n W + B / n with B / n the variance of the chain means.
/// NaN for fewer than two chains or draws, or when W is 0.
double potential_scale_reduction(const Chains& chains);

/// The rank-normalised split R-hat: the larger of the potential scale
/// reductions of the rank-normalised split chains (location) and of the
/// rank-normalised split |x - median| (scale). 1 for chains that sample the
/// same distribution, to within about 1 / n_eff of each chain; 1.01 is the
/// usual bound. NaN with fewer than four draws per chain.
double rank_normalized_split_rhat(const Chains& chains);

/// The effective sample size of the chains together (the bulk n_eff): the
/// draws of the rank-normalised split chains over their combined
/// autocorrelation time, rho_t = 1 - (W - mean autocovariance_t) / var+,
/// summed by Geyer's initial monotone sequence. Disagreeing chains raise
/// var+ over W and so lower it. At most the number of draws; NaN with
/// fewer than four draws per chain.
double bulk_effective_sample_size(const Chains& chains);

}  // namespace mc
