// fibreanalyze: the observables, equilibration and errors of a fibre run.
//
//   fibreanalyze <output directory>
//
// Reads every snapshot of the run under the output directory, writes the
// independence table in output_velmora/ and the analysis tables in analysis/.
#include <cstdio>
#include <string>
#include <utility>

#include "mc/analysis/run_analysis.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/program.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "fibreanalyze",
    "usage: fibreanalyze <output directory>",
    "Analyses a fibre run: measures every snapshot (output_cart/, output_nucl/)\n"
    "with the energies of output_velmora/energies_000000.dat, writes the\n"
    "independence table output_velmora/independence_000000.dat and, in\n"
    "analysis/, observables.tsv (one row per snapshot), contacts.tsv (contact\n"
    "frequencies of the nucleosomes), summary.tsv (mean, sd, standard\n"
    "error, autocorrelation time and effective samples of every observable after\n"
    "the equilibration cut) and frames.tsv (the nucleosome frames of the final\n"
    "state). The nucleosome positions come from the run record or the parameter\n"
    "file of the run."};

}  // namespace

int main(int argc, char** argv) {
    const mc::Options options;
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        if (line.positional.size() != 1) throw mc::Error(kHelp.usage);
        const std::string& root = line.positional[0];
        const mc::AnalysisResult r = mc::analyze_run(root);
        std::printf("analysed %d snapshots of %s; equilibration: the first %d discarded\n",
                    r.snapshots, root.c_str(), r.cut);
        if (r.snapshots >= 4 && r.cut == r.snapshots / 2)
            std::printf("note: the cut reached half of the snapshots, the longest the rule "
                        "allows: the run may not have reached equilibrium yet; run longer\n");
        // The run's three main results (every observable is in summary.tsv).
        const std::pair<const char*, const char*> shown[] = {
            {"e_total", "eV"}, {"sed_coeff", "S"}, {"rg_nucl", "angstrom"}};
        for (const auto& [name, s] : r.summaries) {
            for (const auto& [shown_name, unit] : shown) {
                if (name != shown_name) continue;
                std::printf("%-10s %.6g +- %.3g %s (sd %.4g, tau %.3g snapshots, %d snapshots)\n",
                            name.c_str(), s.mean, s.se, unit, s.sd, s.tau, s.n);
            }
        }
        std::printf("wrote %s/output_velmora/independence_000000.dat and "
                    "%s/{observables,contacts,summary,frames}.tsv\n",
                    root.c_str(), r.directory.c_str());
        return 0;
    });
}
