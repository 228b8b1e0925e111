// The thermal start at scale: 500 nucleosomes at the crowded repeat of
// 170 bp, where most clear placements leave the next core no room, grow
// within seconds on several growth seeds; the screening walk changes no
// growth there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "mc/fibre/thermal_start.hpp"
#include "mc/fibre/fibre_model.hpp"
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
            mc::FibreConstants{}, steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, helpars_mc, limits);
        EXPECT_TRUE(outcome.placed) << "seed " << seed << ": given up at unit "
                                    << outcome.failed_unit;
        draws += outcome.draws;
    }
    return draws;
}

// The look-ahead is what spares the growth its dead ends: without it the
// same fibres take more than twice the draws (916 461 against 423 885 over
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

// The screen at scale: 50 nucleosomes at 170 bp, where nearly all of some
// hundred thousand draws per growth overlap, grow the same start with and
// without it.
TEST(ThermalStartAtScale, TheScreenLeavesCrowdedGrowthsAsTheyWere) {
    const testsupport::FlexibleSteps f =
        testsupport::flexible_steps(testsupport::regular_fibre(50, 23, 50));
    const mc::ThermalSteps steps(f.stif_mc, f.itot_mc);
    mc::ThermalStartLimits exact_only;
    exact_only.screen_draws = false;
    for (const unsigned int seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("growth seed " + std::to_string(seed));
        mc::DoubleTable screened = mc::dbl_aloc2d(6, f.itot_mc);
        mc::DoubleTable exact = mc::dbl_aloc2d(6, f.itot_mc);
        std::srand(seed);
        const mc::ThermalStartOutcome a = mc::grow_thermal_start(
            mc::FibreConstants{}, steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, screened);
        std::srand(seed);
        const mc::ThermalStartOutcome b = mc::grow_thermal_start(
            mc::FibreConstants{}, steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, exact, exact_only);
        ASSERT_TRUE(a.placed);
        EXPECT_EQ(a.draws, b.draws);
        EXPECT_EQ(a.step_backs, b.step_backs);
        EXPECT_GT(a.screened, a.draws / 2);
        for (int j = 0; j < 6; ++j) {
            for (int m = 0; m < f.itot_mc; ++m) ASSERT_EQ(screened[j][m], exact[j][m]) << j << " " << m;
        }
    }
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
            mc::FibreConstants{}, steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc, helpars_mc);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(outcome.placed) << "given up at unit " << outcome.failed_unit;
        RecordProperty("seconds_seed_" + std::to_string(seed), std::to_string(seconds));
        RecordProperty("draws_seed_" + std::to_string(seed), std::to_string(outcome.draws));
        // About 6 to 14 s on one core of the development machine shared
        // with other builds (25 to 55 s before the screening walk and the
        // faster normal draws); the bound leaves room for a loaded machine.
        EXPECT_LT(seconds, 30.0);
    }
}

}  // namespace
