// Long runs: over 10^5 iterations the fast engine still gives the run of the
// reference engine (every overlap decision, the moves, the conformation bit
// for bit, energies within 1e-9 at every evaluation), so that rounding drift
// of the cached pairs between full evaluations never reaches a decision.
#include <gtest/gtest.h>

#include <iostream>

#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::EngineRun;
using testsupport::TempDir;

void compare_long_run(const testsupport::FibreCase& fibre, int iterations, unsigned seed) {
    TempDir ref_dir;
    TempDir fast_dir;
    const EngineRun ref = testsupport::run_engine(
        ref_dir.path(), fibre, iterations, mc::kFibresimCycle, mc::make_reference_engine(), seed);
    const EngineRun fast = testsupport::run_engine(
        fast_dir.path(), fibre, iterations, mc::kFibresimCycle, mc::make_fast_engine(), seed);
    testsupport::expect_same_run(ref, fast);
    const double worst = testsupport::max_relative_difference(ref, fast);
    std::cout << "largest relative energy difference over " << fast.calls.size()
              << " engine calls: " << worst << "\n";
    EXPECT_GE(ref.record->accepted_count(), iterations / 4);
}

TEST(FastEngineLongRun, TwoNucleosomesTwoHundredThousandIterations) {
    compare_long_run(testsupport::two_core_case(), 200000, 101);
}

TEST(FastEngineLongRun, ExampleOneHundredThousandIterations) {
    compare_long_run(testsupport::example12_case(), 100000, 103);
}

// Long fibres, where the pairs within reach are found by the trees and the
// pair caches live in blocks that come and go (the reference takes about
// 20 ms per iteration at 50 nucleosomes and 0.35 s at 200).
TEST(FastEngineLongRun, FiftyNucleosomesFiveThousandIterations) {
    compare_long_run(testsupport::repeated_unit_case(50), 5000, 107);
}

TEST(FastEngineLongRun, TwoHundredNucleosomesOneHundredIterations) {
    compare_long_run(testsupport::repeated_unit_case(200), 100, 109);
}

}  // namespace
