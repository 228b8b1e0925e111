#include "mc/analysis/chainsim_run.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mc/analysis/time_series.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/base/timing.hpp"
#include "mc/chain/end_tree.hpp"
#include "mc/chain/stretched_moves.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/model_variant.hpp"
#include "mc/model/movers.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/run/extension_series.hpp"
#include "mc/run/helical_files.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/run_tables.hpp"

namespace mc {

const ProgramHelp kChainsimHelp{
    "chainsim",
    "usage: chainsim [--moves <number of moves>] [--force F] [--sample-every <moves>] "
    "(chainsim --help lists its files)",
    "Metropolis Monte Carlo of a bare DNA chain in the sequence-dependent elastic\n"
    "model (100000 moves, or the number --moves gives: chains of 1000 base pairs\n"
    "and more need millions to equilibrate), then an all-atom model of the final\n"
    "chain. A model whose coordinates would not fit the PDB format is moved so\n"
    "that they do (a REMARK line and standard output say by how much).\n"
    "Reads from the working directory: my_seq_56mer.dat (the sequence), conf.dat\n"
    "(the initial step parameters) and the tables output_reordered.tab and\n"
    "stif_qfm0_dimer.dat (else from the data directory: --data, CHROMATIN_MC_DATA,\n"
    "the installed data). Writes output_dnaflex/output_coordinates_000000.dat,\n"
    "output_tables_helpar/table_all_*.dat and output_velmora/structure_000000.pdb;\n"
    "the three directories must exist.\n"
    "--temperature T (K, default 298) and --elastic-divisor D (default 1) set the\n"
    "Metropolis test: the chain samples exp(-E / (D k_B T)); --force F (pN) pulls\n"
    "the last base pair along z, base pair 0 held: exp(-(E / D - F z_end) / k_B T).\n"
    "run.json records them. With --force or --sample-every chainsim also writes\n"
    "output_tables_helpar/extension.tsv, the end-to-end vector of the chain\n"
    "(angstrom; its z coordinate the extension along the force) at the start and\n"
    "every <moves> moves, and prints the mean extension with its error.\n"
    "Environment: MC_SEED fixes the seed; MC_GENERATOR=xoshiro256** draws from\n"
    "xoshiro256** instead of rand (as --generator does); VELMORA overrides the\n"
    "structure data directory (default: structure/ of the data directory)."};

namespace {

constexpr int kVariations = 1;
constexpr int kDefaultMoves = 100000;
/// The run's root: the working directory, whose output_tables_helpar and
/// output_velmora receive the tables and the rebuilt structures.
constexpr const char* kRunRoot = ".";
constexpr std::array<const char*, 3> kOutputDirs{"output_tables_helpar", "output_dnaflex",
                                                 "output_velmora"};

bool readable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Everything the run needs, checked before anything is written: the inputs,
// the output directories and the rebuild's data below VELMORA. Returns the
// sizes of the sequence.
SequenceSize check_run_directory(const ChainRebuild& rebuild) {
    const ModelVariant& v = chain_model;
    std::string missing;
    const auto note = [&missing](const std::string& what) {
        missing += (missing.empty() ? "" : ", ") + what;
    };
    for (const char* name :
         {chain_sequence_file, v.tetra_table, v.di_table, v.initial_parameters}) {
        const bool model = name == v.tetra_table || name == v.di_table;
        const std::optional<std::string> found =
            model ? find_model_file(name) : std::optional<std::string>(name);
        struct stat st {};
        if (!found) {
            note(std::string("model file ") + name + " (looked in the working directory and " +
                 data_directory().path + "; --data DIR or " + kDataVariable +
                 "=DIR points elsewhere)");
        } else if (lstat(found->c_str(), &st) != 0) {
            note(std::string("input file ") + name);
        } else {
            require_input_file(*found);  // a FIFO, a directory, a file of gigabytes
            if (!readable_file(*found)) note(std::string("input file ") + *found);
        }
    }
    for (const char* d : kOutputDirs)
        if (!directory(d)) note(std::string("output directory ") + d);
    std::string problems = missing.empty() ? "" : "missing " + missing;
    if (const std::string data = rebuild.data_problem(); !data.empty())
        problems += (problems.empty() ? "" : "; ") + data;
    if (!problems.empty()) throw Error(problems);

    const SequenceSize size = get_seq_len(chain_sequence_file);
    if (size.steps + 1 > rebuild.max_base_pairs)
        throw Error(std::string(chain_sequence_file) + ": " + std::to_string(size.steps + 1) +
                    " bases; the rebuild takes at most " + std::to_string(rebuild.max_base_pairs));
    return size;
}

/// The mean extension after the equilibration cut, with its error.
std::string extension_line(const std::vector<double>& z) {
    const int cut = mser_cut(z);
    const SeriesSummary s = summarize_series(z, cut);
    return format_text(
        "Mean extension %.4f +- %.4f A (sd %.4f A, n_eff %.1f; the first %d of %zu samples "
        "left out as equilibration)\n",
        s.mean, s.se, s.sd, s.n_eff, cut, z.size());
}

/// The moves of one variation from the chain in `movers`, whose elastic
/// energy is `total` (kcal/mol), at the conditions `settings`; returns the
/// final elastic energy. Sampled, the moves go in blocks of sample_every
/// under the force, the end-to-end vector after each into `series`;
/// otherwise as the model has always run, in pieces of the driver's length
/// (the same moves as one sweep). The driver hears of the chain after each
/// piece or block and may stop it (`stopped`).
double run_moves(const ChainsimOptions& run, const ModelSettings& settings, int n,
                 const MoverTables& movers, double total, ExtensionSeries* series,
                 ChainDriver& driver, ChainsimOutcome& outcome) {
    const auto piece_done = [&](int done) {
        outcome.moves_done = done;
        if (driver.every() > 0) driver.piece_done(done, total, movers.current, n);
        outcome.stopped = driver.stop_requested() && done < run.moves;
    };
    if (!run.sampled()) {
        // The test takes the elastic energy / D at T: the Boltzmann factor at D T.
        const int piece = driver.every() > 0 ? driver.every() : std::max(run.moves, 1);
        for (int done = 0; done < run.moves && !outcome.stopped;) {
            const int now = std::min(piece, run.moves - done);
            total = sweep_moves(now, 0, n, movers, total, 0.0, kBoltzmannKcal,
                                settings.temperature * settings.elastic_divisor, MoverTest::inside,
                                false, chain_model.metropolis_draw);
            done += now;
            piece_done(done);
        }
        return total;
    }
    ChainEndTree tree(n);
    tree.build(movers.current);
    series->add(0, tree.end());
    for (int done = 0; done < run.moves && !outcome.stopped;) {
        const int block = std::min(run.interval(), run.moves - done);
        total = sweep_moves_stretched(block, 0, n, movers, total, kBoltzmannKcal,
                                      settings.temperature, settings.elastic_divisor,
                                      settings.force, tree, chain_model.metropolis_draw);
        done += block;
        series->add(done, tree.end());
        piece_done(done);
    }
    return total;
}

void print_time(const char* what, int ms) {
    std::fputs(time_line(what, ms).c_str(), stdout);
}

/// The chain: its steps, their names, stiffness and equilibrium values.
struct Chain {
    explicit Chain(const SequenceSize& size)
        : names(char_aloc2d(size.len_seq, kNameSlot)),
          stif(dbl_aloc3d(size.len_seq, 6, 6)),
          eq(dbl_aloc2d(6, size.len_seq)) {}
    int n = 0;
    CharTable names;
    DoubleTable3 stif;
    DoubleTable eq;
};

// Step model 3: tetranucleotide steps inside, dinucleotide steps at the ends.
void read_model(Chain& chain, const ParameterOrder& order) {
    const ModelVariant& v = chain_model;
    chain.n = readsq_tetra_di(chain.names, chain_sequence_file, v);
    StepTypeTable tetra(kTetraEntries), di(kDiEntries);
    readss_tetra_di(tetra, di, order, v);
    assign_tetra_di(chain.n, chain.names, tetra, di, chain.stif, chain.eq, v);
}

ChainsimOutcome run(const ChainsimOptions& options, const ModelSettings& settings,
                    RunRecord& run_record, const ChainRebuild& rebuild, ChainDriver& driver) {
    const int moves = options.moves;
    const SequenceSize size = check_run_directory(rebuild);
    const ModelVariant& v = chain_model;
    for (const char* f : {chain_sequence_file, v.tetra_table, v.di_table, v.initial_parameters})
        run_record.add_input(f == v.tetra_table || f == v.di_table ? model_file(f) : f);

    // Every output stays under a temporary name until the whole run has
    // succeeded: a run that stops (a bad input, a structure that does not
    // fit the PDB format, a full disk) leaves the earlier outputs as they were.
    OutputStage outputs;

    // Tables, seed and the clock of the whole run.
    HelicalFiles tables(kRunRoot);
    if (const std::optional<unsigned int> chosen = driver.seed()) {
        seed_selected_generator(*chosen);
        std::printf("seed %u\n", *chosen);
        run_record.set_seed(*chosen, driver.seed_source());
        run_record.set("seed_from", driver.seed_source());
    } else {
        seed_run(run_record, static_cast<unsigned int>(std::time(nullptr)), "time");
    }
    const std::clock_t run_start = std::clock();
    ParameterOrder order{};
    mc::order({"shif", "slid", "rise", "tilt", "roll", "twis"}, order);

    Chain chain(size);
    read_model(chain, order);
    const int n = chain.n;
    DoubleTable start = dbl_aloc2d(6, size.len_seq);
    readini(n, start, chain_model);
    {
        DoubleTable deviations = dbl_aloc2d(6, size.len_seq);
        std::vector<double> energies(static_cast<std::size_t>(size.len_seq));
        energy(n, start, chain.eq, deviations, chain.stif, energies);
        double total = 0.0;
        for (int k = 0; k < n; ++k) total += energies[static_cast<std::size_t>(k)];
        check_starting_energy(total, chain_model.initial_parameters);
    }
    // Every input checked: the run starts with its record.
    run_record.set("model", chain_model_record(settings));
    run_record.write();
    std::optional<ExtensionSeries> series;
    if (options.sampled())
        series.emplace(std::string(kRunRoot) + "/output_tables_helpar/" + kExtensionSeriesName);

    DoubleTable current = dbl_aloc2d(6, size.len_seq), trial = current, dev = current;
    std::vector<double> step_energy(static_cast<std::size_t>(size.len_seq));
    std::array<double, 6> step_size{}, deviation{};
    const MoverTables movers{step_energy, trial,      current,  step_size,
                             chain.eq,    chain.stif, deviation};
    CharTable lines = char_aloc2d(n + 4, kEntryLength);
    std::array<double, kVariations> variation_energy{};
    ChainsimOutcome outcome;

    for (int r = 0; r < kVariations; ++r) {
        // Every variation starts from the initial parameters.
        const std::clock_t mc_start = std::clock();
        energy(n, start, chain.eq, dev, chain.stif, step_energy);
        double total = 0.0;
        for (int k = 0; k < n; ++k) total += step_energy[static_cast<std::size_t>(k)];
        current = start;

        total = run_moves(options, settings, n, movers, total, series ? &*series : nullptr, driver,
                          outcome);
        // A stopped chain has no result: none of its outputs, its record among
        // them, is written, and earlier ones stay as they were.
        if (outcome.stopped) return outcome;
        variation_energy[static_cast<std::size_t>(r)] = total;
        output_str_tetra(lines, n, chain.names, current, r, CoordinatesFile::write);
        const int mc_ms = elapsed_ms(mc_start);
        print_time("Time taken for MC", mc_ms);

        // The all-atom model of the variation.
        const std::clock_t rebuild_start = std::clock();
        rebuild.build(n, chain.names, current, r, lines, kRunRoot);
        const int rebuild_ms = elapsed_ms(rebuild_start);
        print_time("Time taken for reconstruction", rebuild_ms);
        std::fputs(share_line(rebuild_ms, mc_ms).c_str(), stdout);

        tables.write_rows(current, n, order);
    }
    tables.close();
    if (series) series->close();
    outputs.commit();

    // The mean of the variation energies, summed in single precision.
    float sum = 0.0f;
    for (double e : variation_energy) sum += static_cast<float>(e);
    const float mean = sum / kVariations;
    std::printf("Mean energy after %d steps and optimizing %d times: %f \n \n", moves, kVariations,
                static_cast<double>(mean));
    print_time("Time taken for whole algorithm", elapsed_ms(run_start));
    if (series) std::fputs(extension_line(series->extensions()).c_str(), stdout);
    run_record.set_iterations_done(static_cast<long long>(kVariations) * moves);
    run_record.finish(RunStatus::complete);
    outcome.energy = mean;
    return outcome;
}

}  // namespace

void add_chainsim_options(Options& options, ChainsimOptions& chosen) {
    options.number("--moves", "<number of moves>", "the moves of the run (default 100000)",
                   chosen.moves, 0, std::numeric_limits<int>::max());
    chosen.conditions.settings.elastic_divisor =
        1.0;  // a bare chain samples the tables' own stiffness
    add_condition_options(options, chosen.conditions, ConditionScope::chain);
    add_data_option(options);
    options.text("--generator", "NAME", kGeneratorOptionHelp, chosen.generator);
    options.number("--sample-every", "<moves>",
                   "moves between two samples of the end-to-end vector (default 1000)",
                   chosen.sample_every, 1, std::numeric_limits<int>::max());
}

ChainsimOutcome run_chainsim(const std::vector<std::string>& arguments, const ChainRebuild& rebuild,
                             ChainDriver* given) {
    ChainDriver own;
    ChainDriver& driver = given != nullptr ? *given : own;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    ChainsimOptions chosen;
    Options options;
    add_chainsim_options(options, chosen);
    const CommandLine line = read_command_line(argc, argv.data(), kChainsimHelp, options);
    if (line.answered) {
        ChainsimOutcome answered;
        answered.status = *line.answered;
        return answered;
    }
    if (!line.positional.empty()) throw Error(kChainsimHelp.usage);
    select_generator(resolve_generator(chosen.generator));
    RunRecord run_record(kChainsimHelp.name, std::string(kRunRoot) + "/" + kRunRecordName, argc,
                         argv.data());
    if (driver.via() != nullptr) run_record.set("via", driver.via());
    for (const ModelSetting* setting : chosen.conditions.given)
        if (setting->member == &ModelSettings::force) chosen.force_given = true;
    return run_record.guard(
        [&] { return run(chosen, chosen.conditions.resolved(), run_record, rebuild, driver); });
}

}  // namespace mc
