// fibreanalyze: the observables, equilibration and errors of a fibre run,
// and the convergence of the replicas of a system.
//
//   fibreanalyze <output directory>
//   fibreanalyze --ensemble <table> <output directory>...
//
// Reads every snapshot of the run under the output directory, writes the
// independence table in output_velmora/ and the analysis tables in analysis/.
// With --ensemble it reads the analysis tables of replicas analysed so and
// writes every observable's ensemble mean, error, R-hat and effective
// sample size into the table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mc/analysis/ensemble_summary.hpp"
#include "mc/analysis/run_analysis.hpp"
#include "mc/analysis/run_output.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/program.hpp"
#include "mc/run/run_conditions.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "fibreanalyze",
    "usage: fibreanalyze <output directory> | "
    "fibreanalyze --ensemble <table> <output directory>...",
    "Analyses a fibre run: measures every snapshot (output_cart/ and\n"
    "output_nucl/, or the frames of output_pos/traj_000000.xtc of a run with\n"
    "--outputs compact) with the energies of output_velmora/energies_000000.dat,\n"
    "writes the independence table output_velmora/independence_000000.dat and,\n"
    "in analysis/, observables.tsv (one row per snapshot), contacts.tsv (contact\n"
    "frequencies of the nucleosomes), summary.tsv (mean, sd, standard error,\n"
    "autocorrelation time and effective samples of every observable after the\n"
    "equilibration cut) and frames.tsv (the nucleosome frames of the final\n"
    "state). The nucleosome positions come from the run record or the parameter\n"
    "file of the run. A run under a force (its record says) has the extension\n"
    "among its main results and in its equilibration cut.\n"
    "It prints the run's conditions (salt, temperature, elastic divisor, ...) from\n"
    "its run.json. --ensemble takes runs analysed so (replicas of one system, at\n"
    "the same conditions) together and writes, per observable, the mean of their\n"
    "means, its standard error, the rank-normalised split R-hat across them and\n"
    "their effective sample size."};

// The main results, as the summary of a run and of replicas show them.
const std::pair<const char*, const char*> kShown[] = {
    {"e_total", "eV"}, {"sed_coeff", "S"}, {"sed_coeff_dna", "S"}, {"rg_nucl", "angstrom"}};

// The width of the name column of those lines: the longest name shown
// (the extension of a stretched fibre among them).
int shown_name_width() {
    std::size_t width = std::strlen("extension");
    for (const auto& [name, unit] : kShown) width = std::max(width, std::strlen(name));
    return static_cast<int>(width);
}

int take_together(const std::string& table, const std::vector<std::string>& roots) {
    // Replicas of one system share its conditions.
    const mc::ModelSettings conditions = mc::run_conditions(roots.front());
    for (const std::string& root : roots) {
        const mc::ModelSettings c = mc::run_conditions(root);
        if (const mc::ModelSetting* s = mc::first_difference(conditions, c)) {
            throw mc::Error(root + "/run.json: " + s->name + " " +
                            mc::number_text(c.*s->member) + ", but " + roots.front() +
                            " was run at " + mc::number_text(conditions.*s->member) +
                            ": replicas of one system share its conditions");
        }
    }
    std::printf("conditions: %s\n", mc::conditions_text(conditions).c_str());
    std::vector<mc::AnalysedRun> runs;
    for (const std::string& root : roots) runs.push_back(mc::read_analysed_run(root));
    const std::vector<mc::EnsembleObservable> rows = mc::summarize_ensemble(runs);
    mc::write_whole_file(table, mc::ensemble_text(rows));
    std::printf("took %zu replicas together\n", runs.size());
    const double force = conditions.force;
    for (const mc::EnsembleObservable& o : rows) {
        for (const auto& [name, unit] : kShown) {
            if (o.name != name) continue;
            std::printf("%-*s %.6g +- %.3g %s (R-hat %.4f, n_eff %.1f over %d snapshots each)\n",
                        shown_name_width(), name, o.mean, o.se, unit, o.rhat, o.n_eff, o.draws);
        }
        if (o.name == "extension" && force != 0.0)
            std::printf("%-*s %.6g +- %.3g angstrom at %g pN (R-hat %.4f, n_eff %.1f over %d "
                        "snapshots each)\n",
                        shown_name_width(), o.name.c_str(), o.mean, o.se, force, o.rhat, o.n_eff, o.draws);
    }
    std::printf("wrote %s\n", table.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> ensemble;
    mc::Options options;
    options.text("--ensemble", "TABLE",
                 "take the analysed runs given together (replicas of one system) and write "
                 "their ensemble table to TABLE",
                 ensemble);
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        if (ensemble) {
            if (line.positional.empty()) throw mc::Error(kHelp.usage);
            return take_together(*ensemble, line.positional);
        }
        if (line.positional.size() != 1) throw mc::Error(kHelp.usage);
        const std::string& root = line.positional[0];
        const mc::AnalysisResult r = mc::analyze_run(root);
        std::fflush(stdout);
        for (const std::string& w : r.warnings) std::fprintf(stderr, "Warning: %s\n", w.c_str());
        std::printf("analysed %d snapshots of %s; equilibration: the first %d discarded\n",
                    r.snapshots, root.c_str(), r.cut);
        std::printf("conditions: %s\n", mc::conditions_text(mc::run_conditions(root)).c_str());
        if (r.snapshots >= 4 && r.cut == r.snapshots / 2)
            std::printf("note: the cut reached half of the snapshots, the longest the rule "
                        "allows: the run may not have reached equilibrium yet; run longer\n");
        // The run's main results, and the extension of a stretched fibre
        // (every observable is in summary.tsv).
        for (const auto& [name, s] : r.summaries) {
            for (const auto& [shown_name, unit] : kShown) {
                if (name != shown_name) continue;
                std::printf("%-*s %.6g +- %.3g %s (sd %.4g, tau %.3g snapshots, %d snapshots)\n",
                            shown_name_width(), name.c_str(), s.mean, s.se, unit, s.sd, s.tau, s.n);
            }
            if (name == "extension" && r.force != 0.0)
                std::printf("%-*s %.6g +- %.3g angstrom at %g pN (sd %.4g, tau %.3g snapshots, "
                            "%d snapshots)\n",
                            shown_name_width(), name.c_str(), s.mean, s.se, r.force, s.sd, s.tau, s.n);
        }
        std::printf("wrote %s/output_velmora/independence_000000.dat and "
                    "%s/{observables,contacts,summary,frames}.tsv\n",
                    root.c_str(), r.directory.c_str());
        return 0;
    });
}
