// A whole fibresim run from its command line: the options, a new run or the
// continuation of a recorded one, the set-up, the cycle with its
// checkpoints, trajectory and run record, and the close-out. The program
// fibresim is this function and an error line; the Python module calls it
// too, so that both write the same output tree by construction.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "mc/engine/fibre_engine.hpp"
#include "mc/run/long_run.hpp"
#include "mc/run/output_choice.hpp"
#include "mc/run/run_conditions.hpp"

namespace mc {

/// fibresim's name, usage and description (--help).
extern const ProgramHelp kFibresimHelp;

/// The named options of fibresim, taken into one value.
struct FibresimOptions {
    bool continued = false;             ///< --continue
    std::optional<std::string> generator;  ///< --generator NAME
    ConditionChoice conditions;            ///< --salt, --temperature, ...
    OutputOptions outputs;                 ///< --outputs, --snapshot-every
    bool overwrite = false;                ///< --overwrite
};

/// Declares fibresim's options (those --help lists) into `options`, taken
/// into `chosen`. The Python module reads the same table for its keyword
/// arguments.
void add_fibresim_options(Options& options, FibresimOptions& chosen);

/// What a caller that drives fibresim from outside (the Python module)
/// chooses in place of the environment, and hears of while it runs.
class FibresimDriver : public RunDriver {
  public:
    /// The seed of a new run; none: MC_SEED, else the process id.
    virtual std::optional<unsigned int> seed() const { return std::nullopt; }
    /// What chose seed() ("seed" in run.json's "seed_from").
    virtual const char* seed_source() const { return "seed argument"; }
    /// The engine; null: the one FIBRESIM_ENGINE selects.
    virtual std::unique_ptr<FibreEngine> engine() const { return nullptr; }
    /// Called once the run's files are set up, just before the first
    /// iteration: fibresim's own catches SIGINT and SIGTERM there (a first
    /// signal stops the run in order, a second removes the temporary files
    /// and ends the process).
    virtual void catch_stop_signals();
    /// What made the run besides the program, recorded as "via" in run.json
    /// (null: nothing).
    virtual const char* via() const { return nullptr; }
    /// After the close-out, with the final state (also of a stopped run).
    virtual void finished(const AcceptedConformation& /*c*/, const CycleRecord& /*record*/) {}
};

/// How a run ended.
struct FibresimOutcome {
    int status = 0;         ///< the exit status of fibresim
    bool stopped = false;   ///< stopped before its end (a stop signal or the driver)
    long long iterations_done = 0;
    long long iterations_planned = 0;
    std::string root;       ///< the output directory
    /// For status 2 (a start that overlaps): the line fibresim prints.
    std::string message;
};

/// Runs fibresim with the command line `argv` (argv[0] the program name, as
/// recorded in run.json) in the working directory, as the program does:
/// --help and --version are answered on standard output (status 0, nothing
/// run). `driver` (null: fibresim's own, FibresimDriver) supplies the seed,
/// the engine, the stop signals and the stop test.
/// Throws mc::Error for bad arguments or inputs, recorded in run.json once
/// the run has started.
FibresimOutcome run_fibresim(const std::vector<std::string>& argv,
                             FibresimDriver* driver = nullptr);

}  // namespace mc
