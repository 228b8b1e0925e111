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
// 143); a second signal stops it at once.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/base/sha256.hpp"
#include "mc/base/stop_signal.hpp"
#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/run/checkpoint.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/fibre_output.hpp"
#include "mc/run/long_run.hpp"
#include "mc/run/overlap_report.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace {

const mc::ProgramHelp kHelp{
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
    "--continue goes on with the run recorded in the output directory (from the\n"
    "same working directory, with the same inputs) for the further iterations\n"
    "(0: to the end of the recorded run); the result equals one longer run.\n"
    "SIGINT or SIGTERM ends the run after the current iteration with its files\n"
    "written (exit status 130 or 143); a second signal ends it at once.\n"
    "--generator xoshiro256** (or MC_GENERATOR=xoshiro256**) draws from\n"
    "xoshiro256** instead of rand; a continued run goes on with the generator of\n"
    "the run it continues.\n"
    "The conditions (--salt, --temperature, --elastic-divisor, --permittivity,\n"
    "--nucleosome-charge) are recorded in run.json; --continue keeps them.\n"
    "Environment: MC_SEED fixes the seed; FIBRESIM_ENGINE=reference selects the\n"
    "reference energy evaluation."};

struct RunArguments {
    std::string positions, sequence, label, root;
    int thousands = 0;
    mc::ModelSettings settings;  ///< the conditions of the run
};

int simulate(const RunArguments& a, mc::RunRecord& run_record, const mc::Checkpoint* resume) {
    const std::string& root = a.root;
    const auto engine = mc::make_engine_from_environment();
    run_record.set_engine(engine->name());

    // Run frame: arguments, positions and sizes, as the run prints them.
    const mc::FibreInputs inputs{a.positions, a.sequence, true};
    std::printf("%s\n", a.positions.c_str());
    std::vector<int> positions = mc::read_positions(inputs);
    std::printf("%s\n", a.sequence.c_str());
    std::printf("%s\n", a.label.c_str());
    std::printf("%s\n", root.c_str());
    mc::Topology topology = mc::measure_fibre(inputs, std::move(positions));
    mc::HelicalFiles helical(root);
    if (resume == nullptr) {
        mc::seed_run(run_record, static_cast<unsigned int>(getpid()), "process id");
    } else {
        // The generator goes on from the checkpoint.
        std::printf("seed %u\n", run_record.json().value("seed", 0u));
    }
    const std::clock_t started = std::clock();
    const int iterations = 1000 * a.thousands;
    mc::CycleRecord record(iterations, a.thousands + 1);

    // Model set-up.
    const mc::FibreModel model = mc::read_fibre_model(inputs, std::move(topology), false, a.settings);
    run_record.set("model", mc::model_record(model));
    mc::Conformation conformation(model, engine->upkeep(),
                                  mc::read_starting_parameters(model, inputs.verbose, iterations));
    if (resume == nullptr) {
        // A start that overlaps would make the first move repeat without end.
        const std::vector<mc::Overlap> overlaps = mc::find_overlaps(conformation.settle());
        if (!overlaps.empty()) {
            const std::string message =
                "the starting fibre (" + std::string(mc::fibre_model.initial_parameters) +
                ") has " + std::to_string(overlaps.size()) +
                " overlaps; fibreprep lists them: fibreprep <positions file> <linker sequence "
                "file> <output directory>";
            run_record.record_failure(message);
            std::fflush(stdout);
            std::fprintf(stderr, "fibresim: %s\n", message.c_str());
            return mc::kExitStartOverlaps;
        }
        for (const std::string& file : mc::fibre_input_files(a.positions, a.sequence, true))
            run_record.add_input(file);
    }
    // Every input checked: the run starts with its record.
    run_record.write();

    // The trajectory, the checkpoints and the state a continued run starts from.
    std::unique_ptr<mc::XtcTrajectory> trajectory;
    if (mc::XtcTrajectory::available()) {
        trajectory = std::make_unique<mc::XtcTrajectory>(
            root, resume != nullptr ? resume->run.trajectory_bytes : 0,
            resume != nullptr ? resume->run.trajectory_frames : 0);
    } else {
        std::printf("no trajectory file: this build has no GROMACS library\n");
    }
    if (resume != nullptr) mc::restore_checkpoint(*resume, root, conformation, *engine, record);
    mc::CheckpointWriter checkpoints(root, record, resume != nullptr);
    mc::remove_temporaries_on_interrupt();
    mc::catch_stop_signals();
    {
        mc::LongRunObserver observer(
            iterations, checkpoints, {a.positions, a.sequence, a.label, iterations, 0, 0},
            trajectory.get(), run_record);
        if (resume == nullptr) {
            record.cursor = {0, mc::StartSim::go_on, 0, conformation.elastic_energy(), true};
            observer.checkpoint(conformation.settle(), record);
        }
        mc::run_cycle(model, conformation, *engine, mc::kFibresimCycle, root, record, &observer);
    }

    // The close-out, also of a run stopped by a signal.
    const bool stopped = record.cursor.psi < iterations;
    if (resume != nullptr) mc::remove_fibresim_results(root, resume->run.planned_iterations);
    {
        // The files of the close-out appear together or not at all: a close-out
        // that fails (a full disk) leaves none of them.
        mc::OutputStage close_out;
        mc::fibresim_close_out(conformation.settle(), record, helical, {root, a.sequence, started});
        close_out.commit();
    }
    run_record.set_iterations_done(record.cursor.psi);
    run_record.finish(stopped ? mc::RunStatus::interrupted : mc::RunStatus::complete);
    if (!stopped) return 0;
    std::fflush(stdout);
    std::fprintf(stderr,
                 "fibresim: stopped by signal %d after %d of %d iterations; "
                 "\"fibresim --continue %s 0\" completes the run\n",
                 mc::stop_signal_number(), record.cursor.psi, iterations, root.c_str());
    return mc::stop_exit_status();
}

// The inputs of a recorded run, as they must still be for its continuation.
void check_recorded_inputs(const nlohmann::json& earlier, const std::string& record_path) {
    namespace fs = std::filesystem;
    const std::string recorded_cwd = earlier.value("working_directory", "");
    std::error_code ec;
    if (!fs::equivalent(fs::current_path(), recorded_cwd, ec)) {
        throw mc::Error(record_path + ": the run was made in " + recorded_cwd +
                        "; continue it from there");
    }
    mc::use_recorded_model_files(earlier);
    for (const auto& [path, digest] : mc::recorded_inputs(earlier)) {
        if (mc::sha256_file(path) != digest) {
            throw mc::Error(path + ": changed since the run began (its SHA-256 differs from the one "
                                   "in " + record_path + ")");
        }
    }
}

// The generator of the run continued; a generator chosen for the
// continuation must be that one.
mc::GeneratorChoice continued_generator(const nlohmann::json& earlier,
                                        const std::string& record_path,
                                        const std::optional<std::string>& option) {
    const std::string recorded = earlier.value("generator", "rand");
    const mc::GeneratorChoice chosen = mc::resolve_generator(option);
    if (chosen.source != "default" && recorded != mc::generator_name(chosen.kind)) {
        throw mc::Error(chosen.source + ": the run recorded in " + record_path + " draws from " +
                        recorded + ", and its continuation goes on with it, not with " +
                        mc::generator_name(chosen.kind));
    }
    return {mc::parse_generator(recorded, record_path + ": generator"),
            earlier.value("generator_from", "default")};
}

int continue_run(const std::vector<std::string>& args, const mc::ConditionChoice& conditions,
                 int argc, char** argv, const std::optional<std::string>& generator) {
    if (args.empty() || args.size() > 2) throw mc::Error(kHelp.usage);
    RunArguments a;
    a.root = args[0];
    const int further = args.size() == 2 ? mc::parse_thousands(args[1]) : 0;
    mc::check_output_tree(a.root);
    const std::string record_path = a.root + "/" + mc::kRunRecordName;
    const nlohmann::json earlier = mc::read_run_record(record_path);
    if (earlier.value("program", "") != "fibresim") {
        throw mc::Error(record_path + ": not the record of a fibresim run");
    }
    const mc::GeneratorChoice recorded = continued_generator(earlier, record_path, generator);
    const mc::Checkpoint checkpoint = mc::read_checkpoint(a.root);
    if ((checkpoint.generator[0] == mc::kXoshiroStateTag) !=
        (recorded.kind == mc::GeneratorKind::xoshiro256)) {
        throw mc::Error(a.root + "/checkpoint: the generator state saved is not one of " +
                        mc::generator_name(recorded.kind) + ", the generator of the run");
    }
    mc::select_generator(recorded);
    check_recorded_inputs(earlier, record_path);
    // The conditions of the run: those recorded, which the checkpoint kept too.
    a.settings = mc::settings_from_record(earlier.value("model", nlohmann::json()), record_path);
    if (checkpoint.settings && !mc::same_settings(*checkpoint.settings, a.settings)) {
        throw mc::Error(mc::checkpoint_dir(a.root) +
                        ": the checkpoint's conditions differ from those of " + record_path);
    }
    mc::check_continued_conditions(conditions, a.settings);
    a.positions = checkpoint.run.positions_path;
    a.sequence = checkpoint.run.sequence_path;
    a.label = checkpoint.run.label;
    a.thousands = mc::parse_thousands(std::to_string(checkpoint.run.planned_iterations / 1000 +
                                                     static_cast<long long>(further)));
    mc::RunRecord run_record("fibresim", record_path, argc, argv);
    run_record.continue_record(earlier);
    return run_record.guard([&] { return simulate(a, run_record, &checkpoint); });
}

}  // namespace

int main(int argc, char** argv) {
    bool continued = false;
    mc::Options options;
    options.flag("--continue",
                 "go on with the run recorded in the output directory: fibresim --continue "
                 "<output directory> [<thousands of further iterations>]",
                 continued);
    mc::ConditionChoice conditions;
    mc::add_condition_options(options, conditions, mc::ConditionScope::fibre);
    mc::add_data_option(options);
    std::optional<std::string> generator;
    options.text("--generator", "NAME", mc::kGeneratorOptionHelp, generator);
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        const std::vector<std::string>& args = line.positional;
        if (continued) return continue_run(args, conditions, argc, argv, generator);
        if (args.size() != 5) throw mc::Error(kHelp.usage);
        mc::select_generator(mc::resolve_generator(generator));
        RunArguments a{args[0], args[1], args[3], args[4], mc::parse_thousands(args[2]),
                       conditions.resolved()};
        mc::check_output_tree(a.root);
        const std::string record_path = a.root + "/" + mc::kRunRecordName;
        const nlohmann::json setup = mc::setup_record(record_path);
        mc::RunRecord run_record("fibresim", record_path, argc, argv);
        if (!setup.is_null()) {
            run_record.set("setup", setup);
            const std::string note = mc::start_conditions_note(setup, a.settings);
            if (!note.empty()) std::fprintf(stderr, "fibresim: warning: %s\n", note.c_str());
        }
        return run_record.guard([&] { return simulate(a, run_record, nullptr); });
    });
}
