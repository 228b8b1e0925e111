/*
 * Carries out a fibre set-up from a command line to a finished run record. The options decide
 * whether the system's two files are generated or named by the user, after which both cases follow
 * the same path: read the model, choose the starting parameters, take the output tree, write the
 * parameters and test them for overlaps. The order protects earlier work: refusals come before the
 * first write, and conf_fiber.dat is staged until the overlap test has run. An overlapping or
 * failed start is returned as an outcome with its own exit status, while bad arguments and inputs
 * are thrown as errors.
 */
#include "mc/run/fibreprep_run.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/base/sha256.hpp"
#include "mc/base/tree_lock.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/regular_array.hpp"
#include "mc/model/energy.hpp"
#include "mc/run/fibre_start.hpp"
#include "mc/run/overlap_report.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_files.hpp"
#include "mc/run/run_record.hpp"

namespace mc {

namespace {

// The files of a regular array, in the working directory.
constexpr const char* kArrayPositions = "positions.dat";
constexpr const char* kArrayLinker = "linker.dat";

}  // namespace

const ProgramHelp kFibreprepHelp{
    "fibreprep",
    "usage: fibreprep [options] <positions file> <linker sequence file> <output directory> | "
    "fibreprep --nrl N --nucleosomes M [options] <output directory>",
    "Sets up a new fibre system for fibresim. With --nrl and --nucleosomes it\n"
    "first writes the system, positions.dat and linker.dat of a regular array, into\n"
    "the working directory (and then: fibresim positions.dat linker.dat\n"
    "<thousands> <label> <output directory>). It checks every input, writes\n"
    "conf_fiber.dat (the equilibrium parameters of every flexible step) in the\n"
    "working directory, creates the output tree under the output directory and\n"
    "runs the overlap test on the starting fibre. An output directory that holds\n"
    "the files of an earlier run is refused; --overwrite removes them first.\n"
    "--thermal-start draws every flexible step from its thermal distribution\n"
    "instead and grows the fibre clear of overlaps; the seed comes from --seed N,\n"
    "else MC_SEED, else the process id, and the same seed writes the same file;\n"
    "the draws come from rand, or from xoshiro256** with --generator xoshiro256**\n"
    "(or MC_GENERATOR=xoshiro256**).\n"
    "The draws are those of the run: covariance k_B T D K^-1 at its temperature T\n"
    "and elastic divisor D, so that it starts in elastic equilibrium (give fibreprep\n"
    "the conditions the run will have: those of fibresim; run.json records them).\n"
    "Exit status: 0 when the start is clear, 2 when it overlaps (every overlap is\n"
    "listed) or no thermal start was found, 1 on an error."};

namespace {

// Directories that exist already are accepted, so a set-up can be repeated on the same root. The
// error_code form keeps the library from throwing its own exception, and a failure becomes an
// Error that names the path.
void create_output_tree(const std::string& root) {
    for (const char* dir : kOutputDirs) {
        const std::filesystem::path path = std::filesystem::path(root) / dir;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec || !std::filesystem::is_directory(path)) {
            throw Error(path.string() + ": cannot create directory: " + ec.message());
        }
    }
}

// Writes a file of the regular array into the working directory, unless a
// file of that name holds something else (a system of the user's own).
void write_system_file(const char* name, const std::string& text) {
    std::error_code ec;
    // A file with the same text passes, so repeating a command with the same array settings is not
    // refused.
    if (std::filesystem::exists(name, ec) && read_text_file(name) != text) {
        throw Error(std::string(name) +
                    ": exists with other content; fibreprep --nrl writes positions.dat and "
                    "linker.dat into the working directory: remove it or run in another "
                    "directory");
    }
    write_whole_file(name, text);
}

// The array as the run record keeps it.
nlohmann::json array_record(const RegularArray& array) {
    // Both optionals are dereferenced unchecked, so the array must be one that was requested with
    // --nrl and --nucleosomes. Defaults are written out as values, which keeps the record complete
    // when an option was left out.
    nlohmann::json record = {{"nrl", *array.nrl},
                             {"nucleosomes", *array.nucleosomes},
                             {"flank", array.flank.value_or(kDefaultArrayFlank)}};
    // A linker is either a repeated unit or random, so the record holds one of the two keys.
    // Without a unit or a seed option it says linker_seed 1, the same default that
    // write_regular_array prints.
    if (array.unit)
        record["unit"] = *array.unit;
    else
        record["linker_seed"] = array.linker_seed.value_or(1);
    return record;
}

// --nrl and --nucleosomes: the system's two files, written before the set-up.
void write_regular_array(const RegularArray& array) {
    // Checked before the files are built, because the code below dereferences nrl and nucleosomes.
    check_regular_array(array);
    const ArrayFiles files = regular_array_files(array);
    write_system_file(kArrayPositions, files.positions);
    write_system_file(kArrayLinker, files.linker);
    // The base count leaves out the last character of the linker text. The temporary strings
    // behind the c_str() calls live until the end of the whole printf statement, so the pointers
    // stay valid while it prints.
    std::printf(
        "wrote %s and %s: %d nucleosomes at a repeat length of %d bp on a linker of %zu "
        "bases (%s)\n",
        kArrayPositions, kArrayLinker, *array.nucleosomes, *array.nrl, files.linker.size() - 1,
        array.unit
            ? ("the unit " + *array.unit + " repeated").c_str()
            : ("random, linker seed " + std::to_string(array.linker_seed.value_or(1))).c_str());
}

}  // namespace

// The options store what they parse into the fields of `chosen`, which therefore has to outlive
// the parsing.
void add_fibreprep_options(Options& options, FibreprepOptions& chosen) {
    add_regular_array_options(options, chosen.array);
    options.flag("--system-only",
                 "with --nrl: write positions.dat and linker.dat and stop (no set-up, no output "
                 "directory)",
                 chosen.system_only);
    add_start_options(options, chosen.start);
    add_condition_options(options, chosen.conditions, ConditionScope::fibre);
    add_data_option(options);
    options.text("--generator", "NAME", kGeneratorOptionHelp, chosen.generator);
    options.flag("--overwrite",
                 "set up an output directory that holds an earlier run's files: remove exactly "
                 "the files that run's record lists first",
                 chosen.overwrite);
}

FibreprepOutcome run_fibreprep(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, so `arguments` must stay unchanged while argv is
    // in use.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    // Taken before the closing null pointer is appended, so that argc does not count it.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    FibreprepOptions chosen;
    Options options;
    add_fibreprep_options(options, chosen);
    // These are references and not copies because the options are parsed further down; a copy made
    // here would keep the defaults.
    const StartChoice& start = chosen.start;
    const RegularArray& array = chosen.array;
    const bool& system_only = chosen.system_only;
    const ConditionChoice& conditions = chosen.conditions;
    const std::optional<std::string>& generator = chosen.generator;
    {
        const CommandLine line = read_command_line(argc, argv.data(), kFibreprepHelp, options);
        if (line.answered) return {*line.answered, ""};
        check_start_choice(start);
        // The equilibrium start draws no random numbers, so a generator without --thermal-start is
        // refused instead of being silently ignored.
        if (generator && !start.thermal)
            throw Error("--generator: a generator is only used with --thermal-start");
        select_generator(resolve_generator(generator));
        std::vector<std::string> args = line.positional;
        const bool generated = array_requested(array);
        // Stops after the two system files, before any run record or output directory is involved.
        // A positional argument or --thermal-start contradicts that and gets the usage line.
        if (system_only) {
            if (!generated)
                throw Error("--system-only: writes the system of --nrl and --nucleosomes");
            if (!args.empty() || start.thermal) throw Error(kFibreprepHelp.usage);
            write_regular_array(array);
            return FibreprepOutcome{};
        }
        // A generated array needs the output directory alone; otherwise the positions file and the
        // linker file come before it.
        if (args.size() != (generated ? 1u : 3u)) throw Error(kFibreprepHelp.usage);
        // A new set-up never mixes with an earlier run: refused before it
        // writes anything (the system files of --nrl included), and after a
        // run that writes there now.
        if (std::filesystem::is_directory(args.back())) {
            const OutputTreeLock lock(args.back(), kFibreprepHelp.name);
            // Called for its refusal alone: the list is dropped, and nothing is removed until the
            // inputs have been checked. The lock ends with this block and is taken again before
            // the tree is written.
            earlier_run_files(args.back(), chosen.overwrite);
        }
        if (generated) {
            write_regular_array(array);
            // Puts the generated files where named ones would stand. With --nrl and the single
            // argument out, args becomes positions.dat, linker.dat, out, so args[2] is the output
            // directory in both cases.
            args.insert(args.begin(), {kArrayPositions, kArrayLinker});
        }
        const std::string root = args[2];
        // The record is written once conf_fiber.dat and the output tree are in
        // place; a stop before that leaves an earlier record as it was.
        RunRecord run_record("fibreprep", root + "/" + kRunRecordName, argc, argv.data());
        return run_record.guard([&] {
            // Read and check every input as fibresim will.
            const FibreInputs inputs{args[0], args[1], false};
            std::vector<int> positions = read_positions(inputs);
            const FibreModel model = read_fibre_model(
                inputs, measure_fibre(inputs, std::move(positions)), false, conditions.resolved());
            const FibreSizes& sizes = model.topology.sizes();
            // Starts as the equilibrium table and is written like that unless a thermal start is
            // drawn into it below.
            DoubleTable parameters = model.eq_mc;
            std::printf(
                "%d nucleosomes on a linker of %d steps: %d flexible steps, %d fibre steps\n",
                sizes.no_nucl, sizes.n_link, sizes.itot_mc, sizes.len_all);

            // Initial parameters, at equilibrium or thermal, and the output tree.
            // The parameters replace an earlier conf_fiber.dat only once every
            // check has passed (also when the start then overlaps).
            unsigned int seed = 0;
            ThermalStartOutcome grown;
            if (start.thermal) {
                seed = thermal_start_seed(start, static_cast<unsigned int>(getpid()));
                grown = draw_thermal_start(model, seed, parameters);
                // Returns before the output tree is created and before conf_fiber.dat is touched,
                // so a failed growth leaves earlier starting parameters in place.
                if (!grown.placed) {
                    const std::string message = describe_failed_start(model, grown, seed);
                    run_record.record_failure(message);
                    return FibreprepOutcome{kExitStartOverlaps, message};
                }
            }
            // The set-up writes the tree's record, not while a run writes
            // there; with --overwrite it first removes the earlier run's files.
            create_output_tree(root);
            const OutputTreeLock lock(root, kFibreprepHelp.name);
            // A lock that could not be taken gives a warning and the set-up goes on.
            if (!lock.locked())
                std::fprintf(stderr, "fibreprep: warning: %s\n", lock.unlocked_warning().c_str());
            // The earlier files are listed afresh under this lock, since the tree was unlocked
            // while the inputs were read and the start was grown.
            remove_run_files(root, earlier_run_files(root, chosen.overwrite));
            // Holds back conf_fiber.dat until commit(). If the overlap test throws, the commit is
            // not reached and the new parameters do not take the place of earlier ones.
            OutputStage staged;
            write_initial_parameters(fibre_model.initial_parameters, sizes.itot_mc, parameters);
            std::printf("wrote %s: the %s parameters of the %d flexible steps\n",
                        fibre_model.initial_parameters, start.thermal ? "thermal" : "equilibrium",
                        sizes.itot_mc);
            std::printf("created the output tree under %s\n", root.c_str());
            const std::vector<Overlap> overlaps = start_overlaps(model, parameters);
            // Commits whether or not overlaps were found: an overlapping start is still written,
            // and the status tells the caller about it.
            staged.commit();

            for (const std::string& file : fibre_input_files(args[0], args[1], false))
                run_record.add_input(file);
            if (start.thermal) record_thermal_start(run_record, start, seed, grown);
            run_record.set("model", model_record(model));
            if (generated) run_record.set("regular_array", array_record(array));
            const char* initial = fibre_model.initial_parameters;
            // The digest is taken from the file under its final name, so this has to come after
            // the commit.
            run_record.set("outputs", {{{"path", initial}, {"sha256", sha256_file(initial)}}});
            // Written before the overlaps are reported, so an overlapping start has its record as
            // well.
            run_record.write();

            // The starting fibre and its overlaps.
            if (overlaps.empty()) {
                std::printf("the starting fibre is clear of overlaps\n");
                if (generated)
                    std::printf("next: fibresim %s %s <thousands of iterations> <label> %s\n",
                                kArrayPositions, kArrayLinker, root.c_str());
                run_record.finish(RunStatus::complete);
                return FibreprepOutcome{};
            }
            // The list goes to standard output, while the summary is both recorded and returned
            // for the caller to print. The advice depends on the start: --thermal-start is
            // suggested only when it was not used.
            for (const Overlap& o : overlaps) std::printf("overlap: %s\n", describe(o).c_str());
            const std::string message =
                "the starting fibre has " + std::to_string(overlaps.size()) + " overlaps; " +
                (start.thermal ? "the thermal start does not pass the overlap test"
                               : "draw a start clear of overlaps with --thermal-start, move the "
                                 "nucleosomes apart or change the linker lengths");
            run_record.finish(RunStatus::failed, message);
            return FibreprepOutcome{kExitStartOverlaps, message};
        });
    }
}

}  // namespace mc
