/*
 * Checks what is placed along a chain of base-pair steps (phosphates, nucleosome centres, core and
 * linker runs) against closed forms, and the starting points of free particles against a replay of
 * the random draws. Where a chain is needed, regular() makes a 6 by n table of step parameters,
 * some tests disturb it, and Chain turns it into the positions and orientations that the placing
 * routines read. Row k of those tables is the base pair after step k, so the chain's start has no
 * row there. Core i begins at step p_i + 147 i and spans 146 steps, which gives most of the row
 * numbers below.
 */
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/fibre_model.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "mc/chain/chain.hpp"
#include "mc/base/errors.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/base/random.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;

// A chain of n steps with its bodies' scratch tables.
struct Chain {
    explicit Chain(const mc::DoubleTable& helpars)
        : n(helpars.cols()),
          pos(mc::dbl_aloc2d(n, 3)),
          orient(mc::dbl_aloc3d(n, 3, 3)),
          mid(mc::dbl_aloc3d(n, 3, 3)),
          step(mc::dbl_aloc3d(n, 3, 3)),
          bp_pos0(mc::dbl_aloc2d(n + 1, 6)),
          ph_mid(mc::dbl_aloc2d(n + 1, 6)),
          ph(mc::dbl_aloc2d(2 * n + 2, 6)) {
        build(helpars);
    }
    // Recomputes every row from the given table, so one Chain can serve several variants of the
    // same length. It leaves ph_mid and ph as they were; call phosphates() again if those are
    // needed.
    void build(const mc::DoubleTable& helpars) {
        mc::build_chain(n, 3, helpars, pos, orient, mid, step);
        // Shifted by one row: row 0 is not written here and stands for the chain's start at the
        // origin. Step j then runs from row j to row j + 1, and step 0 with rise 3.4 has its
        // mid-point at 1.7.
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < 3; ++i) bp_pos0[k + 1][i] = pos[k][i];
    }
    // Takes the number of base pairs, n + 1, not of steps. Each step gives two phosphates, in rows
    // 2j and 2j + 1.
    void phosphates() { mc::ph_pos(n + 1, ph_mid, bp_pos0, orient, mc::FibreConstants{}.phosphate_radius, ph); }
    // Must stay declared before the tables: members are initialised in declaration order, and the
    // table sizes in the constructor read n.
    int n;
    mc::DoubleTable pos;
    mc::DoubleTable3 orient, mid, step;
    mc::DoubleTable bp_pos0, ph_mid, ph;
};

// Sets only row 2 (rise) and row 5 (twist, in degrees), so the axis stays straight along z and
// positions have a closed form.
mc::DoubleTable regular(int n, double rise, double twist) {
    mc::DoubleTable h = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) {
        h[2][k] = rise;
        h[5][k] = twist;
    }
    return h;
}

TEST(Phosphates, AngleConstantsAreTheSinglePrecisionAngles) {
    // Compared exactly below, so the order of multiplying and dividing matters: another order may
    // round to a different last bit.
    const double a1 = mc::kPiSingle * 249 / 180;
    const double a2 = mc::kPiSingle * 111 / 180;
    EXPECT_EQ(mc::kPhosphateCos1, std::cos(a1));
    EXPECT_EQ(mc::kPhosphateSin1, std::sin(a1));
    EXPECT_EQ(mc::kPhosphateCos2, std::cos(a2));
    EXPECT_EQ(mc::kPhosphateSin2, std::sin(a2));
}

// Identity orientations: c = x and g = -y, so the phosphates of step j lie
// at its mid-point plus r (cos a, -sin a, 0).
TEST(Phosphates, StraightChain) {
    Chain chain(regular(8, 3.4, 0));
    chain.phosphates();
    const double r = mc::FibreConstants{}.phosphate_radius;
    for (int j = 0; j < 8; ++j) {
        // Halfway between the step's ends: step 2 runs from 6.8 to 10.2, so z is 8.5.
        const double z = 3.4 * j + 1.7;
        const double expected[2][3] = {{r * mc::kPhosphateCos1, -r * mc::kPhosphateSin1, z},
                                       {r * mc::kPhosphateCos2, -r * mc::kPhosphateSin2, z}};
        EXPECT_TRUE(close_to(z, chain.ph_mid[j][2], {1e-13, 0}));
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(close_to(expected[s][i], chain.ph[2 * j + s][i], {1e-13, 0}))
                    << "step " << j << " phosphate " << s;
    }
    // Literal cosine and sine of 249 degrees, so that an error in the constants cannot cancel out
    // as it would in the loop above. The sine is negative, hence the positive y.
    EXPECT_TRUE(close_to(10.25 * -0.35836783664289285, chain.ph[0][0], {1e-15, 0}));
    EXPECT_TRUE(close_to(10.25 * 0.9335804698363676, chain.ph[0][1], {1e-15, 0}));
}

// On a regular helix the phosphates share its screw symmetry: the phosphates
// of step j + 1 are those of step j turned by the twist about the axis and
// raised by the rise, turning the same way as the base pairs.
TEST(Phosphates, PhosphatesFollowTheHelix) {
    const double twist = 36, rise = 3.38;
    Chain chain(regular(12, rise, twist));
    chain.phosphates();
    // Has to use the same single-precision pi as the chain. The exact pi would shift 36 degrees by
    // about 1.7e-8 rad, or 1.8e-7 at radius 10.25, far above the tolerance.
    const double t = twist * mc::kPiSingle / 180;
    // Rows q and q + 2 are the same phosphate of neighbouring steps; the last pair compared is 21
    // and 23.
    for (int q = 0; q + 2 < 24; ++q) {
        const double* a = chain.ph[q];
        const double* b = chain.ph[q + 2];
        EXPECT_TRUE(close_to(std::cos(t) * a[0] - std::sin(t) * a[1], b[0], {1e-12, 0})) << q;
        EXPECT_TRUE(close_to(std::sin(t) * a[0] + std::cos(t) * a[1], b[1], {1e-12, 0})) << q;
        EXPECT_TRUE(close_to(a[2] + rise, b[2], {1e-12, 0})) << q;
    }
}

TEST(Phosphates, PartialPlacementLeavesEarlierRowsAndStartsAtZeroAsFull) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-5, 5);
    mc::DoubleTable h = regular(30, 3.4, 34);
    // Random bends in angle rows 3 and 4 make the steps differ, so a result taken from the wrong
    // step would show.
    for (int k = 0; k < 30; ++k)
        for (int p = 3; p < 5; ++p) h[p][k] = u(rng);
    Chain full(h), partial(h);
    full.phosphates();
    partial.ph.fill_zero();
    // Row 19 is the last one before step 10, whose phosphates start at row 20; the marker shows
    // that it is not written.
    partial.ph[19][0] = 42;
    mc::partial_ph_pos(31, partial.ph_mid, partial.bp_pos0, partial.orient, 10.25, partial.ph, 10);
    EXPECT_EQ(partial.ph[19][0], 42);
    for (int q = 20; q < 60; ++q)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(full.ph[q][i], partial.ph[q][i]);
    mc::partial_ph_pos(31, partial.ph_mid, partial.bp_pos0, partial.orient, 10.25, partial.ph, 0);
    for (int q = 0; q < 60; ++q)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(full.ph[q][i], partial.ph[q][i]);
    // 32 base pairs are one more than the 31 rows of bp_pos0 and ph_mid.
    EXPECT_THROW(mc::partial_ph_pos(32, partial.ph_mid, partial.bp_pos0, partial.orient, 10.25,
                                    partial.ph, 0),
                 mc::Error);
}

// ---------------------------------------------------------------------------
// Nucleosome centres.

TEST(NucleosomeCentres, CentreIsTheOffsetInTheFrameOfTheFirstBasePair) {
    const std::vector<int> nucl_pos{3, 5};
    const int len_all = 3 + 2 * 147 + 4;
    Chain chain(regular(len_all, 3.4, 36));
    mc::DoubleTable centre = mc::dbl_aloc2d(2, 3);
    mc::nucl_positions(centre, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos);
    for (int i = 0; i < 2; ++i) {
        // Gives 3 for the first core and 5 + 147 = 152 for the second. The frame is in row b - 1,
        // which has been turned b times by 36 degrees and raised to 3.4 b.
        const int b = nucl_pos[i] + 147 * i;  // the core's first base pair
        const double t = 36.0 * b * mc::kPiSingle / 180;
        const auto& o = mc::FibreConstants{}.nucl_offset;
        EXPECT_TRUE(close_to(std::cos(t) * o[0] - std::sin(t) * o[1], centre[i][0], {1e-10, 0}));
        EXPECT_TRUE(close_to(std::sin(t) * o[0] + std::cos(t) * o[1], centre[i][1], {1e-10, 0}));
        EXPECT_TRUE(close_to(3.4 * b + o[2], centre[i][2], {1e-10, 0}));
    }
}

// Moving any step from a core's first step on leaves its centre in place,
// bit for bit; moving the step before it (the entry junction) moves it.
TEST(NucleosomeCentres, CentreDependsOnlyOnTheFirstBasePairOfItsCore) {
    const std::vector<int> nucl_pos{12, 30};
    const int len_all = 60 + 2 + 2 * 146;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1, 1);
    mc::DoubleTable h = regular(len_all, 3.4, 34);
    for (int k = 0; k < len_all; ++k)
        for (int p = 0; p < 6; ++p) h[p][k] += 2 * u(rng);
    Chain chain(h);
    mc::DoubleTable centre = mc::dbl_aloc2d(2, 3), moved = centre;
    mc::nucl_positions(centre, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos);

    for (int i = 0; i < 2; ++i) {
        // Steps 12 and 30 + 147 = 177. The centre is read from the row before, 11 or 176, which no
        // step from here on can reach.
        const int first = mc::core_first_step(nucl_pos, i);
        mc::DoubleTable later = h;
        for (int k = first; k < len_all; ++k)
            for (int p = 0; p < 6; ++p) later[p][k] += u(rng);
        chain.build(later);
        mc::nucl_positions(moved, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos);
        // Exact equality holds although the whole chain was rebuilt, because the rows up to first
        // - 1 come from unchanged parameters.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(centre[i][c], moved[i][c]) << "core " << i;

        mc::DoubleTable earlier = h;
        // Three degrees on the entry step turn the frame in which the offset is laid out, so the
        // centre swings.
        earlier[4][first - 1] += 3;
        chain.build(earlier);
        mc::nucl_positions(moved, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos);
        EXPECT_GT(std::fabs(centre[i][0] - moved[i][0]) + std::fabs(centre[i][1] - moved[i][1]),
                  0.1);
    }
}

// A rebuild from row k moves the cores whose first base pair (row p_i + 147 i
// - 1) it rebuilds; placing from that core on leaves the others as they are.
TEST(NucleosomeCentres, FirstMovedCoreAndPlacingFromIt) {
    const std::vector<int> nucl_pos{3, 5, 40};
    const struct {
        int k;
        // The first base pairs lie in rows 2, 151 and 333. A rebuild that starts on such a row
        // still moves its core, one row later does not; 3, the number of cores, means that none
        // moves.
        int first;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {151, 1}, {152, 2}, {333, 2}, {334, 3}, {400, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(mc::first_moved_core(nucl_pos, c.k), c.first) << "k " << c.k;
    }
    const int len_all = 40 + 3 * 147 + 4;
    Chain chain(regular(len_all, 3.4, 36));
    mc::DoubleTable all = mc::dbl_aloc2d(3, 3), later = mc::dbl_aloc2d(3, 3);
    mc::nucl_positions(all, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos);
    // A marker in the first core's row, which placing from core 1 must leave alone.
    for (int c = 0; c < 3; ++c) later[0][c] = -7;
    mc::nucl_positions(later, chain.orient, chain.pos, mc::FibreConstants{}.nucl_offset, nucl_pos, 1);
    EXPECT_EQ(later[0][0], -7);
    for (int i = 1; i < 3; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(later[i][c], all[i][c]);
}

// ---------------------------------------------------------------------------
// Runs, charges and the core/linker split.

TEST(CoreRuns, BoundariesOfFlexibleAndCoreRuns) {
    struct Case {
        std::vector<int> nucl_pos;
        int len_all;
        std::vector<int> bound;
    };
    // Each core adds its start and its end, 146 further on: position 40 as second core gives 187
    // and 333. Positions 10 and 11 still leave a flexible run of two steps, 156 to 158.
    const Case cases[] = {
        {{10}, 177, {0, 10, 156, 177}},
        {{10, 40}, 354, {0, 10, 156, 187, 333, 354}},
        {{10, 11}, 324, {0, 10, 156, 158, 304, 324}},
    };
    for (const Case& c : cases) {
        // Filled with -1, which is no valid boundary, so an entry left unwritten fails the
        // comparison.
        std::vector<int> bound(c.bound.size(), -1);
        mc::index_nucl_dna(bound, c.nucl_pos, c.len_all);
        EXPECT_EQ(bound, c.bound);
    }
    // One core needs four boundaries, so three entries must be refused.
    std::vector<int> small(3);
    EXPECT_THROW(mc::index_nucl_dna(small, cases[0].nucl_pos, 177), mc::Error);
}

TEST(CoreRuns, PhosphateChargesByRun) {
    const std::vector<int> bounds{0, 20, 312, 354};  // one core at 10, len_all 177, doubled
    std::vector<double> charge(354, 0.0);
    mc::charges_ph(charge, bounds, -1.0, -0.25);
    // Runs are half-open: phosphate 20 already has the core charge, and 312 is back to the linker
    // charge.
    for (int q = 0; q < 354; ++q)
        EXPECT_EQ(charge[q], q >= 20 && q < 312 ? -0.25 : -1.0) << "phosphate " << q;
    // Shorter than the last boundary, 354.
    std::vector<double> short_table(300);
    EXPECT_THROW(mc::charges_ph(short_table, bounds, -1, -1), mc::Error);
}

TEST(CoreRuns, SplitIntoCoreAndLinkerLists) {
    const std::vector<int> nucl_pos{4, 9};
    const int len_all = 20 + 2 + 2 * 146;
    mc::DoubleTable pos = mc::dbl_aloc2d(len_all, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(len_all, 3, 3);
    // Tags each row with its own number in one position and one orientation entry, so every output
    // row tells which row it came from.
    for (int r = 0; r < len_all; ++r) {
        pos[r][1] = r;
        orient[r][2][1] = r;
    }
    const int linker_rows = len_all - 292;
    mc::DoubleTable linker_pos = mc::dbl_aloc2d(linker_rows, 3), core_pos = mc::dbl_aloc2d(292, 3);
    mc::DoubleTable3 linker_orient = mc::dbl_aloc3d(linker_rows, 3, 3),
                     core_orient = mc::dbl_aloc3d(292, 3, 3);
    mc::sep_nucl_dna(linker_pos, linker_orient, core_pos, core_orient, orient, pos, nucl_pos,
                     len_all);

    // The expected linker rows in chain order: 0 to 3, 150 to 155 and 302 to 313, which makes 4 +
    // 6 + 12 = 22.
    std::vector<int> linker;
    for (int r = 0; r < len_all; ++r) {
        const bool core0 = r >= 4 && r < 150, core1 = r >= 9 + 147 && r < 9 + 147 + 146;
        if (!core0 && !core1) linker.push_back(r);
    }
    ASSERT_EQ(static_cast<int>(linker.size()), linker_rows);
    // Both cores share one packed list, the second starting at entry 146. Positions are checked on
    // the first core and orientations on the second.
    for (int c = 0; c < 146; ++c) {
        EXPECT_EQ(core_pos[c][1], 4 + c);
        EXPECT_EQ(core_orient[146 + c][2][1], 156 + c);
    }
    for (int l = 0; l < linker_rows; ++l) {
        EXPECT_EQ(linker_pos[l][1], linker[l]);
        EXPECT_EQ(linker_orient[l][2][1], linker[l]);
    }
}

TEST(FreeParticles, UniformInACubeDrawnXYZParticleByParticle) {
    mc::seed_generator(1234);
    const std::array<double, 3> centre{10, -20, 30};
    mc::DoubleTable fl = mc::dbl_aloc2d(5, 6);
    mc::initial_fl_pos(5, centre, fl, 600);
    // Seeding again restarts the shared generator, so the loop draws the same numbers in the same
    // order as the call did.
    mc::seed_generator(1234);
    for (int q = 0; q < 5; ++q)
        for (int c = 0; c < 3; ++c) {
            // A draw of 0.25 puts x at -0.25 * 600 + 10 = -140. The comparison is exact, so one
            // draw too many or in another order shows at once.
            const double expected = (mc::draw_uniform() - 0.5) * 600 + centre[c];
            EXPECT_EQ(fl[q][c], expected);
            EXPECT_LE(std::fabs(fl[q][c] - centre[c]), 300);
        }
    // No particles, no draws.
    mc::seed_generator(1234);
    mc::initial_fl_pos(0, centre, fl, 600);
    // Had the call drawn anything, this would not be the first number after the seed.
    const int first = mc::draw_raw();
    mc::seed_generator(1234);
    EXPECT_EQ(mc::draw_raw(), first);
}

}  // namespace
