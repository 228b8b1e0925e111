// The thermal start: a fibre grown from thermal draws of its flexible steps
// that the overlap test of the fibre programs finds clear.
#include "mc/fibre/thermal_start.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "mc/base/errors.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/model/thermal_steps.hpp"
#include "tests/support/regular_fibre.hpp"
#include "tests/support/stiffness_inverse.hpp"
#include "tests/support/whitened_moments.hpp"

namespace {

using testsupport::FlexibleSteps;
using testsupport::regular_fibre;

// The overlap test of the fibre programs on the fibre of these flexible
// parameters, built in full from base pair 0.
bool overlaps(const FlexibleSteps& f, const mc::DoubleTable& helpars_mc) {
    const int l = f.len_all;
    const int n = static_cast<int>(f.nucl_pos.size());
    const int beads = static_cast<int>(l / 7.0);
    mc::DoubleTable all = mc::dbl_aloc2d(6, l);
    mc::CharTable names_mc = mc::char_aloc2d(f.itot_mc, mc::kNameSlot);
    mc::CharTable names_nucl = mc::char_aloc2d(mc::kCoreBasePairs, mc::kNameSlot);
    mc::CharTable names_all = mc::char_aloc2d(l, mc::kNameSlot);
    mc::cmb_link_nucl(helpars_mc, f.helpars_nucl, all, names_mc, names_nucl, names_all, f.nucl_pos,
                      l, 0);
    mc::DoubleTable pos = mc::dbl_aloc2d(l, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(l, 3, 3), mid = orient, step = orient;
    mc::build_chain(l, mc::kChainOrder, all, pos, orient, mid, step);
    mc::DoubleTable centre = mc::dbl_aloc2d(n, 3);
    mc::nucl_positions(centre, orient, pos, mc::FibreConstants{}.nucl_offset, f.nucl_pos);
    mc::DoubleTable bp_pos0 = mc::dbl_aloc2d(l + 1, 3), fl_pos = mc::dbl_aloc2d(0, 3);
    mc::DoubleTable d_nucl = mc::dbl_aloc2d(n, n), d_nucl_bead = mc::dbl_aloc2d(n, beads);
    mc::DoubleTable d_nucl_fl = mc::dbl_aloc2d(n, 0), d_bead = mc::dbl_aloc2d(beads, beads);
    mc::DoubleTable d_bp_fl = mc::dbl_aloc2d(l + 1, 0);
    mc::nucl_dist(l + 1, n, 0, mc::FibreConstants{}.bead_stride, bp_pos0, mc::FibreConstants{}.bead_window, centre, f.nucl_pos,
                  pos, d_nucl, d_nucl_bead, d_nucl_fl, fl_pos);
    return mc::check_olap(l + 1, 0, mc::FibreConstants{}.bead_stride, bp_pos0, pos, mc::FibreConstants{}.overlap, d_bead,
                          d_bp_fl, fl_pos, n, d_nucl, d_nucl_bead, d_nucl_fl, beads);
}

struct Grown {
    mc::ThermalStartOutcome outcome;
    mc::DoubleTable helpars_mc;
};

Grown grow(const FlexibleSteps& f, unsigned int seed, const mc::ThermalStartLimits& limits = {}) {
    const mc::ThermalSteps steps(f.stif_mc, f.itot_mc);
    Grown g{{}, mc::dbl_aloc2d(6, f.itot_mc)};
    std::srand(seed);
    g.outcome = mc::grow_thermal_start(mc::FibreConstants{}, steps, f.eq_mc, f.helpars_nucl, f.nucl_pos, f.itot_mc,
                                       g.helpars_mc, limits);
    return g;
}

TEST(ThermalStart, TheSameSeedGrowsTheSameStart) {
    const FlexibleSteps f = testsupport::flexible_steps(regular_fibre(12, 47, 47));
    const Grown a = grow(f, 21), b = grow(f, 21), c = grow(f, 22);
    ASSERT_TRUE(a.outcome.placed);
    EXPECT_EQ(a.outcome.draws, b.outcome.draws);
    bool differs = false;
    for (int j = 0; j < 6; ++j) {
        for (int m = 0; m < f.itot_mc; ++m) {
            EXPECT_EQ(a.helpars_mc[j][m], b.helpars_mc[j][m]);
            differs = differs || a.helpars_mc[j][m] != c.helpars_mc[j][m];
        }
    }
    EXPECT_TRUE(differs);
    EXPECT_FALSE(overlaps(f, a.helpars_mc));
    // The equilibrium of this fibre overlaps: the growth is what clears it.
    EXPECT_TRUE(overlaps(f, f.eq_mc));
}

// Nucleosome repeat lengths 165 .. 215 bp (linkers of 18 .. 68 bp) on random
// linkers: every system grows a start that the overlap test finds clear,
// the crowded 170 bp repeat included.
TEST(ThermalStart, EveryRepeatLengthGrowsAClearStart) {
    for (const int count : {12, 50}) {
        for (int spacing = 18; spacing <= 68; spacing += 5) {
            const FlexibleSteps f =
                testsupport::flexible_steps(regular_fibre(count, spacing, 100 * count + spacing));
            const Grown g = grow(f, 1000 + spacing);
            ASSERT_TRUE(g.outcome.placed)
                << count << " nucleosomes, spacing " << spacing << ": given up at unit "
                << g.outcome.failed_unit;
            EXPECT_FALSE(overlaps(f, g.helpars_mc)) << count << " x " << spacing;
        }
    }
}

// The screening walk only spares the exact walk of draws that overlap: with
// and without it, every growth makes the same draws, the same step-backs and
// the same start, bit for bit, while it decides most draws alone.
TEST(ThermalStart, TheScreenLeavesEveryGrowthAsItWas) {
    long long draws = 0, screened = 0;
    for (const int spacing : {18, 23, 28, 43}) {
        const FlexibleSteps f = testsupport::flexible_steps(regular_fibre(8, spacing, spacing));
        for (unsigned int seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("spacing " + std::to_string(spacing) + ", seed " + std::to_string(seed));
            mc::ThermalStartLimits exact_only;
            exact_only.screen_draws = false;
            const Grown a = grow(f, seed), b = grow(f, seed, exact_only);
            ASSERT_TRUE(a.outcome.placed);
            EXPECT_EQ(a.outcome.draws, b.outcome.draws);
            EXPECT_EQ(a.outcome.step_backs, b.outcome.step_backs);
            EXPECT_EQ(b.outcome.screened, 0);
            for (int j = 0; j < 6; ++j) {
                for (int m = 0; m < f.itot_mc; ++m) {
                    ASSERT_EQ(a.helpars_mc[j][m], b.helpars_mc[j][m]) << j << " " << m;
                }
            }
            draws += a.outcome.draws;
            screened += a.outcome.screened;
        }
        // Nearly every overlapping draw of the crowded repeats is screened.
    }
    // Nearly every overlapping draw is screened (the crowded 170 bp repeat
    // makes most of them).
    EXPECT_GT(screened, draws / 2);
}

// Far step-backs at every step back take many grown units away at once;
// the fibre left is still the one grown so far, and the start is clear.
TEST(ThermalStart, FarStepBacksLeaveTheFibreTheyStepBackTo) {
    const FlexibleSteps f = testsupport::flexible_steps(regular_fibre(12, 23, 1223));
    mc::ThermalStartLimits far;
    far.far_every = 3;
    far.far_depth = 4;
    for (unsigned int seed = 1; seed <= 3; ++seed) {
        const Grown g = grow(f, seed, far);
        ASSERT_TRUE(g.outcome.placed) << seed << ": given up at " << g.outcome.failed_unit;
        EXPECT_FALSE(overlaps(f, g.helpars_mc)) << seed;
        EXPECT_GT(g.outcome.step_backs, 0) << seed;
    }
    far.far_depth = -1;
    EXPECT_THROW(grow(f, 1, far), mc::Error);
}

TEST(ThermalStart, LinkerStepsHaveTheModelsMeanAndCovarianceOverManySeeds) {
    // Two nucleosomes on long linkers: every flexible step, junctions
    // included, whitened with kT S^-1 of its own stiffness.
    const FlexibleSteps f = testsupport::flexible_steps(regular_fibre(2, 68, 5));
    testsupport::WhitenedMoments pooled;
    long long draws = 0;
    const int seeds = 300;
    for (unsigned int seed = 1; seed <= seeds; ++seed) {
        const Grown g = grow(f, seed);
        ASSERT_TRUE(g.outcome.placed);
        draws += g.outcome.draws;
        for (int m = 0; m < f.itot_mc; ++m) {
            const testsupport::Matrix6 inverse = testsupport::inverse_of_upper(f.stif_mc[m]);
            testsupport::Matrix6 c{};
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) c[i][j] = mc::kThermalEnergy * inverse[i][j];
            }
            double d[6];
            for (int j = 0; j < 6; ++j) d[j] = g.helpars_mc[j][m] - f.eq_mc[j][m];
            pooled.add(c, d);
        }
    }
    // About half the draws overlap (mostly the linkers at the entry and exit
    // of a core); the parameters of the draws kept still follow the model.
    RecordProperty("draws_per_unit", std::to_string(double(draws) / (seeds * 3)));
    std::string where;
    EXPECT_LT(pooled.worst_error(&where), 4.5) << where << " over " << pooled.count();
}

TEST(ThermalStart, ASpacingTooShortForTheCoreFailsNamingTheUnit) {
    // Adjacent cores, joined by their two junction steps alone, cannot be
    // placed.
    testsupport::RegularFibre fibre = regular_fibre(3, 30, 9);
    fibre.nucl_pos = {30, 31, 32};
    const FlexibleSteps f = testsupport::flexible_steps(fibre);
    const mc::ThermalStartLimits limits{20, 5};
    const Grown g = grow(f, 1, limits);
    EXPECT_FALSE(g.outcome.placed);
    EXPECT_EQ(g.outcome.failed_unit, 1);
    EXPECT_EQ(mc::describe_growth_unit(f.nucl_pos, 1),
              "nucleosome 1 (linker position 31) with the linker before it");
    EXPECT_EQ(mc::describe_growth_unit(f.nucl_pos, 3), "the linker after the last nucleosome");
    // The effort stays within its limits.
    EXPECT_LE(g.outcome.draws, 4LL * limits.tries_per_unit * (limits.draws_per_try + 1));
}

TEST(ThermalStart, FiveHundredNucleosomesGrowInSeconds) {
    const FlexibleSteps f = testsupport::flexible_steps(regular_fibre(500, 38, 500));
    const auto start = std::chrono::steady_clock::now();
    const Grown g = grow(f, 500);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(g.outcome.placed) << "given up at unit " << g.outcome.failed_unit;
    RecordProperty("seconds", std::to_string(seconds));
    RecordProperty("draws", std::to_string(g.outcome.draws));
    EXPECT_LT(seconds, 30.0);
}

}  // namespace
