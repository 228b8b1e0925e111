// fibresim: Metropolis Monte Carlo simulation of a chromatin fibre.
//
//   fibresim <positions file> <linker sequence file> <thousands of iterations>
//            <label> <output directory>
//   fibresim --continue <output directory> [<thousands of further iterations>]
//
// The initial parameters ("conf_fiber.dat") are read from the working
// directory, the model tables and the nucleosome core from there or from the
// data directory (mc/base/data_files.hpp); fibreprep sets a
// new system up. A start that overlaps stops the run before the first move
// with exit status 2. MC_SEED overrides the seed (the process id); the seed is
// printed and recorded in "<output directory>/run.json" with the inputs.
// Every snapshot also goes to the trajectory output_pos/traj_000000.xtc and
// leaves a checkpoint (output directory/checkpoint), from which --continue
// goes on exactly as one longer run would. SIGINT or SIGTERM stops the run
// after the current iteration with its files written (exit status 130 or
// 143); a second signal stops it at once. The run itself is
// mc/run/fibresim_run.hpp, which the Python module calls too.
#include <cstdio>
#include <string>
#include <vector>

#include "mc/base/program.hpp"
#include "mc/base/stop_signal.hpp"
#include "mc/run/fibresim_run.hpp"

int main(int argc, char** argv) {
    return mc::run_main(mc::kFibresimHelp.name, [&] {
        const mc::FibresimOutcome outcome =
            mc::run_fibresim(std::vector<std::string>(argv, argv + argc));
        if (!outcome.message.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "fibresim: %s\n", outcome.message.c_str());
        }
        if (outcome.stopped) {
            std::fflush(stdout);
            std::fprintf(stderr,
                         "fibresim: stopped by signal %d after %lld of %lld iterations; "
                         "\"fibresim --continue %s 0\" completes the run\n",
                         mc::stop_signal_number(), outcome.iterations_done,
                         outcome.iterations_planned, outcome.root.c_str());
        }
        return outcome.status;
    });
}
