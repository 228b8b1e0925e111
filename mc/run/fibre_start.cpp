/*
 * Turns the thermal-start options into a seeded, grown conformation and into the text or record
 * that reports it. A caller declares the options, checks them once they are parsed, fixes the
 * seed, grows the start, and then uses the returned outcome either to describe a failure or to
 * fill the run record. The seed is passed to each of these later steps as an argument, so the
 * caller has to hand on the same value.
 */
#include "mc/run/fibre_start.hpp"

#include <cstdio>
#include <cstdlib>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/random.hpp"
#include "mc/model/thermal_steps.hpp"

namespace mc {

void add_start_options(Options& options, StartChoice& choice) {
    options.flag("--thermal-start",
                 "draw every flexible step from its thermal distribution and grow the fibre "
                 "clear of overlaps (default: the equilibrium start)",
                 choice.thermal);
    options.number("--seed", "N",
                   "the seed of the thermal start (default: MC_SEED, else the process id)",
                   choice.seed, 0u, 4294967295u);
}

void check_start_choice(const StartChoice& choice) {
    if (choice.seed && !choice.thermal) {
        throw Error("--seed: a seed is only used with --thermal-start");
    }
}

unsigned int thermal_start_seed(const StartChoice& choice, unsigned int default_seed) {
    // A seed given as an option wins and MC_SEED is then not consulted. The test is on the
    // optional, not on its value, so --seed 0 counts as given.
    return choice.seed ? *choice.seed : resolve_seed(default_seed);
}

ThermalStartOutcome draw_thermal_start(const FibreModel& model, unsigned int seed,
                                       DoubleTable& parameters, const ThermalStartLimits& limits) {
    std::printf("thermal start: seed %u\n", seed);
    // Flushed so that the seed is visible before a growth that may take long.
    std::fflush(stdout);
    const Topology& t = model.topology;
    // The distribution the run samples: the elastic energy / D at kT.
    const ThermalSteps steps(
        model.stif_mc, t.flexible_steps(),
        model.boltzmann_kcal * model.settings.temperature * model.settings.elastic_divisor);
    // Seeded directly before the growth, so that the draws follow from this seed and not from what
    // the process drew earlier.
    seed_selected_generator(seed);
    const ThermalStartOutcome outcome =
        grow_thermal_start(model, steps, model.eq_mc, model.helpars_nucl, t.positions(),
                           t.flexible_steps(), parameters, limits);
    // A failed growth prints nothing here; the caller reports it through describe_failed_start.
    if (outcome.placed) {
        std::printf("thermal start: %d nucleosomes and their linkers grown clear of overlaps "
                    "with %lld draws and %lld step-backs\n",
                    t.cores(), outcome.draws, outcome.step_backs);
    }
    return outcome;
}

std::string describe_failed_start(const FibreModel& model, const ThermalStartOutcome& outcome,
                                  unsigned int seed, const ThermalStartLimits& limits) {
    return format_text(
        "no clear thermal start: %s could not be placed clear of the fibre before it (%d times "
        "%d draws, %lld draws in all, seed %u); the spacing may be too short for the core",
        describe_growth_unit(model.topology.positions(), outcome.failed_unit).c_str(),
        limits.tries_per_unit,
        limits.draws_per_try, outcome.draws, seed);
}

void record_thermal_start(RunRecord& record, const StartChoice& choice, unsigned int seed,
                          const ThermalStartOutcome& outcome) {
    record.set_seed(seed, "process id");
    // Set after set_seed, so that the option has the last word as the seed's source.
    if (choice.seed) record.set("seed_from", "--seed");
    record.set("thermal_start", {{"draws", outcome.draws}, {"step_backs", outcome.step_backs}});
}

}  // namespace mc
