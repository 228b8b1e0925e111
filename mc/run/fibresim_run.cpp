/*
 * Runs a fibre simulation from its command line, either as a new run or as the continuation of a
 * recorded one. Both paths lock the output tree, gather their arguments into one structure and
 * meet in simulate, where a checkpoint pointer tells them apart. A new run takes its state from
 * the seed and the starting parameters; a continuation takes it from the checkpoint, after the
 * record, the inputs and the conditions have been compared. In simulate the checks come before the
 * changes to the tree, then the cycle runs under an observer, and the close-out follows for
 * finished and stopped runs alike. The driver supplies the engine, the seed and the signal
 * handling where a caller wants its own.
 */
#include "mc/run/fibresim_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/random.hpp"
#include "mc/base/sha256.hpp"
#include "mc/base/stop_signal.hpp"
#include "mc/base/tree_lock.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/run/checkpoint.hpp"
#include "mc/run/checkpoint_fit.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/fibre_output.hpp"
#include "mc/run/overlap_report.hpp"
#include "mc/run/record_fields.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_files.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

const ProgramHelp kFibresimHelp{
    "fibresim",
    "usage: fibresim <positions file> <linker sequence file> "
    "<thousands of iterations> <label> <output directory> | "
    "fibresim --continue <output directory> [<thousands of further iterations>]",
    "Metropolis Monte Carlo simulation of a chromatin fibre: linker DNA with\n"
    "nucleosome cores at the given positions. Runs 1000 x <thousands of\n"
    "iterations> iterations and writes snapshots, move and energy tables and the\n"
    "run's parameter file into the output tree that fibreprep created.\n"
    "The initial parameters (conf_fiber.dat) are read from the working directory,\n"
    "the model tables and the nucleosome core from there when they are there,\n"
    "else from the data directory (--data, CHROMATIN_MC_DATA, the installed data).\n"
    "Every snapshot is also a frame of output_pos/traj_000000.xtc and a\n"
    "checkpoint; run.json records the program, seed, engine and inputs.\n"
    "An output directory that holds the files of an earlier run is refused;\n"
    "--overwrite removes them first (the files its run.json lists).\n"
    "--continue goes on with the run recorded in the output directory (from the\n"
    "same working directory, with the same inputs) for the further iterations\n"
    "(0: to the end of the recorded run); the result equals one longer run.\n"
    "--snapshot-every N takes a snapshot every N accepted moves (default 1000);\n"
    "--outputs compact keeps the snapshots in the trajectory alone and writes no\n"
    "move tables; --continue keeps both.\n"
    "SIGINT or SIGTERM ends the run after the current iteration with its files\n"
    "written (exit status 130 or 143); a second signal ends it at once.\n"
    "--generator xoshiro256** (or MC_GENERATOR=xoshiro256**) draws from\n"
    "xoshiro256** instead of rand; a continued run goes on with the generator of\n"
    "the run it continues.\n"
    "The conditions (--salt, --temperature, --elastic-divisor, --permittivity,\n"
    "--nucleosome-charge, --force) are recorded in run.json; --continue keeps them.\n"
    "Environment: MC_SEED fixes the seed; FIBRESIM_ENGINE=reference selects the\n"
    "reference energy evaluation."};

void add_fibresim_options(Options& options, FibresimOptions& chosen) {
    options.flag("--continue",
                 "go on with the run recorded in the output directory: fibresim --continue "
                 "<output directory> [<thousands of further iterations>]",
                 chosen.continued);
    add_data_option(options);
    options.text("--generator", "NAME", kGeneratorOptionHelp, chosen.generator);
    add_condition_options(options, chosen.conditions, ConditionScope::fibre);
    add_output_options(options, chosen.outputs);
    options.flag("--overwrite",
                 "a new run in an output directory that holds an earlier run's files: remove "
                 "exactly the files that run's record lists first",
                 chosen.overwrite);
}

void FibresimDriver::catch_stop_signals() {
    remove_temporaries_on_interrupt();
    // The mc:: prefix is needed: without it the name would find this member function, which would
    // then call itself without end.
    mc::catch_stop_signals();
}

namespace {

// The tree taken for this process: locked, and cleared of the temporary
// files of processes killed while they wrote it.
void take_tree(const OutputTreeLock& lock, const std::string& root) {
    // A missing lock is a warning and not an error, so the run goes on without one.
    if (!lock.locked()) std::fprintf(stderr, "fibresim: warning: %s\n", lock.unlocked_warning().c_str());
    remove_dead_temporaries(root);
}

// Everything simulate needs to know about a run, whether it came from the command line or from a
// checkpoint. run_fibresim fills it by position, so the order of the fields must not change
// without changing that initialiser too.
struct RunArguments {
    std::string positions, sequence, label, root;
    std::int64_t thousands = 0;
    ModelSettings settings;  ///< the conditions of the run
    OutputChoice outputs;    ///< what the run writes
    /// The files of an earlier run that a new one replaces (--overwrite).
    std::vector<std::string> replaced;
};

// Performs the run described by `a`. A null `resume` means a new run, which is seeded, tested for
// overlaps and given its inputs in the record; otherwise the state comes from the checkpoint and
// those steps are skipped. Returns an outcome for a finished, stopped or overlapping run and
// throws for anything else that fails.
FibresimOutcome simulate(const RunArguments& a, RunRecord& run_record, const Checkpoint* resume,
                         FibresimDriver& driver) {
    const std::string& root = a.root;
    // An engine from the driver takes precedence; the environment is consulted only when the
    // driver gives none.
    std::unique_ptr<FibreEngine> engine = driver.engine();
    if (!engine) engine = make_engine_from_environment();
    run_record.set_engine(engine->name());
    FibresimOutcome outcome;
    outcome.root = root;

    // Run frame: arguments, positions and sizes, as the run prints them.
    const FibreInputs inputs{a.positions, a.sequence, true};
    std::printf("%s\n", a.positions.c_str());
    std::vector<int> positions = read_positions(inputs);
    std::printf("%s\n", a.sequence.c_str());
    std::printf("%s\n", a.label.c_str());
    std::printf("%s\n", root.c_str());
    Topology topology = measure_fibre(inputs, std::move(positions));
    HelicalFiles helical(root);
    // Only a new run is seeded. The driver's seed comes first, and without one seed_run settles it
    // with the process id as the default.
    if (resume == nullptr) {
        if (const std::optional<unsigned int> chosen = driver.seed()) {
            seed_selected_generator(*chosen);
            std::printf("seed %u\n", *chosen);
            run_record.set_seed(*chosen, driver.seed_source());
            run_record.set("seed_from", driver.seed_source());
        } else {
            seed_run(run_record, static_cast<unsigned int>(getpid()), "process id");
        }
    } else {
        // The generator goes on from the checkpoint.
        std::printf("seed %u\n", run_record.json().value("seed", 0u));
    }
    const std::clock_t started = std::clock();
    // The argument counts thousands: 250 gives 250000 iterations.
    const std::int64_t iterations = 1000 * a.thousands;
    outcome.iterations_planned = iterations;
    CycleRecord record(iterations);
    record.outputs = a.outputs;
    record_outputs(run_record.json(), a.outputs);
    // A continuation starts from the checkpoint's count, so that the number recorded covers the
    // run as a whole.
    run_record.set("snapshots", resume != nullptr ? resume->snapshots : 0);

    // Model set-up.
    const FibreModel model = read_fibre_model(inputs, std::move(topology), false, a.settings);
    run_record.set("model", model_record(model));
    Conformation conformation(model, engine->upkeep(),
                              read_starting_parameters(model, inputs.verbose, iterations));
    // A continuation goes on only from a checkpoint that fits this fibre and run.
    if (resume != nullptr) check_checkpoint_fits(*resume, model, root, iterations);
    if (resume == nullptr) {
        // A start that overlaps would make the first move repeat without end.
        const std::vector<Overlap> overlaps = find_overlaps(conformation.settle());
        if (!overlaps.empty()) {
            outcome.message =
                "the starting fibre (" + std::string(fibre_model.initial_parameters) + ") has " +
                std::to_string(overlaps.size()) +
                " overlaps; fibreprep lists them: fibreprep <positions file> <linker sequence "
                "file> <output directory>";
            run_record.record_failure(outcome.message);
            outcome.status = kExitStartOverlaps;
            return outcome;
        }
        // Only a new run adds its inputs. A continuation has already compared its files with the
        // recorded digests in check_recorded_inputs.
        for (const std::string& file : fibre_input_files(a.positions, a.sequence, true))
            run_record.add_input(file);
    }
    // Every input checked: the run starts with its record (having removed
    // the files of a run it replaces), and an extension is recorded before it
    // changes anything.
    if (resume != nullptr && iterations != resume->run.planned_iterations)
        record_planned_iterations(root, iterations);
    // For a continuation the list is empty, so the files it goes on with are untouched.
    remove_run_files(root, a.replaced);
    run_record.set("files", fibresim_files(a.outputs));
    run_record.write();

    // The trajectory, the checkpoints and the state a continued run starts from.
    std::unique_ptr<XtcTrajectory> trajectory;
    // Without the library the pointer stays null and the observer works without a trajectory. A
    // continuation passes the size and frame count saved in the checkpoint, while a new run starts
    // at zero for both.
    if (XtcTrajectory::available()) {
        trajectory = std::make_unique<XtcTrajectory>(
            root, resume != nullptr ? resume->run.trajectory_bytes : 0,
            resume != nullptr ? resume->run.trajectory_frames : 0);
    } else {
        std::printf("no trajectory file: this build has no GROMACS library\n");
    }
    // Has to come before the observer is built and the cycle starts, since both take their
    // position from record.cursor.
    if (resume != nullptr) restore_checkpoint(*resume, root, conformation, *engine, record);
    CheckpointWriter checkpoints(root, record, resume != nullptr);
    // Installed after the set-up, so that stop requests are caught from the point where there is a
    // cycle to end in good order.
    driver.catch_stop_signals();
    {
        // The inner block ends the observer's life before the close-out begins.
        LongRunObserver observer(iterations, record.cursor.psi, checkpoints,
                                 {a.positions, a.sequence, a.label, iterations, 0, 0},
                                 trajectory.get(), run_record, &driver);
        if (resume == nullptr) {
            // A new run begins at iteration 0 with the elastic energy of its starting fibre; a
            // continuation already has its cursor from the checkpoint.
            record.cursor = {0, StartSim::go_on, 0, conformation.elastic_energy(), true};
            // A first checkpoint before any move, so that a run stopped ahead of its first
            // snapshot can still be continued.
            observer.checkpoint(conformation.settle(), record);
        }
        run_cycle(model, conformation, *engine, kFibresimCycle, root, record, &observer);
    }

    // The close-out, also of a run stopped by a signal.
    outcome.stopped = record.cursor.psi < iterations;
    outcome.iterations_done = record.cursor.psi;
    // Must come before the close-out, or it would remove the tables just written. A new run has no
    // need of it, having removed the files it replaces before the cycle.
    if (resume != nullptr) remove_fibresim_results(root);
    {
        // The files of the close-out appear together or not at all: a close-out
        // that fails (a full disk) leaves none of them.
        OutputStage close_out;
        fibresim_close_out(conformation.settle(), record, helical, {root, a.sequence, started});
        close_out.commit();
    }
    // The record is finished after the commit, so it does not call a run complete whose final
    // files failed to appear.
    run_record.set_iterations_done(record.cursor.psi);
    run_record.set("snapshots", record.snapshots);
    run_record.finish(outcome.stopped ? RunStatus::interrupted : RunStatus::complete);
    driver.finished(conformation.settle(), record);
    // A stopped run ends with the status of its signal, 130 for SIGINT or 143 for SIGTERM,
    // although its files are complete for the iterations made.
    outcome.status = outcome.stopped ? stop_exit_status() : 0;
    return outcome;
}

// The inputs of a recorded run, as they must still be for its continuation.
void check_recorded_inputs(const nlohmann::json& earlier, const std::string& record_path) {
    namespace fs = std::filesystem;
    const std::string recorded_cwd = string_field(earlier, "working_directory", record_path);
    std::error_code ec;
    // Compares the directories themselves and not their spelling, so a symbolic link to the same
    // place is accepted. With the error_code form a recorded directory that is gone compares as
    // different and gives the message below. The place matters because conf_fiber.dat is read from
    // the working directory.
    if (!fs::equivalent(fs::current_path(), recorded_cwd, ec)) {
        throw Error(record_path + ": the run was made in " + recorded_cwd +
                    "; continue it from there");
    }
    // Comes before the digests are compared, so that the model files are the recorded ones by the
    // time the run reads them.
    use_recorded_model_files(earlier);
    for (const auto& [path, digest] : recorded_inputs(earlier)) {
        if (sha256_file(path) != digest) {
            throw Error(path +
                        ": changed since the run began (its SHA-256 differs from the one "
                        "in " +
                        record_path + ")");
        }
    }
}

// The positions and sequence files the checkpoint names are the first two
// inputs of the run, whose digests check_recorded_inputs compared.
void check_checkpoint_inputs(const Checkpoint& checkpoint, const nlohmann::json& earlier,
                             const std::string& root, const std::string& record_path) {
    const auto inputs = recorded_inputs(earlier);
    const std::pair<const char*, const std::string*> named[] = {
        {"positions", &checkpoint.run.positions_path}, {"sequence", &checkpoint.run.sequence_path}};
    for (std::size_t i = 0; i < 2; ++i) {
        // A record with fewer than two inputs yields the word "nothing", which makes the
        // comparison fail with a readable message instead of reading past the end.
        const std::string recorded = i < inputs.size() ? inputs[i].first : std::string("nothing");
        if (*named[i].second == recorded) continue;
        throw Error(checkpoint_dir(root) + "/checkpoint.json: " + named[i].first + ": " +
                    quote(*named[i].second) + ", but the run read " + quote(recorded) +
                    " (its record " + record_path + ") (the checkpoint does not fit this run)");
    }
}

// The generator of the run continued; a generator chosen for the
// continuation must be that one.
GeneratorChoice continued_generator(const nlohmann::json& earlier, const std::string& record_path,
                                    const std::optional<std::string>& option) {
    // A record without the field is taken as a run that draws from rand.
    const std::string recorded = earlier.value("generator", "rand");
    const GeneratorChoice chosen = resolve_generator(option);
    // The source "default" means that no generator was asked for, and then the recorded one is
    // used quietly. Asking for rand on a run recorded with xoshiro256** is an error, since the
    // saved state could not go on with it.
    if (chosen.source != "default" && recorded != generator_name(chosen.kind)) {
        throw Error(chosen.source + ": the run recorded in " + record_path + " draws from " +
                    recorded + ", and its continuation goes on with it, not with " +
                    generator_name(chosen.kind));
    }
    // Returns the recorded source with the recorded generator, so the record keeps saying where
    // the first choice came from.
    return {parse_generator(recorded, record_path + ": generator"),
            earlier.value("generator_from", "default")};
}

// Checks that the record, the checkpoint, the input files and the chosen options agree, and then
// hands the rebuilt arguments to simulate. The comparisons come first, so a mismatch is thrown
// before the run's files are extended.
FibresimOutcome continue_run(const std::vector<std::string>& args, const FibresimOptions& chosen,
                             int argc, char** argv, FibresimDriver& driver) {
    if (args.empty() || args.size() > 2) throw Error(kFibresimHelp.usage);
    if (chosen.overwrite)
        throw Error(
            "--overwrite: a continued run goes on with the files of its run; --overwrite "
            "replaces an earlier run by a new one");
    RunArguments a;
    a.root = args[0];
    // Leaving out the number means 0, which finishes the iterations already planned.
    const std::int64_t further = args.size() == 2 ? parse_thousands(args[1]) : 0;
    check_output_tree(a.root);
    // Taken before the record and the checkpoint are read, so that both belong to the same state
    // of the tree.
    const OutputTreeLock lock(a.root, kFibresimHelp.name);
    take_tree(lock, a.root);
    const std::string record_path = a.root + "/" + kRunRecordName;
    const nlohmann::json earlier = read_run_record(record_path);
    if (earlier.value("program", "") != "fibresim") {
        throw Error(record_path + ": not the record of a fibresim run");
    }
    // The value is dropped: the call is there to reject a record whose seed is missing or out of
    // range. simulate reads the seed again for printing.
    whole_field(earlier, "seed", record_path, 0, 4294967295LL);
    const GeneratorChoice recorded = continued_generator(earlier, record_path, chosen.generator);
    const Checkpoint checkpoint = read_checkpoint(a.root);
    // All three conditions are needed: a stopped run has iterations left, and a record marked
    // complete may cover fewer iterations than an extension planned since. A missing count becomes
    // -1, which matches no real plan.
    if (further == 0 && earlier.value("status", "") == "complete" &&
        earlier.value("iterations_done", std::int64_t{-1}) == checkpoint.run.planned_iterations) {
        // Nothing left to do: the run has made every iteration it was asked for.
        std::printf("fibresim: the run in %s is complete (%lld iterations); \"fibresim --continue "
                    "%s <thousands of further iterations>\" extends it\n",
                    a.root.c_str(), static_cast<long long>(checkpoint.run.planned_iterations),
                    a.root.c_str());
        FibresimOutcome complete;
        complete.root = a.root;
        complete.iterations_done = complete.iterations_planned = checkpoint.run.planned_iterations;
        return complete;
    }
    // Both sides are true for xoshiro256** and both false for rand. If they differ, the saved
    // state belongs to the other generator and cannot be restored into this one.
    if ((checkpoint.generator[0] == kXoshiroStateTag) !=
        (recorded.kind == GeneratorKind::xoshiro256)) {
        throw Error(a.root + "/checkpoint: the generator state saved is not one of " +
                    generator_name(recorded.kind) + ", the generator of the run");
    }
    select_generator(recorded);
    check_recorded_inputs(earlier, record_path);
    // The digests have just been compared under the recorded names, so it is enough here that the
    // checkpoint names the same files.
    check_checkpoint_inputs(checkpoint, earlier, a.root, record_path);
    a.positions = checkpoint.run.positions_path;
    a.sequence = checkpoint.run.sequence_path;
    a.label = checkpoint.run.label;
    // A plan of 100000 with 50 further thousands gives 100 + 50 = 150. The sum goes through
    // parse_thousands as text, so that it meets the same limits as a number typed by the user.
    a.thousands =
        parse_thousands(std::to_string(checkpoint.run.planned_iterations / 1000 + further));
    // The conditions of the run: those recorded, which the checkpoint kept too.
    a.settings = settings_from_record(earlier.value("model", nlohmann::json()), record_path);
    // A checkpoint without settings is accepted, and the recorded ones then stand alone.
    if (checkpoint.settings && !same_settings(*checkpoint.settings, a.settings)) {
        throw Error(checkpoint_dir(a.root) + ": the checkpoint's conditions differ from those of " +
                    record_path);
    }
    // Conditions given on the command line are checked against the recorded ones; they do not
    // replace them.
    check_continued_conditions(chosen.conditions, a.settings);
    // The outputs of the run, which the checkpoint kept too.
    a.outputs = outputs_from_record(earlier, record_path);
    // A different snapshot interval or set of outputs would make the continued files inconsistent
    // with those already written.
    if (checkpoint.outputs.outputs != a.outputs.outputs ||
        checkpoint.outputs.snapshot_every != a.outputs.snapshot_every) {
        throw Error(checkpoint_dir(a.root) + ": the checkpoint's outputs differ from those of " +
                    record_path);
    }
    check_continued_outputs(chosen.outputs, a.outputs);
    RunRecord run_record("fibresim", record_path, argc, argv);
    // Builds on the earlier record instead of starting a new one, which keeps its seed and inputs
    // available to simulate.
    run_record.continue_record(earlier);
    return run_record.guard([&] { return simulate(a, run_record, &checkpoint, driver); });
}

}  // namespace

// Parses the command line, prepares a new run or passes on to continue_run, and returns how it
// ended. A null `given` selects a default driver that lives as long as the call.
FibresimOutcome run_fibresim(const std::vector<std::string>& arguments, FibresimDriver* given) {
    FibresimDriver own;
    FibresimDriver& driver = given != nullptr ? *given : own;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    FibresimOptions chosen;
    Options options;
    add_fibresim_options(options, chosen);
    const CommandLine line = read_command_line(argc, argv.data(), kFibresimHelp, options);
    if (line.answered) {
        FibresimOutcome answered;
        answered.status = *line.answered;
        return answered;
    }
    const std::vector<std::string>& args = line.positional;
    // Decided before the arguments are counted, since a continuation takes one or two and a new
    // run takes five.
    if (chosen.continued)
        return continue_run(args, chosen, argc, argv.data(), driver);
    if (args.size() != 5) throw Error(kFibresimHelp.usage);
    select_generator(resolve_generator(chosen.generator));
    // The fields are not in command-line order: the label and the output directory, args[3] and
    // args[4], come before the count in args[2].
    RunArguments a{args[0],
                   args[1],
                   args[3],
                   args[4],
                   parse_thousands(args[2]),
                   chosen.conditions.resolved(),
                   resolve_outputs(chosen.outputs),
                   {}};
    check_output_tree(a.root);
    const OutputTreeLock lock(a.root, kFibresimHelp.name);
    take_tree(lock, a.root);
    // A fresh run never mixes with an earlier one.
    a.replaced = earlier_run_files(a.root, chosen.overwrite);
    const std::string record_path = a.root + "/" + kRunRecordName;
    // Read first because the record of the new run goes to the same path and would replace what
    // fibreprep wrote.
    const nlohmann::json setup = setup_record(record_path);
    RunRecord run_record("fibresim", record_path, argc, argv.data());
    if (driver.via() != nullptr) run_record.set("via", driver.via());
    if (!setup.is_null()) {
        run_record.set("setup", setup);
        // Conditions that differ from those of the set-up give a warning and not an error, so the
        // run goes on with its own.
        const std::string note = start_conditions_note(setup, a.settings);
        if (!note.empty()) std::fprintf(stderr, "fibresim: warning: %s\n", note.c_str());
    }
    return run_record.guard([&] { return simulate(a, run_record, nullptr, driver); });
}

}  // namespace mc
