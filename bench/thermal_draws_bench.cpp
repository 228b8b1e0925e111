// The cost of a thermal draw of a growth unit and of its parts: raw draws of
// the process-wide generator (rand, xoshiro256**, or a cursor on either),
// standard normal numbers, and the six parameters of each of a linker's 23
// steps (the linker of a 170 bp repeat) from the bundled tetranucleotide
// model.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "mc/base/normal_draws.hpp"
#include "mc/base/random.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/model/thermal_steps.hpp"

namespace {

constexpr int kLinkerSteps = 23;

void BM_RawDrawsRand(benchmark::State& state) {
    std::srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(std::rand());
}
BENCHMARK(BM_RawDrawsRand);

void BM_RawDrawsCursor(benchmark::State& state) {
    std::srand(1);
    mc::GeneratorCursor cursor;
    for (auto _ : state) benchmark::DoNotOptimize(cursor.raw());
}
BENCHMARK(BM_RawDrawsCursor);

void BM_NormalDraws(benchmark::State& state) {
    std::srand(1);
    mc::GeneratorCursor cursor;
    for (auto _ : state) benchmark::DoNotOptimize(mc::draw_normal(cursor));
}
BENCHMARK(BM_NormalDraws);

// The same three with xoshiro256** selected.
void BM_RawDrawsXoshiro(benchmark::State& state) {
    mc::select_generator({mc::GeneratorKind::xoshiro256, "--generator"});
    for (auto _ : state) benchmark::DoNotOptimize(mc::draw_raw());
    mc::select_generator({});
}
BENCHMARK(BM_RawDrawsXoshiro);

void BM_RawDrawsCursorXoshiro(benchmark::State& state) {
    mc::select_generator({mc::GeneratorKind::xoshiro256, "--generator"});
    {
        mc::GeneratorCursor cursor;
        for (auto _ : state) benchmark::DoNotOptimize(cursor.raw());
    }
    mc::select_generator({});
}
BENCHMARK(BM_RawDrawsCursorXoshiro);

void BM_NormalDrawsXoshiro(benchmark::State& state) {
    mc::select_generator({mc::GeneratorKind::xoshiro256, "--generator"});
    {
        mc::GeneratorCursor cursor;
        for (auto _ : state) benchmark::DoNotOptimize(mc::draw_normal(cursor));
    }
    mc::select_generator({});
}
BENCHMARK(BM_NormalDrawsXoshiro);

// 23 steps of the tetranucleotide table, one after the other.
struct Linker {
    Linker() {
        mc::StepTypeTable tetra(mc::kTetraEntries);
        mc::read_step_type_table(tetra, std::string(MC_DATA_DIR) + "/stif_qfm1_k_avg_miniorb.dat");
        for (int m = 0; m < kLinkerSteps; ++m) {
            const int entry = (37 * m + 11) % mc::kTetraEntries;
            for (int i = 0; i < 6; ++i) {
                eq[i][m] = tetra.eq[entry][i];
                for (int j = 0; j < 6; ++j) stif[m][i][j] = tetra.stif[entry][i][j];
            }
        }
    }
    mc::DoubleTable3 stif = mc::dbl_aloc3d(kLinkerSteps, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, kLinkerSteps);
    mc::DoubleTable helpars = mc::dbl_aloc2d(6, kLinkerSteps);
};

// A growth unit's draw: all steps of the linker through one cursor.
void BM_LinkerDraw(benchmark::State& state) {
    Linker linker;
    const mc::ThermalSteps steps(linker.stif, kLinkerSteps);
    std::srand(1);
    for (auto _ : state) {
        steps.draw(0, kLinkerSteps, linker.eq, linker.helpars);
        benchmark::DoNotOptimize(linker.helpars[0][0]);
    }
}
BENCHMARK(BM_LinkerDraw);

// The same, one step at a time (a cursor each).
void BM_LinkerDrawStepByStep(benchmark::State& state) {
    Linker linker;
    const mc::ThermalSteps steps(linker.stif, kLinkerSteps);
    std::srand(1);
    for (auto _ : state) {
        for (int m = 0; m < kLinkerSteps; ++m) steps.draw(m, linker.eq, linker.helpars);
        benchmark::DoNotOptimize(linker.helpars[0][0]);
    }
}
BENCHMARK(BM_LinkerDrawStepByStep);

}  // namespace

BENCHMARK_MAIN();
