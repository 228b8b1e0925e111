// fibreprep: sets up a new fibre system for fibresim and fibresim_early.
//
//   fibreprep [--thermal-start [--seed N]] <positions file> <linker sequence file>
//             <output directory>
//   fibreprep --nrl N --nucleosomes M [--linker-seed S | --unit SEQ] [--flank F]
//             [--thermal-start [--seed N]] <output directory>
//
// The second form first writes "positions.dat" and "linker.dat" of a regular
// array into the working directory. Reads the model data as fibresim does, writes
// "conf_fiber.dat" there with the equilibrium parameters of every flexible
// step (or, with --thermal-start, parameters drawn from their thermal
// distribution and grown into a fibre clear of overlaps; the seed comes from
// --seed, MC_SEED or the process id), creates the output tree under the
// output directory, builds the starting fibre and runs the overlap test on
// it. Exit status 0 when the start is clear, 2 when it overlaps (every
// overlap is listed) or no thermal start was found, 1 on an error. The set-up
// itself is mc/run/fibreprep_run.hpp, which the Python module calls too.
#include <cstdio>
#include <string>
#include <vector>

#include "mc/base/program.hpp"
#include "mc/run/fibreprep_run.hpp"

int main(int argc, char** argv) {
    return mc::run_main(mc::kFibreprepHelp.name, [&] {
        const mc::FibreprepOutcome outcome =
            mc::run_fibreprep(std::vector<std::string>(argv, argv + argc));
        if (!outcome.message.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "fibreprep: %s\n", outcome.message.c_str());
        }
        return outcome.status;
    });
}
