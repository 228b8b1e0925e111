// Chain build costs for a 2000-step fibre: the full build, the incremental
// rebuild from a changed step (reported per rebuilt step), the walk of the
// rebuild alone in each of its builds (per step, in nanoseconds and in clock
// cycles), the phosphates, and the fibre assembly of one cycle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "mc/fibre/bodies.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/chain/rebuild.hpp"
#include "mc/chain/rebuild_walk.hpp"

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
        mc::build_chain(kSteps, 3, helpars, pos, orient, mid, step);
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
        mc::build_chain(kSteps, 3, f.helpars, f.pos, f.orient, f.mid, f.step);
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
        mc::rebuild_from_step(kSteps, k, 3, f.helpars, f.pos, f.orient, f.mid, f.step);
        benchmark::DoNotOptimize(f.pos.data());
    }
    state.SetItemsProcessed(state.iterations() * (kSteps - k));
}
BENCHMARK(BM_IncrementalRebuild)->Arg(0)->Arg(1000)->Arg(kSteps - 1);

// The processor's clock in GHz, from a chain of dependent integer additions
// (one cycle each); 0 where that cannot be timed so.
double clock_ghz() {
#if defined(__x86_64__)
    static const double ghz = [] {
        constexpr long kRounds = 50'000'000;
        long x = 0;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < kRounds; ++i) {
            asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
        }
        const std::chrono::duration<double, std::nano> elapsed =
            std::chrono::steady_clock::now() - start;
        return 4.0 * kRounds / elapsed.count();
    }();
    return ghz;
#else
    return 0.0;
#endif
}

// The walk alone along steps 1 .. 1999 from base pair 1, in build
// range(0) of walk_builds() (0 baseline, 1 AVX2, 2 AVX-512), writing the base
// pairs of frame stride range(1) (7: those of the fibre cycle's cores and
// linkers; 0: every one). Counters: ns and cycles per step.
void BM_CachedWalk(benchmark::State& state) {
    const auto builds = mc::walk_builds();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= builds.size()) {
        state.SkipWithError("this processor does not run that build of the walk");
        return;
    }
    const mc::CachedWalk walk = builds[index].walk;
    const int stride = static_cast<int>(state.range(1));
    Fixture f;
    const int first = 1;
    const mc::WalkRun run{kSteps - first,
                          first,
                          stride,
                          f.helpars[0] + first,
                          f.helpars[1] + first,
                          f.helpars[2] + first,
                          mc::frame_data(f.mid, first),
                          mc::frame_data(f.step, first),
                          f.pos[first],
                          f.pos.cols(),
                          mc::frame_data(f.orient, first)};
    const mc::WalkState start = mc::walk_state(mc::frame_data(f.orient, 0), f.pos[0]);
    clock_ghz();  // timed before the walks
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        mc::WalkState walked = start;
        walk(run, walked);
        benchmark::DoNotOptimize(walked);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - begin;
    state.SetLabel(builds[index].name);
    const double steps = static_cast<double>(state.iterations()) * (kSteps - first);
    state.SetItemsProcessed(static_cast<std::int64_t>(steps));
    const double ns_per_step = elapsed.count() / steps;
    state.counters["ns_per_step"] = ns_per_step;
    if (clock_ghz() > 0.0) state.counters["cycles_per_step"] = ns_per_step * clock_ghz();
}
BENCHMARK(BM_CachedWalk)->ArgsProduct({{0, 1, 2}, {7, 0}});

void BM_Phosphates(benchmark::State& state) {
    Fixture f;
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        mc::partial_ph_pos(kSteps + 1, f.ph_mid, f.bp_pos0, f.orient, mc::FibreConstants{}.phosphate_radius, f.ph,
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
