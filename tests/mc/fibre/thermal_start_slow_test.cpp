// The thermal start at scale: 500 nucleosomes at the crowded repeat of
// 170 bp, where most clear placements leave the next core no room, grow
// within a bound of time on several growth seeds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "mc/fibre/thermal_start.hpp"
#include "mc/model/thermal_steps.hpp"
#include "tests/support/regular_fibre.hpp"

namespace {

long long draws_over_seeds(const testsupport::FlexibleSteps& f, const mc::ThermalSteps& steps,
                           const mc::ThermalStartLimits& limits, unsigned int seeds) {
    long long draws = 0;
    for (unsigned int seed = 1; seed <= seeds; ++seed) {
        mc::DoubleTable helpars_mc = mc::dbl_aloc2d(6, f.itot_mc);
        std::srand(seed);
        const mc::ThermalStartOutcome outcome = mc::grow_thermal_start(
            steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, helpars_mc, limits);
        EXPECT_TRUE(outcome.placed) << "seed " << seed << ": given up at unit "
                                    << outcome.failed_unit;
        draws += outcome.draws;
    }
    return draws;
}

// The look-ahead is what spares the growth its dead ends: without it the
// same fibres take several times the draws (551 093 against 151 398 over
// these ten seeds when this was written).
TEST(ThermalStartAtScale, TheLookAheadSparesMostDrawsAtARepeatOf170) {
    const testsupport::FlexibleSteps f =
        testsupport::flexible_steps(testsupport::regular_fibre(12, 23, 1223));
    const mc::ThermalSteps steps(f.stif_mc, f.itot_mc);
    mc::ThermalStartLimits without;
    without.lookahead_samples = 0;
    const long long with_draws = draws_over_seeds(f, steps, {}, 10);
    const long long without_draws = draws_over_seeds(f, steps, without, 10);
    RecordProperty("draws_with", std::to_string(with_draws));
    RecordProperty("draws_without", std::to_string(without_draws));
    EXPECT_LT(2 * with_draws, without_draws);
}

TEST(ThermalStartAtScale, FiveHundredNucleosomesAtARepeatOf170GrowWithinBound) {
    const testsupport::FlexibleSteps f =
        testsupport::flexible_steps(testsupport::regular_fibre(500, 23, 170));
    const mc::ThermalSteps steps(f.stif_mc, f.itot_mc);
    for (const unsigned int seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("growth seed " + std::to_string(seed));
        mc::DoubleTable helpars_mc = mc::dbl_aloc2d(6, f.itot_mc);
        std::srand(seed);
        const auto start = std::chrono::steady_clock::now();
        const mc::ThermalStartOutcome outcome = mc::grow_thermal_start(
            steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, helpars_mc);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(outcome.placed) << "given up at unit " << outcome.failed_unit;
        RecordProperty("seconds_seed_" + std::to_string(seed), std::to_string(seconds));
        RecordProperty("draws_seed_" + std::to_string(seed), std::to_string(outcome.draws));
        // About 30 to 50 s on one core of the development machine (80 to 100 s
        // before the look-ahead); the bound leaves room for a loaded machine.
        EXPECT_LT(seconds, 150.0);
    }
}

}  // namespace
