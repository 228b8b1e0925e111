// A whole chainsim run from its command line: the options, the checks of
// the working directory, the Monte Carlo of the bare chain (under a force
// with its extension sampled and summarised, when asked), its all-atom
// model and the tables, with the run record. The all-atom rebuild is the
// structure library's, handed in by the caller (ChainRebuild), as the Monte
// Carlo layers do not reach it. The program chainsim is this function; the
// Python module calls it too.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "mc/base/tables.hpp"
#include "mc/run/run_conditions.hpp"

namespace mc {

/// chainsim's name, usage and description (--help).
extern const ProgramHelp kChainsimHelp;

/// Moves between two samples of the end-to-end vector unless --sample-every says.
inline constexpr int kDefaultSampleInterval = 1000;

/// The named options of chainsim, taken into one value.
struct ChainsimOptions {
    int moves = 100000;                    ///< --moves
    ConditionChoice conditions;            ///< --temperature, --elastic-divisor, --force
    std::optional<std::string> generator;  ///< --generator NAME
    std::optional<int> sample_every;       ///< --sample-every: moves between two samples
    bool force_given = false;              ///< --force was given
    /// The end-to-end vector is sampled when a force or an interval is given.
    bool sampled() const { return force_given || sample_every; }
    int interval() const { return sample_every.value_or(kDefaultSampleInterval); }
};

/// Declares chainsim's options (those --help lists) into `options`, taken
/// into `chosen`.
void add_chainsim_options(Options& options, ChainsimOptions& chosen);

/// The all-atom side of a chain run, from the structure library.
struct ChainRebuild {
    /// What is wrong with the structure data (empty: nothing).
    std::function<std::string()> data_problem;
    /// The most base pairs a model takes.
    int max_base_pairs = 0;
    /// Writes the model of `n` steps named `names` with `parameters` (6 x n)
    /// of a variation under `root`, with the parameter table `lines`.
    std::function<void(int n, const CharTable& names, const DoubleTable& parameters,
                       int variation, CharTable& lines, const std::string& root)>
        build;
};

/// What a caller driving chainsim from outside (the Python module) chooses
/// and hears of.
class ChainDriver {
  public:
    virtual ~ChainDriver() = default;
    /// The seed; none: MC_SEED, else the time.
    virtual std::optional<unsigned int> seed() const { return std::nullopt; }
    virtual const char* seed_source() const { return "seed argument"; }
    /// What made the run besides the program ("via" in run.json; null: nothing).
    virtual const char* via() const { return nullptr; }
    /// Moves between two calls of piece_done (0: none); the moves are the
    /// same either way. A sampled run (a force, --sample-every) calls it
    /// after every sampling block instead.
    virtual int every() const { return 0; }
    /// After `moves_done` moves: the elastic energy (kcal/mol) and the step
    /// parameters (6 x n) of the chain.
    virtual void piece_done(long long /*moves_done*/, double /*energy*/,
                            const DoubleTable& /*parameters*/, int /*n*/) {}
    /// Asked after each piece; true stops the run, which then writes no
    /// output, its record included (earlier ones stay as they were).
    virtual bool stop_requested() { return false; }
};

/// How a chain run ended.
struct ChainsimOutcome {
    int status = 0;  ///< the exit status of chainsim
    bool stopped = false;
    long long moves_done = 0;
    double energy = 0.0;  ///< the final elastic energy, kcal/mol
};

/// Runs chainsim with the command line `argv` (argv[0] the program name) in
/// the working directory, as the program does. Throws mc::Error for bad
/// arguments or inputs, recorded in run.json once the run has started.
ChainsimOutcome run_chainsim(const std::vector<std::string>& argv, const ChainRebuild& rebuild,
                             ChainDriver* driver = nullptr);

}  // namespace mc
