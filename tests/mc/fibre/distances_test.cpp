#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "mc/base/random.hpp"

namespace {

// A straight chain along x with 10 angstrom between base pairs, and the
// tables the fibre programs allocate for it, sized from len_all.
struct Chain {
    explicit Chain(int len_all, std::vector<int> positions = {}, int particles = 0)
        : L(len_all),
          n_bp(len_all + 1),
          red_bp_all(static_cast<int>(len_all / 7.0)),
          red_ph(static_cast<int>(2 * len_all / 14.0)),
          n_fl(particles),
          nucl_pos(std::move(positions)),
          no_nucl(static_cast<int>(nucl_pos.size())) {
        for (int k = 1; k < n_bp; ++k) place(k, 10.0 * k, 0.0, 0.0);
        for (int i = 0; i < no_nucl; ++i) {
            // Far from the chain unless a test moves them.
            nucl_centre[i][0] = 200.0 * i;
            nucl_centre[i][1] = 1000.0;
        }
    }
    // Base pair k >= 1 is row k - 1 of bp_pos.
    void place(int k, double x, double y, double z) {
        bp_pos[k - 1][0] = x;
        bp_pos[k - 1][1] = y;
        bp_pos[k - 1][2] = z;
    }
    int nucl_dist(double margin = 10.0) {
        return mc::nucl_dist(n_bp, no_nucl, n_fl, 7, bp_pos0, margin, nucl_centre, nucl_pos, bp_pos,
                             d_nucl, d_nucl_bead, d_nucl_fl, fl_pos);
    }
    bool check_olap() {
        return mc::check_olap(n_bp, n_fl, 7, bp_pos0, bp_pos, mc::FibreConstants{}.overlap, d_bead,
                              d_bp_fl, fl_pos, no_nucl, d_nucl, d_nucl_bead, d_nucl_fl, red_bp_all);
    }
    void dist_ph_MIN(double margin = 20.0) {
        mc::dist_ph_MIN(n_bp, n_fl, 14, ph_xyz, d_ph, margin, d_ph_fl, fl_pos, no_nucl, nucl_pos,
                        d_nucl_ph, nucl_centre, ph_partner, nucl_ph_partner, red_ph);
    }

    int L, n_bp, red_bp_all, red_ph, n_fl;
    std::vector<int> nucl_pos;
    int no_nucl;
    mc::DoubleTable bp_pos = mc::dbl_aloc2d(L, 3);
    mc::DoubleTable bp_pos0 = mc::dbl_aloc2d(L + 1, 6);
    mc::DoubleTable fl_pos = mc::dbl_aloc2d(n_fl, 6);
    mc::DoubleTable nucl_centre = mc::dbl_aloc2d(no_nucl, 3);
    mc::DoubleTable d_bead = mc::dbl_aloc2d(red_bp_all, red_bp_all);
    mc::DoubleTable d_bp_fl = mc::dbl_aloc2d(L + 1, n_fl);
    mc::DoubleTable d_nucl = mc::dbl_aloc2d(no_nucl, no_nucl);
    mc::DoubleTable d_nucl_bead = mc::dbl_aloc2d(no_nucl, red_bp_all);
    mc::DoubleTable d_nucl_fl = mc::dbl_aloc2d(no_nucl, n_fl);
    mc::DoubleTable ph_xyz = mc::dbl_aloc2d(2 * L + 2, 6);
    mc::DoubleTable d_ph = mc::dbl_aloc2d(2 * red_ph, 2 * red_ph);
    mc::DoubleTable d_ph_fl = mc::dbl_aloc2d(red_ph, n_fl);
    mc::DoubleTable d_nucl_ph = mc::dbl_aloc2d(no_nucl, 2 * red_ph);
    mc::IntTable ph_partner = mc::int_aloc2d(red_ph, red_ph);
    mc::IntTable nucl_ph_partner = mc::int_aloc2d(no_nucl, 2 * red_ph);
};

TEST(Distances, ReducedCountsOfAShortFibre) {
    Chain chain(177);
    EXPECT_EQ(chain.red_bp_all, 25);
    EXPECT_EQ(chain.red_ph, 25);
    EXPECT_EQ(chain.nucl_dist(), 25);
}

TEST(Distances, BeadTableHoldsBasePairDistancesAboveTheDiagonal) {
    Chain chain(177);
    chain.place(14, 3.0, 4.0, 0.0);
    EXPECT_TRUE(chain.check_olap());
    // bp_pos0 repeats the conformation behind the origin.
    EXPECT_EQ(chain.bp_pos0[0][0], 0.0);
    EXPECT_EQ(chain.bp_pos0[14][1], 4.0);
    EXPECT_DOUBLE_EQ(chain.d_bead[0][2], 5.0);
    EXPECT_DOUBLE_EQ(chain.d_bead[1][24], 1680.0 - 70.0);
    EXPECT_EQ(chain.d_bead[2][0], 0.0);
}

struct OverlapCase {
    const char* name;
    std::vector<int> cores;
    std::function<void(Chain&)> arrange;
    bool overlap;
};

// Chain of 400 steps; cores sit far from the chain unless a case moves them.
const OverlapCase kOverlapCases[] = {
    {"straight chain", {}, [](Chain&) {}, false},
    {"beads two apart at 19.9", {}, [](Chain& c) { c.place(14, 19.9, 0, 0); }, true},
    {"beads two apart at exactly 20", {}, [](Chain& c) { c.place(14, 20.0, 0, 0); }, false},
    {"beads two apart at 0.05 count as unset",
     {},
     [](Chain& c) { c.place(14, 0.05, 0, 0); },
     false},
    {"neighbouring beads 1 apart", {}, [](Chain& c) { c.place(7, 1.0, 0, 0); }, false},
    {"cores far from everything", {10, 100}, [](Chain&) {}, false},
    {"centres 54.9 apart",
     {10, 100},
     [](Chain& c) { c.nucl_centre[1][0] = 54.9, c.nucl_centre[1][1] = 1000.0; },
     true},
    {"centres 55 apart",
     {10, 100},
     [](Chain& c) { c.nucl_centre[1][0] = 55.0, c.nucl_centre[1][1] = 1000.0; },
     false},
    {"centres 0.05 apart count as unset",
     {10, 100},
     [](Chain& c) { c.nucl_centre[1][0] = 0.05, c.nucl_centre[1][1] = 1000.0; },
     false},
    {"centre 37.4 from a bead outside its window",
     {10, 100},
     [](Chain& c) { c.nucl_centre[0][0] = 1680.0, c.nucl_centre[0][1] = 37.4; },
     true},
    {"centre 37.5 from a bead outside its window",
     {10, 100},
     [](Chain& c) { c.nucl_centre[0][0] = 1680.0, c.nucl_centre[0][1] = 37.5; },
     false},
    {"centre close to a bead of its own window",
     {10, 100},
     [](Chain& c) { c.nucl_centre[0][0] = 1610.0, c.nucl_centre[0][1] = 5.0; },
     false},
};

class Overlap : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(Overlap, FollowsTheContactRules) {
    const OverlapCase& c = GetParam();
    Chain chain(400, c.cores);
    c.arrange(chain);
    chain.nucl_dist();
    EXPECT_EQ(chain.check_olap(), c.overlap) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Overlap, ::testing::ValuesIn(kOverlapCases));

TEST(Distances, OneCoreExclusionWindowLeavesOnlyTheLastBead) {
    // p_0 = 10 gives c_0 = 9 and the window -1 .. 166 for a margin of 10.
    Chain chain(177, {10});
    chain.nucl_centre[0][0] = 5.0;
    chain.nucl_centre[0][1] = 12.0;
    ASSERT_EQ(chain.nucl_dist(10.0), 25);
    const double centre[3] = {5.0, 12.0, 0.0};
    EXPECT_DOUBLE_EQ(chain.d_nucl_bead[0][0], mc::dist(centre, chain.bp_pos0[168]));
    for (int j = 1; j < chain.red_bp_all; ++j) EXPECT_EQ(chain.d_nucl_bead[0][j], 0.0);
}

TEST(Distances, FreeParticlePairsWithTheBeadsBasePair) {
    // A particle 5 angstrom beside base pair 14 (bead 2) overlaps; beside
    // base pair 3, which carries no bead, it does not.
    for (const auto& [bp, overlap] : {std::pair{14, true}, std::pair{3, false}}) {
        Chain chain(177, {}, 1);
        chain.fl_pos[0][0] = 10.0 * bp;
        chain.fl_pos[0][1] = 5.0;
        EXPECT_EQ(chain.check_olap(), overlap) << "base pair " << bp;
        EXPECT_DOUBLE_EQ(chain.d_bp_fl[bp][0], 5.0);
    }
}

// Phosphates of a chain of L steps: phosphate m at (m, 0, 0) x 100.
void spread_phosphates(Chain& chain) {
    for (int m = 0; m < 2 * chain.L; ++m) chain.ph_xyz[m][0] = 100.0 * m;
}

TEST(Distances, NearestPhosphatePartnerAndTie) {
    Chain chain(28);
    ASSERT_EQ(chain.red_ph, 4);
    spread_phosphates(chain);
    // Bead 1's phosphates 14 and 15 at equal distance from phosphate 0.
    chain.ph_xyz[15][0] = -1400.0;
    chain.dist_ph_MIN();
    EXPECT_DOUBLE_EQ(chain.d_ph[0][1], 1400.0);
    EXPECT_EQ(chain.ph_partner[0][1], 15);
    // Otherwise the strictly nearer one.
    EXPECT_DOUBLE_EQ(chain.d_ph[0][2], 2800.0);
    EXPECT_EQ(chain.ph_partner[0][2], 28);
    EXPECT_DOUBLE_EQ(chain.d_ph[1][2], 1400.0);
    EXPECT_EQ(chain.ph_partner[1][2], 28);
    EXPECT_EQ(chain.d_ph[1][0], 0.0);
}

TEST(Distances, NucleosomePhosphateWindowIsStrict) {
    // One core at p_0 = 10 (c_0 = 9): a margin of x excludes the reference
    // phosphates t <= 2 (9 + 147 + x). Bead 26 (t = 364) sits on the bound
    // for x = 26 and is excluded; x = 25 retains it.
    for (const auto& [margin, first_bead] : {std::pair{26.0, 27}, std::pair{25.0, 26}}) {
        Chain chain(400, {10});
        spread_phosphates(chain);
        chain.nucl_centre[0][0] = 100.0 * (14 * 40 + 1) - 1.0;  // near phosphate 561 of bead 40
        chain.nucl_centre[0][1] = 0.0;
        chain.dist_ph_MIN(margin);
        const int retained = chain.red_ph - first_bead;
        for (int col = 0; col < retained; ++col) {
            const int t = 14 * (first_bead + col);
            ASSERT_GT(chain.d_nucl_ph[0][col], mc::kUnsetDistance) << "margin " << margin;
            const int expected = t + 1 <= 561 ? t + 1 : t;
            EXPECT_EQ(chain.nucl_ph_partner[0][col], expected) << "column " << col;
        }
        EXPECT_EQ(chain.d_nucl_ph[0][retained], 0.0) << "margin " << margin;
        const int t0 = 14 * first_bead;
        EXPECT_DOUBLE_EQ(chain.d_nucl_ph[0][0], std::fabs(100.0 * (t0 + 1) - 56099.0));
    }
}

TEST(Distances, NucleosomePhosphateTieGivesTheSecondPhosphate) {
    Chain chain(400, {10});
    spread_phosphates(chain);
    // Centre half-way between the two phosphates of bead 30 (t = 420).
    chain.nucl_centre[0][0] = 42050.0;
    chain.nucl_centre[0][1] = 0.0;
    chain.dist_ph_MIN(20.0);
    // Window bound 2 (9 + 147 + 20) = 352: beads 26 .. 56 are retained.
    EXPECT_EQ(chain.nucl_ph_partner[0][4], 421);
    EXPECT_DOUBLE_EQ(chain.d_nucl_ph[0][4], 50.0);
}

// The draws a call consumes: compare the stream after the call with a
// freshly seeded stream advanced by `expected` draws.
void expect_draws(const std::function<void()>& call, int expected) {
    std::srand(4242);
    call();
    const int after_call = mc::draw_raw();
    std::srand(4242);
    for (int d = 0; d < expected; ++d) mc::draw_discard();
    EXPECT_EQ(after_call, mc::draw_raw());
}

TEST(Distances, DiscardedDrawsKeepTheRandomStreamInStep) {
    Chain chain(400, {10, 100, 200});
    spread_phosphates(chain);
    expect_draws([&] { chain.nucl_dist(); }, 3);
    expect_draws([&] { chain.check_olap(); }, 0);
    expect_draws([&] { chain.dist_ph_MIN(); }, 1);
    Chain bare(177);
    expect_draws([&] { bare.nucl_dist(); }, 0);
}

}  // namespace
