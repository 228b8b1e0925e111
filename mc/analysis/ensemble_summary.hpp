// The replicas of one system taken together: every observable's ensemble
// mean and error, its rank-normalised split R-hat across the replicas and
// the effective sample size of all of them, from the tables fibreanalyze
// wrote for each replica.
#pragma once

#include <string>
#include <vector>

namespace mc {

/// One analysed run: its observables (in the order of summary.tsv) with
/// their mean and standard error, and every observable's values from the
/// equilibration cut on (NaN values left out).
struct AnalysedRun {
    std::string root;
    std::vector<std::string> names;
    std::vector<double> mean, se;
    std::vector<std::vector<double>> kept;
};

/// Reads "<root>/analysis/summary.tsv" and "<root>/analysis/observables.tsv",
/// as fibreanalyze <root> wrote them (checked as every input is: a regular
/// file of at most 100 MB). Throws InputError naming the file when one is
/// missing ("... run fibreanalyze <root> first"), malformed, or does not
/// belong with the other (another cut, other observables).
AnalysedRun read_analysed_run(const std::string& root);

/// One observable over the replicas.
struct EnsembleObservable {
    std::string name;
    int replicas = 0;
    double mean = 0.0;   ///< mean of the replicas' means
    double se = 0.0;     ///< their sd / sqrt(replicas); one replica: its own se
    double rhat = 0.0;   ///< rank-normalised split R-hat (NaN: too few draws)
    double n_eff = 0.0;  ///< effective sample size of the replicas together
    int draws = 0;       ///< draws of every replica that R-hat and n_eff used
};

/// Every observable of the runs (all with the same observables; throws
/// mc::Error naming the run that differs). R-hat and n_eff take the last
/// `draws` kept values of every replica, `draws` the fewest any replica kept,
/// so that the chains are of equal length.
std::vector<EnsembleObservable> summarize_ensemble(const std::vector<AnalysedRun>& runs);

/// The table of the ensemble: a header "observable replicas mean se rhat
/// n_eff draws" and one tab-separated row per observable.
std::string ensemble_text(const std::vector<EnsembleObservable>& rows);

}  // namespace mc
