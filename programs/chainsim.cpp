// chainsim: Metropolis Monte Carlo of a bare DNA chain in the
// sequence-dependent elastic model (tetranucleotide steps, dinucleotide
// ends); after every variation it writes the step parameters, rebuilds an
// all-atom model of the chain and appends the parameters to six tables.
//
//   chainsim [--moves <number of moves>]      (default 100000 moves)
//            [--temperature T] [--elastic-divisor D] [--force F]
//            [--sample-every <moves>]
//
// Everything is read from and written to the working directory:
//   inputs   my_seq_56mer.dat (sequence), output_reordered.tab (tetranucleotide
//            table), stif_qfm0_dimer.dat (dinucleotide table), conf.dat
//            (initial step parameters)
//   outputs  output_tables_helpar/table_all_{shif,...,twis}.dat,
//            output_dnaflex/output_coordinates_NNNNNN.dat and
//            output_velmora/structure_NNNNNN.pdb; the three directories must
//            exist. With --force or --sample-every also
//            output_tables_helpar/extension.tsv, the chain's end-to-end vector
//            every <moves> moves.
// The rebuild root is the working directory, so the structures land in its
// output_velmora; the standard bases are read below VELMORA (unset:
// structure/ of the data directory). The two tables come from the data
// directory when the working directory does not hold them. MC_SEED overrides the seed (the current time).
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mc/analysis/time_series.hpp"
#include "mc/chain/end_tree.hpp"
#include "mc/chain/stretched_moves.hpp"
#include "mc/model/energy.hpp"
#include "mc/run/extension_series.hpp"
#include "mc/run/helical_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/data_files.hpp"
#include "mc/base/options.hpp"
#include "mc/base/output_file.hpp"
#include "mc/base/parse.hpp"
#include "mc/model/model_variant.hpp"
#include "mc/model/movers.hpp"
#include "mc/base/program.hpp"
#include "mc/base/random.hpp"
#include "mc/run/run_conditions.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/run_tables.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/base/timing.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_local.hpp"

namespace {

const mc::ProgramHelp kHelp{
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

constexpr int kVariations = 1;
constexpr int kDefaultMoves = 100000;
constexpr int kDefaultSampleInterval = 1000;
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
mc::SequenceSize check_run_directory() {
    const mc::ModelVariant& v = mc::chain_model;
    std::string missing;
    const auto note = [&missing](const std::string& what) {
        missing += (missing.empty() ? "" : ", ") + what;
    };
    for (const char* name :
         {mc::chain_sequence_file, v.tetra_table, v.di_table, v.initial_parameters}) {
        const bool model = name == v.tetra_table || name == v.di_table;
        const std::optional<std::string> found =
            model ? mc::find_model_file(name) : std::optional<std::string>(name);
        struct stat st {};
        if (!found) {
            note(std::string("model file ") + name + " (looked in the working directory and " +
                 mc::data_directory().path + "; --data DIR or " + mc::kDataVariable +
                 "=DIR points elsewhere)");
        } else if (lstat(found->c_str(), &st) != 0) {
            note(std::string("input file ") + name);
        } else {
            mc::require_input_file(*found);  // a FIFO, a directory, a file of gigabytes
            if (!readable_file(*found)) note(std::string("input file ") + *found);
        }
    }
    for (const char* d : kOutputDirs)
        if (!directory(d)) note(std::string("output directory ") + d);
    std::string problems = missing.empty() ? "" : "missing " + missing;
    if (const std::string data = structure::structure_data_problem(); !data.empty())
        problems += (problems.empty() ? "" : "; ") + data;
    if (!problems.empty()) throw mc::Error(problems);

    const mc::SequenceSize size = mc::get_seq_len(mc::chain_sequence_file);
    if (size.steps + 1 > structure::kMaxBasePairs)
        throw mc::Error(std::string(mc::chain_sequence_file) + ": " +
                        std::to_string(size.steps + 1) + " bases; the rebuild takes at most " +
                        std::to_string(structure::kMaxBasePairs));
    return size;
}

using mc::elapsed_ms;

/// What the command line asks of the run.
struct RunOptions {
    int moves = kDefaultMoves;
    /// --force was given (the force itself is a condition of the run).
    bool force_given = false;
    /// Moves between two samples of the end-to-end vector.
    std::optional<int> sample_every;
    /// The end-to-end vector is sampled when either is given.
    bool sampled() const { return force_given || sample_every; }
    int interval() const { return sample_every.value_or(kDefaultSampleInterval); }
};

/// The mean extension after the equilibration cut, with its error.
std::string extension_line(const std::vector<double>& z) {
    const int cut = mc::mser_cut(z);
    const mc::SeriesSummary s = mc::summarize_series(z, cut);
    return mc::format_text(
        "Mean extension %.4f +- %.4f A (sd %.4f A, n_eff %.1f; the first %d of %zu samples "
        "left out as equilibration)\n",
        s.mean, s.se, s.sd, s.n_eff, cut, z.size());
}

/// The moves of one variation from the chain in `movers`, whose elastic
/// energy is `total` (kcal/mol), at the conditions `settings`; returns the
/// final elastic energy. Sampled, the moves go in blocks of sample_every
/// under the force, the end-to-end vector after each into `series`;
/// otherwise as the model has always run.
double run_moves(const RunOptions& run, const mc::ModelSettings& settings, int n,
                 const mc::MoverTables& movers, double total, mc::ExtensionSeries* series) {
    if (!run.sampled()) {
        // The test takes the elastic energy / D at T: the Boltzmann factor at D T.
        return mc::sweep_moves(run.moves, 0, n, movers, total, 0.0, mc::kBoltzmannKcal,
                               settings.temperature * settings.elastic_divisor,
                               mc::MoverTest::inside, false, mc::chain_model.metropolis_draw);
    }
    mc::ChainEndTree tree(n);
    tree.build(movers.current);
    series->add(0, tree.end());
    for (int done = 0; done < run.moves;) {
        const int block = std::min(run.interval(), run.moves - done);
        total = mc::sweep_moves_stretched(block, 0, n, movers, total, mc::kBoltzmannKcal,
                                          settings.temperature, settings.elastic_divisor,
                                          settings.force, tree, mc::chain_model.metropolis_draw);
        done += block;
        series->add(done, tree.end());
    }
    return total;
}

void print_time(const char* what, int ms) {
    std::fputs(mc::time_line(what, ms).c_str(), stdout);
}

/// The chain: its steps, their names, stiffness and equilibrium values.
struct Chain {
    explicit Chain(const mc::SequenceSize& size)
        : names(mc::char_aloc2d(size.len_seq, mc::kNameSlot)),
          stif(mc::dbl_aloc3d(size.len_seq, 6, 6)),
          eq(mc::dbl_aloc2d(6, size.len_seq)) {}
    int n = 0;
    mc::CharTable names;
    mc::DoubleTable3 stif;
    mc::DoubleTable eq;
};

// Step model 3: tetranucleotide steps inside, dinucleotide steps at the ends.
void read_model(Chain& chain, const mc::ParameterOrder& order) {
    const mc::ModelVariant& v = mc::chain_model;
    chain.n = mc::readsq_tetra_di(chain.names, mc::chain_sequence_file, v);
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::readss_tetra_di(tetra, di, order, v);
    mc::assign_tetra_di(chain.n, chain.names, tetra, di, chain.stif, chain.eq, v);
}

int run(const RunOptions& options, const mc::ModelSettings& settings, mc::RunRecord& run_record) {
    const int moves = options.moves;
    const mc::SequenceSize size = check_run_directory();
    const mc::ModelVariant& v = mc::chain_model;
    for (const char* f : {mc::chain_sequence_file, v.tetra_table, v.di_table, v.initial_parameters})
        run_record.add_input(f == v.tetra_table || f == v.di_table ? mc::model_file(f) : f);

    // Every output stays under a temporary name until the whole run has
    // succeeded: a run that stops (a bad input, a structure that does not
    // fit the PDB format, a full disk) leaves the earlier outputs as they were.
    mc::OutputStage outputs;

    // Tables, seed and the clock of the whole run.
    mc::HelicalFiles tables(kRunRoot);
    mc::seed_run(run_record, static_cast<unsigned int>(std::time(nullptr)), "time");
    const std::clock_t run_start = std::clock();
    mc::ParameterOrder order{};
    mc::order({"shif", "slid", "rise", "tilt", "roll", "twis"}, order);

    Chain chain(size);
    read_model(chain, order);
    const int n = chain.n;
    mc::DoubleTable start = mc::dbl_aloc2d(6, size.len_seq);
    mc::readini(n, start, mc::chain_model);
    {
        mc::DoubleTable deviations = mc::dbl_aloc2d(6, size.len_seq);
        std::vector<double> energies(static_cast<std::size_t>(size.len_seq));
        mc::energy(n, start, chain.eq, deviations, chain.stif, energies);
        double total = 0.0;
        for (int k = 0; k < n; ++k) total += energies[static_cast<std::size_t>(k)];
        mc::check_starting_energy(total, mc::chain_model.initial_parameters);
    }
    // Every input checked: the run starts with its record.
    run_record.set("model", mc::chain_model_record(settings));
    run_record.write();
    std::optional<mc::ExtensionSeries> series;
    if (options.sampled())
        series.emplace(std::string(kRunRoot) + "/output_tables_helpar/" + mc::kExtensionSeriesName);

    mc::DoubleTable current = mc::dbl_aloc2d(6, size.len_seq), trial = current, dev = current;
    std::vector<double> step_energy(static_cast<std::size_t>(size.len_seq));
    std::array<double, 6> step_size{}, deviation{};
    const mc::MoverTables movers{step_energy, trial,      current,  step_size,
                                 chain.eq,    chain.stif, deviation};
    mc::CharTable lines = mc::char_aloc2d(n + 4, mc::kEntryLength);
    std::array<double, kVariations> variation_energy{};

    for (int r = 0; r < kVariations; ++r) {
        // Every variation starts from the initial parameters.
        const std::clock_t mc_start = std::clock();
        mc::energy(n, start, chain.eq, dev, chain.stif, step_energy);
        double total = 0.0;
        for (int k = 0; k < n; ++k) total += step_energy[static_cast<std::size_t>(k)];
        current = start;

        total = run_moves(options, settings, n, movers, total, series ? &*series : nullptr);
        variation_energy[static_cast<std::size_t>(r)] = total;
        mc::output_str_tetra(lines, n, chain.names, current, r, mc::CoordinatesFile::write);
        const int mc_ms = elapsed_ms(mc_start);
        print_time("Time taken for MC", mc_ms);

        // The all-atom model of the variation.
        const std::clock_t rebuild_start = std::clock();
        structure::clear_terminal();
        structure::VOLK_build(n, chain.names, current, r, lines, kRunRoot);
        const int rebuild_ms = elapsed_ms(rebuild_start);
        print_time("Time taken for reconstruction", rebuild_ms);
        std::fputs(mc::share_line(rebuild_ms, mc_ms).c_str(), stdout);

        tables.write_rows(current, n, order);
    }
    tables.close();
    if (series) series->close();
    outputs.commit();

    // The mean of the variation energies, summed in single precision.
    float sum = 0.0f;
    for (double e : variation_energy) sum += static_cast<float>(e);
    const float mean = sum / kVariations;
    std::printf("Mean energy after %d steps and optimizing %d times: %f \n \n", moves,
                kVariations, static_cast<double>(mean));
    print_time("Time taken for whole algorithm", elapsed_ms(run_start));
    if (series) std::fputs(extension_line(series->extensions()).c_str(), stdout);
    run_record.set_iterations_done(static_cast<long long>(kVariations) * moves);
    run_record.finish(mc::RunStatus::complete);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions run_options;
    mc::Options options;
    options.number("--moves", "<number of moves>",
                   "the moves of the run (default 100000)", run_options.moves, 0,
                   std::numeric_limits<int>::max());
    mc::ConditionChoice conditions;
    conditions.settings.elastic_divisor = 1.0;  // a bare chain samples the tables' own stiffness
    mc::add_condition_options(options, conditions, mc::ConditionScope::chain);
    mc::add_data_option(options);
    std::optional<std::string> generator;
    options.text("--generator", "NAME", mc::kGeneratorOptionHelp, generator);
    options.number("--sample-every", "<moves>",
                   "moves between two samples of the end-to-end vector (default 1000)",
                   run_options.sample_every, 1, std::numeric_limits<int>::max());
    return mc::run_main(kHelp.name, [&] {
        const mc::CommandLine line = mc::read_command_line(argc, argv, kHelp, options);
        if (line.answered) return *line.answered;
        if (!line.positional.empty()) throw mc::Error(kHelp.usage);
        mc::select_generator(mc::resolve_generator(generator));
        mc::RunRecord run_record(kHelp.name, std::string(kRunRoot) + "/" + mc::kRunRecordName, argc,
                                 argv);
        for (const mc::ModelSetting* given : conditions.given)
            if (given->member == &mc::ModelSettings::force) run_options.force_given = true;
        return run_record.guard(
            [&] { return run(run_options, conditions.resolved(), run_record); });
    });
}
