// The analysis of a fibre run: every snapshot of the output tree measured,
// the equilibrated part found, and the tables written.
//
// Under the output root it writes the independence table
// "output_velmora/independence_000000.dat" and, in "analysis/":
//   observables.tsv  one row per snapshot (energies, compaction, stacking)
//   contacts.tsv     nucleosome contact frequencies over the equilibrated snapshots
//   summary.tsv      mean, sd, standard error, autocorrelation time and
//                    effective samples of every observable after the cut
//   frames.tsv       the nucleosome frames of the final state (for pictures):
//                    snapshot (-1: the final files), nucleosome, its first base
//                    pair, centre, disc axis and dyad
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mc/analysis/fibre_observables.hpp"
#include "mc/analysis/time_series.hpp"

namespace mc {

/// Names of the columns of observables.tsv, in order.
const std::vector<std::string>& observable_columns();

struct AnalysisResult {
    int snapshots = 0;        ///< snapshots measured
    int cut = 0;              ///< leading snapshots discarded as equilibration
    std::string directory;    ///< "<root>/analysis"
    /// The rows of summary.tsv: each observable's name and summary.
    std::vector<std::pair<std::string, SeriesSummary>> summaries;
    /// Observables that could not be formed in some snapshots (nan there),
    /// one line each, naming the first such file and why.
    std::vector<std::string> warnings;
    /// The stretching force of the run (pN, from its record; 0 for none).
    double force = 0.0;
};

/// Analyses the run whose output root is `root`, its force read from its
/// record (run_conditions). An observable that cannot
/// be formed in a snapshot (the sedimentation coefficient of coincident
/// centres) is nan in its rows, left out of its summary and named in the
/// result's warnings; no table holds an infinite value. Throws mc::Error
/// (or InputError naming a file) when the tree holds no run or a file is
/// malformed; nothing under analysis/ is replaced then.
AnalysisResult analyze_run(const std::string& root, const StackingCriteria& criteria = {});

/// The equilibration cut of a run: the largest of the marginal standard
/// error cuts of the total energy, the sedimentation coefficient and the
/// radius of gyration of the centres, and of the extension when the run
/// stretched the fibre (series with NaN values are skipped).
int equilibration_cut(const std::vector<std::vector<double>>& key_series);

}  // namespace mc
