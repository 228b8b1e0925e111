// A whole fibreprep set-up from its command line: a regular array's files
// when asked for, the checks of every input, the equilibrium or thermal
// start (conf_fiber.dat), the output tree, the overlap test and the run
// record. The program fibreprep is this function and an error line; the
// Python module calls it too.
#pragma once

#include <string>
#include <vector>

#include "mc/base/program.hpp"

namespace mc {

/// fibreprep's name, usage and description (--help).
extern const ProgramHelp kFibreprepHelp;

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
