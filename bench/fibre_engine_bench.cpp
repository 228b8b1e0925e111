// Monte Carlo iterations per second of the fibre cycle with the reference and
// the fast engine, side by side, for fibres of 2 to 1000 nucleosomes spaced
// as the bundled example (cores at linker positions 20 + 27 i):
//   2 and 12 cores: the example's linker (its first 68 bases for 2 cores);
//   50 to 1000 cores: a fixed random 27-base linker unit repeated between the
//   cores (a fully random linker of that length clashes in the starting fibre).
// Each benchmark iteration runs the whole cycle (two pre-start moves, then
// incremental moves) from the equilibrium fibre, without snapshots; the
// counter mc_it_per_s is the number of Monte Carlo iterations per second,
// us_per_it its inverse, peak_mib the peak resident memory of the process so
// far (run one size per process for the peak of that size, e.g.
// --benchmark_filter='BM_FastEngine/500/'), full_evals the full evaluations
// per cycle (the two pre-start moves' and the refreshes of the fast engine).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/engine/reference_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"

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

// Positions and linker of a fibre of `cores` nucleosomes.
std::pair<std::string, std::string> fibre_inputs(int cores) {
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

// A run directory with the model data and the inputs, and a fibre set up in
// it at the equilibrium of the model.
struct BenchFibre {
    explicit BenchFibre(int cores) {
        dir = fs::temp_directory_path() /
              ("fibre_engine_bench_" + std::to_string(getpid()) + "_" + std::to_string(cores));
        fs::create_directories(dir);
        for (const char* f : {"stif_qfm1_k_avg_miniorb.dat", "stif_qfm1_di_k_avg_miniorb.dat",
                              "conf_nucl_merge_plex_curves.dat", "seq_nucl_1kx5.dat"}) {
            fs::copy_file(fs::path(MC_DATA_DIR) / f, dir / f, fs::copy_options::overwrite_existing);
        }
        const auto [positions, linker] = fibre_inputs(cores);
        std::ofstream(dir / "pos.dat") << positions;
        std::ofstream(dir / "seq.dat") << linker;

        const fs::path previous = fs::current_path();
        fs::current_path(dir);
        const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
        std::vector<int> pos = mc::read_positions(inputs);
        model = std::make_unique<mc::FibreModel>(mc::read_fibre_model(
            inputs, mc::measure_fibre(inputs, pos), false));
        start = std::make_unique<mc::StartingParameters>(mc::starting_parameters(*model, model->eq_mc));
        fs::current_path(previous);
    }
    ~BenchFibre() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    std::unique_ptr<mc::FibreModel> model;
    std::unique_ptr<mc::StartingParameters> start;
    // One conformation per engine's upkeep.
    std::unique_ptr<mc::Conformation> conformations[2];

    mc::Conformation& conformation(mc::RowUpkeep upkeep) {
        auto& c = conformations[upkeep == mc::RowUpkeep::every_row ? 0 : 1];
        if (!c) c = std::make_unique<mc::Conformation>(*model, upkeep, *start);
        return *c;
    }
};

BenchFibre& fibre(int cores) {
    static std::map<int, std::unique_ptr<BenchFibre>> fibres;
    auto& f = fibres[cores];
    if (!f) f = std::make_unique<BenchFibre>(cores);
    return *f;
}

// state.range(0): cores; state.range(1): Monte Carlo iterations per run;
// `fast`: which engine.
void run_cycle_bench(benchmark::State& state, bool fast) {
    BenchFibre& f = fibre(static_cast<int>(state.range(0)));
    const int iterations = static_cast<int>(state.range(1));
    std::srand(1);
    std::unique_ptr<mc::FibreEngine> engine =
        fast ? mc::make_fast_engine() : mc::make_reference_engine();
    mc::Conformation& conformation = f.conformation(engine->upkeep());
    int accepted = 0;
    for (auto _ : state) {
        conformation.set_parameters(f.start->parameters, f.start->step_energy);
        mc::CycleRecord record(iterations, 1);
        mc::run_cycle(*f.model, conformation, *engine, kQuietCycle, f.dir.string(), record);
        accepted += record.accepted_count();
    }
    state.counters["mc_it_per_s"] = benchmark::Counter(
        static_cast<double>(iterations), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["us_per_it"] = benchmark::Counter(
        static_cast<double>(iterations) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["len_all"] = f.model->topology.fibre_steps();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (fast) {
        // Work of the pair kernels per Monte Carlo iteration.
        const mc::FastEngineStats stats = mc::fast_engine_stats(*engine);
        const double its = static_cast<double>(iterations) * state.iterations();
        state.counters["pairs_per_it"] = static_cast<double>(stats.pairs) / its;
        state.counters["groups_per_it"] = static_cast<double>(stats.groups) / its;
        state.counters["skipped_per_it"] = static_cast<double>(stats.groups_skipped) / its;
        state.counters["full_evals"] =
            static_cast<double>(stats.full_evaluations) / static_cast<double>(state.iterations());
    }
    state.counters["acceptance"] =
        static_cast<double>(accepted) / (static_cast<double>(iterations) * state.iterations());
}

void BM_ReferenceEngine(benchmark::State& state) {
    run_cycle_bench(state, false);
}
void BM_FastEngine(benchmark::State& state) {
    run_cycle_bench(state, true);
}

// Interleaved, so that both engines of a fibre run in the same conditions.
BENCHMARK(BM_ReferenceEngine)->Args({2, 4000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FastEngine)->Args({2, 4000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReferenceEngine)->Args({12, 500})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FastEngine)->Args({12, 4000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReferenceEngine)->Args({50, 40})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FastEngine)->Args({50, 2000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReferenceEngine)->Args({200, 6})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FastEngine)->Args({200, 2000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The reference engine's dense tables need about 5.5 GiB at 500 nucleosomes:
// only the fast engine from here on.
BENCHMARK(BM_FastEngine)->Args({500, 1000})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FastEngine)->Args({1000, 500})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
