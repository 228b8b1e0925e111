// fibresim: Metropolis Monte Carlo simulation of a chromatin fibre.
//
//   fibresim <positions file> <linker sequence file> <thousands of iterations>
//            <label> <output directory>
//
// The model tables, the nucleosome core and the initial parameters
// ("conf_fiber.dat") are read from the working directory; fibreprep sets a
// new system up. A start that overlaps stops the run before the first move
// with exit status 2. MC_SEED overrides the seed (the process id); the seed is
// printed and recorded in "<output directory>/run.json" with the inputs.
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/fibre_system.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/fibre_output.hpp"
#include "mc/run/overlap_report.hpp"
#include "mc/run/progress.hpp"
#include "mc/run/run_record.hpp"

namespace {

const mc::ProgramHelp kHelp{
    "fibresim",
    "usage: fibresim <positions file> <linker sequence file> "
    "<thousands of iterations> <label> <output directory>",
    "Metropolis Monte Carlo simulation of a chromatin fibre: linker DNA with\n"
    "nucleosome cores at the given positions. Runs 1000 x <thousands of\n"
    "iterations> iterations and writes snapshots, move and energy tables and the\n"
    "run's parameter file into the output tree that fibreprep created.\n"
    "The model tables, the nucleosome core and the initial parameters\n"
    "(conf_fiber.dat) are read from the working directory.\n"
    "Environment: MC_SEED fixes the seed; FIBRESIM_ENGINE=reference selects the\n"
    "reference energy evaluation."};

int simulate(char** argv, int thousands, mc::RunRecord& run_record) {
    const std::string root = argv[5];
    const auto engine = mc::make_engine_from_environment();
    run_record.set_engine(engine->name());

    // Run frame: arguments, positions and sizes, as the run prints them.
    const mc::FibreInputs inputs{argv[1], argv[2], true};
    std::printf("%s\n", argv[1]);
    std::vector<int> positions = mc::read_positions(inputs);
    std::printf("%s\n", argv[2]);
    std::printf("%s\n", argv[4]);
    std::printf("%s\n", argv[5]);
    const mc::FibreSizes sizes = mc::measure_fibre(inputs, positions);
    mc::FibreSystem system(sizes, std::move(positions));
    mc::HelicalFiles helical(root);
    mc::seed_run(run_record, static_cast<unsigned int>(getpid()), "process id");
    const std::clock_t started = std::clock();
    const int iterations = 1000 * thousands;
    mc::CycleRecord record(iterations, thousands + 1);

    // Model set-up, the cycle and the close-out.
    mc::set_up_model(system, inputs, iterations, false);

    // A start that overlaps would make the first move repeat without end.
    const std::vector<mc::Overlap> overlaps = mc::start_overlaps(system);
    if (!overlaps.empty()) {
        const std::string message =
            "the starting fibre (" + std::string(mc::fibre_model.initial_parameters) + ") has " +
            std::to_string(overlaps.size()) +
            " overlaps; fibreprep lists them: fibreprep <positions file> <linker sequence file> "
            "<output directory>";
        run_record.finish(mc::RunStatus::failed, message);
        std::fflush(stdout);
        std::fprintf(stderr, "fibresim: %s\n", message.c_str());
        return mc::kExitStartOverlaps;
    }
    for (const std::string& file : mc::fibre_input_files(argv[1], argv[2], true))
        run_record.add_input(file);
    run_record.write();
    {
        mc::ProgressLine progress(iterations);
        mc::run_cycle(system, *engine, mc::kFibresimCycle, root, record, &progress);
    }
    {
        // The files of the close-out appear together or not at all: a close-out
        // that fails (a full disk) leaves none of them.
        mc::OutputStage close_out;
        mc::fibresim_close_out(system, record, helical, {root, argv[2], started});
        close_out.commit();
    }
    run_record.set_iterations_done(iterations);
    run_record.finish(mc::RunStatus::complete);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = mc::answer_standard_option(argc, argv, kHelp)) return *status;
    return mc::run_main(kHelp.name, [&] {
        if (argc < 6) throw mc::Error(kHelp.usage);
        const int thousands = mc::parse_thousands(argv[3]);
        const std::string root = argv[5];
        mc::check_output_tree(root);
        const std::string record_path = root + "/" + mc::kRunRecordName;
        const nlohmann::json setup = mc::setup_record(record_path);
        mc::RunRecord run_record("fibresim", record_path, argc, argv);
        if (!setup.is_null()) run_record.set("setup", setup);
        return run_record.guard([&] { return simulate(argv, thousands, run_record); });
    });
}
