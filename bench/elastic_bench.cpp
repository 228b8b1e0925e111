// Moves per second of the elastic-model sweep (Metropolis test inside the
// mover) on a 1000-step chain of the bundled tetranucleotide model.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mc/model/energy.hpp"
#include "mc/model/movers.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"

namespace {

// A chain resting at the minimum of its model: the constructor copies eq into both current and
// trial, which agrees with the zero step energies in e.
struct ElasticChain {
    explicit ElasticChain(int steps) : n(steps) {
        // A fixed pseudo-random sequence of n + 1 bases.
        std::mt19937 gen(12345);
        std::string seq;
        // A chain of n steps joins n + 1 base pairs, hence the inclusive bound. The standard fixes
        // the output of mt19937, so the sequence is the same with every library.
        for (int i = 0; i <= n; ++i) seq += "ACGT"[gen() % 4];
        const auto path = std::filesystem::temp_directory_path() / "elastic_bench_seq.dat";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before readsq_tetra_di opens it.
        std::ofstream(path) << seq << "\n";

        mc::readsq_tetra_di(names, path.string());
        std::filesystem::remove(path);
        mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
        mc::read_step_type_table(tetra, std::string(MC_DATA_DIR) + "/stif_qfm1_k_avg_miniorb.dat");
        mc::read_step_type_table(di, std::string(MC_DATA_DIR) + "/stif_qfm1_di_k_avg_miniorb.dat");
        mc::assign_tetra_di(n, names, tetra, di, stif, eq);
        current = eq;
        trial = eq;
    }

    // Members are initialised in the order of their declaration, so n must stay ahead of the
    // tables sized from it.
    int n;
    mc::CharTable names = mc::char_aloc2d(n + 7, mc::kNameSlot);
    mc::DoubleTable3 stif = mc::dbl_aloc3d(n, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, n);
    mc::DoubleTable current, trial;
    std::vector<double> e = std::vector<double>(static_cast<std::size_t>(n), 0.0);
    std::array<double, 6> step_size{}, dev{};
};

void BM_MonteCarloSweep(benchmark::State& state) {
    ElasticChain c(static_cast<int>(state.range(0)));
    const mc::MoverTables t{c.e, c.trial, c.current, c.step_size, c.eq, c.stif, c.dev};
    // The library may call this function several times while it settles the iteration count; a new
    // chain and this seed give each call the same start.
    std::srand(1);
    double total_ev = 0.0;
    const int moves = 1000;
    for (auto _ : state) {
        // The returned total, divided by kSweepEvFactor, goes back in as the starting energy, so
        // it follows the chain from one sweep to the next. The first sweep passes 0, the energy at
        // equilibrium.
        total_ev = mc::monte_carlo(moves, c.n, t, total_ev / mc::kSweepEvFactor, 0.0,
                                   mc::kBoltzmannKcal, mc::kTemperature, mc::MoverTest::inside);
        benchmark::DoNotOptimize(total_ev);
    }
    state.counters["moves_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * moves,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MonteCarloSweep)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
