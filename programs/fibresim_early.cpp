// fibresim_early: the short fixed run of the fibre simulator (three
// iterations, one variation) that also records the overlap flag of every
// iteration.
//
//   fibresim_early <positions file> <linker sequence file> <output directory>
//
// Model data is read from the working directory as by fibresim; MC_SEED
// overrides the seed (the process id).
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/base/tree_lock.hpp"
#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/fibre_output.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_files.hpp"
#include "mc/run/run_record.hpp"

namespace {
// Sizes the cycle record, goes into the reading of the starting parameters and is reported as the
// iterations done, so these three stay in agreement.
constexpr int kEarlyIterations = 3;

const mc::ProgramHelp kHelp{
    "fibresim_early",
    "usage: fibresim_early <positions file> <linker sequence file> <output directory>",
    "The short fixed run of the fibre simulator: three iterations, which also\n"
    "record the overlap flag of every iteration\n"
    "(output_velmora/vol_olap_000000.dat). Inputs, model data and conditions as\n"
    "for fibresim; like fibresim, it refuses an output directory that holds the\n"
    "files of an earlier run, and --overwrite removes them first.\n"
    "Environment: MC_SEED fixes the seed; MC_GENERATOR=xoshiro256** draws from\n"
    "xoshiro256** instead of rand (as --generator does); FIBRESIM_ENGINE=reference\n"
    "selects the reference energy evaluation."};

// Reads and checks the inputs first, and only then removes the replaced files, writes the record
// and runs the cycle. An input error thrown on the way therefore leaves the earlier run's files in
// place.
int simulate(const std::vector<std::string>& args, const mc::ModelSettings& settings,
             const std::vector<std::string>& replaced, mc::RunRecord& run_record) {
    const std::string& root = args[2];
    // Made before the conformation, which is constructed with this engine's upkeep.
    const auto engine = mc::make_engine_from_environment();
    run_record.set_engine(engine->name());

    const mc::FibreInputs inputs{args[0], args[1], false};
    std::vector<int> positions = mc::read_positions(inputs);
    std::printf("%s\n", root.c_str());
    mc::Topology topology = mc::measure_fibre(inputs, std::move(positions));
    mc::HelicalFiles helical(root);
    mc::seed_run(run_record, static_cast<unsigned int>(getpid()), "process id");

    mc::CycleRecord record(kEarlyIterations, 0);
    // The topology is moved into the model here, as the positions were moved into the topology
    // above, so neither local may be read afterwards.
    const mc::FibreModel model = mc::read_fibre_model(inputs, std::move(topology), true, settings);
    run_record.set("model", mc::model_record(model));
    mc::Conformation conformation(
        model, engine->upkeep(), mc::read_starting_parameters(model, inputs.verbose, kEarlyIterations));
    for (const std::string& file : mc::fibre_input_files(args[0], args[1], true))
        run_record.add_input(file);
    // Every input checked: the run starts with its record (having removed
    // the files of a run it replaces).
    mc::remove_run_files(root, replaced);
    // The file list is written before the cycle starts, so a run that breaks off midway still has
    // a record naming its files, which is what a later --overwrite goes by.
    run_record.set("files", mc::early_files());
    run_record.write();
    mc::run_cycle(model, conformation, *engine, mc::kEarlyCycle, root, record);
    {
        // The files of the close-out appear together or not at all.
        mc::OutputStage close_out;
        mc::early_close_out(conformation.settle(), record, helical, root);
        close_out.commit();
    }
    // Reached only after the close-out is committed and its stage has gone out of scope; an
    // exception earlier skips the complete status.
    run_record.set_iterations_done(kEarlyIterations);
    run_record.finish(mc::RunStatus::complete);
    return 0;
}

}  // namespace

// Registers the options against local variables, which reading the command line inside the lambda
// then fills; the lambda captures them by reference, so their values are used only after that
// call.
int main(int argc, char** argv) {
    std::optional<std::string> generator;
    mc::Options options;
    mc::ConditionChoice conditions;
    mc::add_condition_options(options, conditions, mc::ConditionScope::fibre);
    mc::add_data_option(options);
    options.text("--generator", "NAME", mc::kGeneratorOptionHelp, generator);
    bool overwrite = false;
    options.flag("--overwrite",
                 "a run in an output directory that holds an earlier run's files: remove exactly "
                 "the files that run's record lists first",
                 overwrite);
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        const std::vector<std::string>& args = line.positional;
        if (args.size() != 3) throw mc::Error(kHelp.usage);
        // Chosen before simulate seeds the run, so that the seed goes to the generator that will
        // draw the numbers.
        mc::select_generator(mc::resolve_generator(generator));
        const std::string& root = args[2];
        mc::check_output_tree(root);
        // Taken before looking for earlier files and held until the lambda returns, so it spans
        // the check, the removal and the whole run. When the lock cannot be had, the run only
        // warns and goes on.
        const mc::OutputTreeLock lock(root, kHelp.name);
        if (!lock.locked())
            std::fprintf(stderr, "fibresim_early: warning: %s\n", lock.unlocked_warning().c_str());
        // A run never mixes with an earlier one.
        const std::vector<std::string> replaced = mc::earlier_run_files(root, overwrite);
        mc::RunRecord run_record("fibresim_early", root + "/" + mc::kRunRecordName, argc, argv);
        // The conditions are resolved inside the guarded call, so an exception from them passes
        // through the run record just as one from the simulation does.
        return run_record.guard(
            [&] { return simulate(args, conditions.resolved(), replaced, run_record); });
    });
}
