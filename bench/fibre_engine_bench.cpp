// Monte Carlo iterations per second of the fibre cycle with the reference and
// the fast engine, side by side, on two kinds of fibre:
//  - the bench fibre, 2 to 1000 nucleosomes spaced as the bundled example
//    (cores at linker positions 20 + 27 i) at the equilibrium of the model:
//    2 and 12 cores: the example's linker (its first 68 bases for 2 cores);
//    50 to 1000 cores: a fixed random 27-base linker unit repeated between
//    the cores (a fully random linker of that length clashes in the
//    equilibrium fibre);
//  - the relaxed fibre (BM_RelaxedFastEngine), 12 to 1000 nucleosomes at a
//    repeat of 177 bp (cores at 20 + 30 i) on a random linker, grown as a
//    thermal start (fibreprep --thermal-start) and relaxed by a fixed number
//    of fast-engine iterations: the conformations a run spends its time in
//    (denser than the equilibrium fibre, with more pairs within reach).
// Each size runs four benchmark iterations (seeds 1 to 4), after a cycle
// that sizes the engine's tables. Each benchmark iteration runs a cycle of
// a fifth of the iterations and then the whole cycle (two pre-start moves,
// then incremental moves) from the starting fibre and one seed, so that the
// whole cycle begins with the short one's iterations, without snapshots. The benchmark's time and the
// counter us_per_it are those of the iterations in between, the whole
// cycle's less the short one's: the cost of an iteration without the set-up
// of a cycle (its full evaluations, a tenth of a short cycle at 1000
// nucleosomes); us_per_cycle_it is that of the whole cycle, mc_it_per_s the
// inverse of us_per_it, peak_mib the peak resident memory of the process so
// far (run one size per process for the peak of that size, e.g.
// --benchmark_filter='BM_FastEngine/500/'), full_evals the full evaluations
// per benchmark iteration (the pre-start moves' and the last iteration's of
// both cycles, and the refreshes of the fast engine). MC_BENCH_FIBRES names
// a directory where the relaxed starts are kept once made (their growth and
// relaxation take minutes at 1000 nucleosomes; the kept starts are named by
// the fibre and the relaxation, not by the code that grew them: empty the
// directory when the growth or the model changes); without it they are made
// in every run. MC_BENCH_KERNELS chooses the build of the pair kernels
// ("baseline", "avx2" or "avx512"; by default the fastest the processor runs).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "mc/base/errors.hpp"
#include "mc/base/random.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/fibre/thermal_start.hpp"
#include "mc/model/thermal_steps.hpp"
#include "mc/run/fibre_cycle.hpp"

namespace {

namespace fs = std::filesystem;

// The cycle of fibresim without progress lines and snapshots.
constexpr mc::CycleProfile kQuietCycle{true, false, false, false};

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Positions and linker of a bench fibre of `cores` nucleosomes.
std::pair<std::string, std::string> bench_inputs(int cores) {
    const fs::path example = fs::path(MC_DATA_DIR).parent_path() / "examples/fibre12";
    std::string positions;
    for (int i = 0; i < cores; ++i) positions += std::to_string(20 + 27 * i) + " ";
    std::string linker = read_text(example / "linker.dat");
    linker = linker.substr(0, linker.find_first_not_of("ACGT"));
    if (cores == 2) linker = linker.substr(0, 20 + 27 + 21);
    if (cores > 12) {
        std::mt19937 rng(27);
        std::string unit;
        for (int i = 0; i < 27; ++i) unit += "ACGT"[rng() % 4];
        linker = linker.substr(0, 20);
        for (int i = 1; i < cores; ++i) linker += unit;
        linker += unit.substr(0, 21);
    }
    return {positions + "\n", linker + "\n"};
}

// The relaxed fibres: a regular array at a repeat of 177 bp (20 linker base
// pairs before the first core, 30 between cores, 21 after the last, as
// workflow/scripts/systems.py lays out an array) on a linker drawn from a
// fixed seed, its thermal start grown from a seed of its own and relaxed by
// the fast engine from another. The time per iteration on a relaxed fibre
// varies by a third and more with its conformation, which changes over
// some ten thousand iterations; so a relaxed fibre is measured from four
// starts taken kRelaxedSpacing iterations apart after kRelaxIterations,
// each benchmark iteration from the next.
constexpr int kRelaxedRepeat = 177;
constexpr int kRelaxedFlank = 20;
constexpr unsigned kRelaxedLinkerSeed = 177;
constexpr unsigned kGrowthSeed = 1;
constexpr unsigned kRelaxSeed = 2;
constexpr int kRelaxIterations = 15000;
constexpr int kRelaxedSpacing = 15000;
constexpr int kRelaxedStarts = 4;

std::pair<std::string, std::string> relaxed_inputs(int cores) {
    const int spacing = kRelaxedRepeat - mc::kCoreBasePairs;
    std::string positions;
    for (int i = 0; i < cores; ++i) positions += std::to_string(kRelaxedFlank + spacing * i) + " ";
    std::mt19937 rng(kRelaxedLinkerSeed);
    std::string linker;
    const int length = 2 * kRelaxedFlank + (cores - 1) * spacing + 1;
    for (int i = 0; i < length; ++i) linker += "ACGT"[rng() % 4];
    return {positions + "\n", linker + "\n"};
}

enum class Start { equilibrium, relaxed };

// The relaxed starts of a fibre of `cores` nucleosomes kept in the
// directory MC_BENCH_FIBRES (if set), as the raw bits of their parameters
// after a line that names what made them; empty when there are none.
fs::path kept_starts_path(int cores) {
    const char* dir = std::getenv("MC_BENCH_FIBRES");
    if (dir == nullptr) return {};
    return fs::path(dir) / ("relaxed_" + std::to_string(cores) + ".bin");
}
std::string starts_label(int cores, int itot) {
    return "relaxed fibre: " + std::to_string(cores) + " cores, repeat " +
           std::to_string(kRelaxedRepeat) + ", linker seed " + std::to_string(kRelaxedLinkerSeed) +
           ", growth seed " + std::to_string(kGrowthSeed) + ", relaxation seed " +
           std::to_string(kRelaxSeed) + ", " + std::to_string(kRelaxIterations) + " + " +
           std::to_string(kRelaxedStarts) + " x " + std::to_string(kRelaxedSpacing) +
           " iterations, " + std::to_string(itot) + " flexible steps\n";
}
std::vector<mc::DoubleTable> read_kept_starts(int cores, const mc::DoubleTable& like) {
    const fs::path path = kept_starts_path(cores);
    std::vector<mc::DoubleTable> starts;
    if (path.empty()) return starts;
    std::ifstream in(path, std::ios::binary);
    std::string label;
    if (!std::getline(in, label) || label + "\n" != starts_label(cores, like.cols())) return starts;
    for (int n = 0; n < kRelaxedStarts; ++n) {
        mc::DoubleTable t = like;
        const std::span<double> flat = t.flat();
        if (!in.read(reinterpret_cast<char*>(flat.data()),
                     static_cast<std::streamsize>(flat.size_bytes()))) {
            return {};
        }
        starts.push_back(std::move(t));
    }
    return starts;
}
void keep_starts(int cores, const std::vector<mc::DoubleTable>& starts) {
    const fs::path path = kept_starts_path(cores);
    if (path.empty()) return;
    const fs::path temporary = path.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        out << starts_label(cores, starts.front().cols());
        for (const mc::DoubleTable& t : starts) {
            out.write(reinterpret_cast<const char*>(t.flat().data()),
                      static_cast<std::streamsize>(t.flat().size_bytes()));
        }
        if (!out) return;
    }
    fs::rename(temporary, path);
}

// A run directory with the model data and the inputs, and the model of a
// fibre read in it with its starts: the equilibrium of the model, or the
// relaxed starts.
struct BenchFibre {
    BenchFibre(int cores, Start kind) {
        dir = fs::temp_directory_path() /
              ("fibre_engine_bench_" + std::to_string(getpid()) + "_" + std::to_string(cores));
        fs::create_directories(dir);
        for (const char* f : {"stif_qfm1_k_avg_miniorb.dat", "stif_qfm1_di_k_avg_miniorb.dat",
                              "conf_nucl_merge_plex_curves.dat", "seq_nucl_1kx5.dat"}) {
            fs::copy_file(fs::path(MC_DATA_DIR) / f, dir / f, fs::copy_options::overwrite_existing);
        }
        const auto [positions, linker] =
            kind == Start::relaxed ? relaxed_inputs(cores) : bench_inputs(cores);
        std::ofstream(dir / "pos.dat") << positions;
        std::ofstream(dir / "seq.dat") << linker;

        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
        std::vector<int> pos = mc::read_positions(inputs);
        model = std::make_unique<mc::FibreModel>(
            mc::read_fibre_model(inputs, mc::measure_fibre(inputs, pos), false));
        fs::current_path(previous);
        if (kind == Start::relaxed) {
            for (const mc::DoubleTable& p : read_kept_starts(cores, model->eq_mc)) {
                starts.push_back(mc::starting_parameters(*model, p));
            }
            if (starts.empty()) {
                grow_and_relax(cores);
                std::vector<mc::DoubleTable> kept;
                for (const mc::StartingParameters& p : starts) kept.push_back(p.parameters);
                keep_starts(cores, kept);
            }
        } else {
            starts.push_back(mc::starting_parameters(*model, model->eq_mc));
        }
    }
    ~BenchFibre() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The thermal start (as fibreprep --thermal-start grows it) relaxed by
    // the fast engine, and the starts taken from the relaxation.
    void grow_and_relax(int cores) {
        const mc::Topology& t = model->topology;
        const mc::ThermalSteps steps(model->stif_mc, t.flexible_steps(),
                                     model->boltzmann_kcal * model->settings.temperature *
                                         model->settings.elastic_divisor);
        mc::DoubleTable grown = model->eq_mc;
        mc::seed_selected_generator(kGrowthSeed);
        if (!mc::grow_thermal_start(*model, steps, model->eq_mc, model->helpars_nucl,
                                    t.positions(), t.flexible_steps(), grown)
                 .placed) {
            throw mc::Error("no thermal start for " + std::to_string(cores) + " nucleosomes");
        }
        const std::unique_ptr<mc::FibreEngine> engine = mc::make_fast_engine();
        mc::Conformation c(*model, engine->upkeep(), mc::starting_parameters(*model, grown));
        mc::seed_selected_generator(kRelaxSeed);
        for (int n = 0; n < kRelaxedStarts; ++n) {
            mc::CycleRecord record(n == 0 ? kRelaxIterations : kRelaxedSpacing, 1);
            mc::run_cycle(*model, c, *engine, kQuietCycle, dir.string(), record);
            starts.push_back(mc::starting_parameters(*model, c.parameters()));
        }
    }

    // The conformation of an engine's upkeep.
    mc::Conformation& conformation(mc::RowUpkeep upkeep) {
        auto& c = conformations[upkeep == mc::RowUpkeep::every_row ? 0 : 1];
        if (!c) c = std::make_unique<mc::Conformation>(*model, upkeep, starts.front());
        return *c;
    }

    fs::path dir;
    std::unique_ptr<mc::FibreModel> model;
    std::vector<mc::StartingParameters> starts;
    std::unique_ptr<mc::Conformation> conformations[2];
};

BenchFibre& fibre(int cores, Start kind) {
    static std::map<std::pair<int, Start>, std::unique_ptr<BenchFibre>> fibres;
    auto& f = fibres[{cores, kind}];
    if (!f) f = std::make_unique<BenchFibre>(cores, kind);
    return *f;
}

// The fast engine with the kernel build that MC_BENCH_KERNELS names
// ("baseline", "avx2", "avx512"; the best the processor runs otherwise).
mc::FastEngineOptions fast_options() {
    using Kernels = mc::FastEngineOptions::Kernels;
    const char* v = std::getenv("MC_BENCH_KERNELS");
    const std::string name = v == nullptr ? "" : v;
    mc::FastEngineOptions options;
    options.kernels = name == "baseline" ? Kernels::baseline
                      : name == "avx2"   ? Kernels::avx2
                      : name == "avx512" ? Kernels::avx512
                                         : Kernels::best;
    return options;
}

// One cycle of `iterations` from `start`; its wall time in seconds.
double timed_cycle(BenchFibre& f, const mc::StartingParameters& start, mc::FibreEngine& engine,
                   int iterations, int& accepted) {
    mc::Conformation& conformation = f.conformation(engine.upkeep());
    conformation.set_parameters(start.parameters, start.step_energy);
    mc::CycleRecord record(iterations, 1);
    const auto begin = std::chrono::steady_clock::now();
    mc::run_cycle(*f.model, conformation, engine, kQuietCycle, f.dir.string(), record);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    accepted += record.accepted_count();
    return took.count();
}

// The short and the whole cycles under names of their own, so that a
// profile (valgrind --tool=callgrind) gives the instructions of the
// iterations in between as the difference of the two.
[[gnu::noipa]] double short_cycle(BenchFibre& f, const mc::StartingParameters& start,
                                  mc::FibreEngine& engine, int iterations, int& accepted) {
    return timed_cycle(f, start, engine, iterations, accepted);
}
[[gnu::noipa]] double whole_cycle(BenchFibre& f, const mc::StartingParameters& start,
                                  mc::FibreEngine& engine, int iterations, int& accepted) {
    return timed_cycle(f, start, engine, iterations, accepted);
}

// state.range(0): cores; state.range(1): Monte Carlo iterations per run;
// `fast`: which engine; `kind`: which fibre. The benchmark's time is that of
// the iterations after the first fifth (a cycle of a fifth of the iterations
// timed before each whole one).
void run_cycle_bench(benchmark::State& state, bool fast, Start kind) {
    BenchFibre& f = fibre(static_cast<int>(state.range(0)), kind);
    const int iterations = static_cast<int>(state.range(1));
    const int short_iterations = iterations / 5;
    std::unique_ptr<mc::FibreEngine> engine =
        fast ? mc::make_fast_engine(fast_options()) : mc::make_reference_engine();
    int accepted = 0;
    double whole = 0.0;
    double counted_time = 0.0;
    std::size_t next = 0;
    unsigned seed = 0;
    // A cycle first that sizes the engine's tables (its first full
    // evaluation grows them), so that neither timed cycle pays for that.
    mc::seed_selected_generator(seed);
    int warm_up_accepted = 0;
    timed_cycle(f, f.starts[0], *engine, std::max(short_iterations, 2), warm_up_accepted);
    for (auto _ : state) {
        // Both cycles from one start and one seed: the whole cycle begins
        // with the short one's iterations, pre-start moves included.
        const mc::StartingParameters& start = f.starts[next];
        next = (next + 1) % f.starts.size();
        ++seed;
        mc::seed_selected_generator(seed);
        const double before =
            short_iterations > 0 ? short_cycle(f, start, *engine, short_iterations, accepted) : 0.0;
        mc::seed_selected_generator(seed);
        const double took = whole_cycle(f, start, *engine, iterations, accepted);
        whole += took;
        counted_time += took - before;
        state.SetIterationTime(took - before);
    }
    const double runs = static_cast<double>(state.iterations());
    const double counted = (iterations - short_iterations) * runs;
    state.counters["mc_it_per_s"] = counted / counted_time;
    state.counters["us_per_it"] = 1e6 * counted_time / counted;
    state.counters["us_per_cycle_it"] = 1e6 * whole / (iterations * runs);
    state.counters["len_all"] = f.model->topology.fibre_steps();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    const double its = static_cast<double>(iterations + short_iterations) * runs;
    if (fast) {
        // Work of the pair kernels per Monte Carlo iteration.
        const mc::FastEngineStats stats = mc::fast_engine_stats(*engine);
        state.counters["pairs_per_it"] = static_cast<double>(stats.pairs) / its;
        state.counters["groups_per_it"] = static_cast<double>(stats.groups) / its;
        state.counters["skipped_per_it"] = static_cast<double>(stats.groups_skipped) / its;
        state.counters["full_evals"] = static_cast<double>(stats.full_evaluations) / runs;
    }
    state.counters["acceptance"] = static_cast<double>(accepted) / its;
}

void BM_ReferenceEngine(benchmark::State& state) {
    run_cycle_bench(state, false, Start::equilibrium);
}
void BM_FastEngine(benchmark::State& state) {
    run_cycle_bench(state, true, Start::equilibrium);
}
void BM_RelaxedFastEngine(benchmark::State& state) {
    run_cycle_bench(state, true, Start::relaxed);
}
void BM_RelaxedReferenceEngine(benchmark::State& state) {
    run_cycle_bench(state, false, Start::relaxed);
}

// Four benchmark iterations, from the seeds 1 to 4 (the relaxed fibres
// each from the next of their starts): the same runs in every build, timed
// by the cycles.
void four_runs(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Iterations(kRelaxedStarts)->UseManualTime();
}

// Interleaved, so that both engines of a fibre run in the same conditions.
BENCHMARK(BM_ReferenceEngine)->Args({2, 4000})->Apply(four_runs);
BENCHMARK(BM_FastEngine)->Args({2, 4000})->Apply(four_runs);
BENCHMARK(BM_ReferenceEngine)->Args({12, 500})->Apply(four_runs);
BENCHMARK(BM_FastEngine)->Args({12, 4000})->Apply(four_runs);
BENCHMARK(BM_ReferenceEngine)->Args({50, 40})->Apply(four_runs);
BENCHMARK(BM_FastEngine)->Args({50, 2000})->Apply(four_runs);
BENCHMARK(BM_ReferenceEngine)->Args({200, 6})->Apply(four_runs);
BENCHMARK(BM_FastEngine)->Args({200, 2000})->Apply(four_runs);
// The reference engine's dense tables need about 5.5 GiB at 500 nucleosomes:
// only the fast engine from here on.
BENCHMARK(BM_FastEngine)->Args({500, 1000})->Apply(four_runs);
BENCHMARK(BM_FastEngine)->Args({1000, 500})->Apply(four_runs);

// Relaxed fibres, each benchmark iteration from the next of their starts
// (the reference at 12 and 50 nucleosomes only).
BENCHMARK(BM_RelaxedReferenceEngine)->Args({12, 500})->Apply(four_runs);
BENCHMARK(BM_RelaxedFastEngine)->Args({12, 5000})->Apply(four_runs);
BENCHMARK(BM_RelaxedReferenceEngine)->Args({50, 40})->Apply(four_runs);
BENCHMARK(BM_RelaxedFastEngine)->Args({50, 2500})->Apply(four_runs);
BENCHMARK(BM_RelaxedFastEngine)->Args({200, 2500})->Apply(four_runs);
BENCHMARK(BM_RelaxedFastEngine)->Args({500, 1250})->Apply(four_runs);
BENCHMARK(BM_RelaxedFastEngine)->Args({1000, 1000})->Apply(four_runs);

}  // namespace

BENCHMARK_MAIN();
