// A whole fibreprep set-up from its command line: a regular array's files
// when asked for, the checks of every input, the equilibrium or thermal
// start (conf_fiber.dat), the output tree, the overlap test and the run
// record. The program fibreprep is this function and an error line; the
// Python module calls it too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "mc/fibre/regular_array.hpp"
#include "mc/run/fibre_start.hpp"
#include "mc/run/run_conditions.hpp"

namespace mc {

/// fibreprep's name, usage and description (--help).
extern const ProgramHelp kFibreprepHelp;

/// The named options of fibreprep, taken into one value.
struct FibreprepOptions {
    RegularArray array;                    ///< --nrl, --nucleosomes, --linker-seed, ...
    bool system_only = false;              ///< --system-only
    StartChoice start;                     ///< --thermal-start, --seed
    ConditionChoice conditions;            ///< --salt, --temperature, ...
    std::optional<std::string> generator;  ///< --generator NAME
    bool overwrite = false;                ///< --overwrite
};

/// Declares fibreprep's options (those --help lists) into `options`, taken
/// into `chosen`. The Python module reads the same table for its keyword
/// arguments.
void add_fibreprep_options(Options& options, FibreprepOptions& chosen);

/// How a set-up ended.
struct FibreprepOutcome {
    int status = 0;       ///< the exit status of fibreprep
    std::string message;  ///< for status 2: the line fibreprep prints
};

/// Runs fibreprep with the command line `argv` (argv[0] the program name, as
/// recorded in run.json) in the working directory, as the program does:
/// --help and --version are answered on standard output (status 0). Throws
/// mc::Error for bad arguments or inputs (recorded in run.json once the
/// set-up has a record).
FibreprepOutcome run_fibreprep(const std::vector<std::string>& argv);

}  // namespace mc
