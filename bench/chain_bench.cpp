// Chain build costs for a 2000-step fibre: the full build, the incremental
// rebuild from a changed step (reported per rebuilt step), the phosphates,
// and the fibre assembly of one cycle.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/chain/rebuild.hpp"

namespace {

constexpr int kSteps = 2000;

struct Fixture {
    Fixture()
        : helpars(mc::dbl_aloc2d(6, kSteps)),
          pos(mc::dbl_aloc2d(kSteps, 3)),
          orient(mc::dbl_aloc3d(kSteps, 3, 3)),
          mid(mc::dbl_aloc3d(kSteps, 3, 3)),
          step(mc::dbl_aloc3d(kSteps, 3, 3)),
          bp_pos0(mc::dbl_aloc2d(kSteps + 1, 6)),
          ph_mid(mc::dbl_aloc2d(kSteps + 1, 6)),
          ph(mc::dbl_aloc2d(2 * kSteps + 2, 6)) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-1, 1);
        const double centre[6] = {0, 0, 3.35, 0, 2, 34};
        const double spread[6] = {1, 1, 0.3, 5, 5, 5};
        for (int k = 0; k < kSteps; ++k)
            for (int p = 0; p < 6; ++p) helpars[p][k] = centre[p] + spread[p] * u(rng);
        mc::cart_rec_old(kSteps, 3, helpars, pos, orient, mid, step);
        for (int k = 0; k < kSteps; ++k)
            for (int i = 0; i < 3; ++i) bp_pos0[k + 1][i] = pos[k][i];
    }
    mc::DoubleTable helpars, pos;
    mc::DoubleTable3 orient, mid, step;
    mc::DoubleTable bp_pos0, ph_mid, ph;
};

void BM_FullBuild(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        mc::cart_rec_old(kSteps, 3, f.helpars, f.pos, f.orient, f.mid, f.step);
        benchmark::DoNotOptimize(f.pos.data());
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_FullBuild);

// Rebuild from step k: per iteration kSteps - k steps, one with trigonometry.
void BM_IncrementalRebuild(benchmark::State& state) {
    Fixture f;
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        mc::end_to_end_dist_fast(kSteps, k, 3, f.helpars, f.pos, f.orient, f.mid, f.step);
        benchmark::DoNotOptimize(f.pos.data());
    }
    state.SetItemsProcessed(state.iterations() * (kSteps - k));
}
BENCHMARK(BM_IncrementalRebuild)->Arg(0)->Arg(1000)->Arg(kSteps - 1);

void BM_Phosphates(benchmark::State& state) {
    Fixture f;
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        mc::partial_ph_pos(kSteps + 1, f.ph_mid, f.bp_pos0, f.orient, mc::kPhosphateRadius, f.ph,
                           k);
        benchmark::DoNotOptimize(f.ph.data());
    }
    state.SetItemsProcessed(state.iterations() * (kSteps - k));
}
BENCHMARK(BM_Phosphates)->Arg(0)->Arg(1000);

// One cycle's assembly of a fibre of 2000 steps: 8 cores in linker DNA.
void BM_FibreAssembly(benchmark::State& state) {
    const std::vector<int> nucl_pos{100, 200, 300, 400, 500, 600, 700, 800};
    const int no_nucl = static_cast<int>(nucl_pos.size());
    const int len_all = kSteps;
    const int itot = len_all - mc::kCoreSteps * no_nucl;
    mc::DoubleTable helpars_mc = mc::dbl_aloc2d(6, itot), nucl = mc::dbl_aloc2d(6, mc::kCoreSteps),
                    all = mc::dbl_aloc2d(6, len_all);
    mc::CharTable names_mc = mc::char_aloc2d(itot, mc::kNameSlot),
                  names_nucl = mc::char_aloc2d(mc::kCoreBasePairs, mc::kNameSlot),
                  names_all = mc::char_aloc2d(len_all, mc::kNameSlot);
    int m = 0;
    for (auto _ : state) {
        m = (m + 37) % itot;
        benchmark::DoNotOptimize(mc::cmb_link_nucl(helpars_mc, nucl, all, names_mc, names_nucl,
                                                   names_all, nucl_pos, len_all, m));
    }
    state.SetItemsProcessed(state.iterations() * len_all);
}
BENCHMARK(BM_FibreAssembly);

}  // namespace

BENCHMARK_MAIN();
