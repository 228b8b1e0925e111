// The start that fibreprep writes: the equilibrium of every flexible step,
// or with --thermal-start a conformation grown from thermal draws of the
// elastic model that passes the overlap test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mc/base/options.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/thermal_start.hpp"
#include "mc/run/run_record.hpp"

namespace mc {

/// The start options of fibreprep.
struct StartChoice {
    bool thermal = false;               ///< --thermal-start
    std::optional<unsigned int> seed;   ///< --seed N (or --seed=N)
};

/// Adds "--thermal-start" and "--seed N" to a program's options, taken into
/// `choice`; --seed takes a decimal integer from 0 to 4294967295.
void add_start_options(Options& options, StartChoice& choice);

/// Throws mc::Error naming --seed when it comes without --thermal-start.
void check_start_choice(const StartChoice& choice);

/// The seed of a thermal start: --seed when given, else MC_SEED when set,
/// else `default_seed`. Throws mc::Error for a bad MC_SEED.
unsigned int thermal_start_seed(const StartChoice& choice, unsigned int default_seed);

/// Seeds the process-wide generator with `seed` and grows a thermal start of
/// the fibre of `model` into `parameters` (6 x itot_mc), each step drawn
/// from the distribution the run samples: covariance (k_B T D) K^-1 at the
/// model's temperature T and elastic divisor D. Prints "thermal start: seed
/// <seed>" before and the effort after the growth on standard output.
ThermalStartOutcome draw_thermal_start(const FibreModel& model, unsigned int seed,
                                       DoubleTable& parameters,
                                       const ThermalStartLimits& limits = {});

/// The one-line account of a growth that failed: which unit could not be
/// placed, the effort spent and the seed.
std::string describe_failed_start(const FibreModel& model, const ThermalStartOutcome& outcome,
                                  unsigned int seed, const ThermalStartLimits& limits = {});

/// Records a thermal start in fibreprep's run record: "seed", "seed_from"
/// ("--seed", "MC_SEED" or "process id") and "thermal_start" with the
/// draws and step-backs of the growth.
void record_thermal_start(RunRecord& record, const StartChoice& choice, unsigned int seed,
                          const ThermalStartOutcome& outcome);

}  // namespace mc
