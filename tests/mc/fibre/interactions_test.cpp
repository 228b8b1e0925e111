/*
 * Checks the pair energies of the fibre model, Lennard-Jones and Debye-Hueckel, against closed
 * forms written out here. It starts with the two potentials alone, goes on to the sums over tables
 * for beads, cores, phosphates and free particles, and ends with a straight chain whose distances
 * are known by hand. The sums read distance tables and, for charges, tables naming the nearer
 * phosphate; they write energies into a table of the same shape, return the total and count the
 * pairs added. Distances must therefore be in place before a sum is called.
 */
#include "mc/fibre/interactions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;

// These values are written out again instead of being taken from kModel, so that a changed model
// constant makes the tests fail.
constexpr double kEps = 0.0257;
constexpr double kSigmaBead = 20.0 / 1.55;
constexpr double kK = 1.1126 * 1e-10;
constexpr double kE = 1.6e-19;
// The constants of the fibre model.
const mc::FibreConstants kModel{};

// Screened Coulomb energy in eV written as physics: q1 q2 e exp(-kappa r) /
// (4 pi eps0 eps_r r), r converted to metres.
double coulomb_ev(double r, double q1, double q2) {
    // The energy in joules holds e twice; dividing by e for electron volts leaves the one factor
    // here. At r = 10 with two like unit charges this gives 0.0064175.
    return q1 * q2 * kE * std::exp(-0.103 * r) / (kK * 80.0 * r * 1e-10);
}

TEST(PairPotentials, LennardJonesClosedForms) {
    // At r = sigma the two powers cancel, so the expected value is 0 and the tolerance has to be
    // absolute; a relative one would allow nothing.
    EXPECT_TRUE(close_to(0.0, mc::lj(kSigmaBead, kEps, kSigmaBead, kSigmaBead), {1e-16, 0}));
    // The minimum of the potential lies at 2^(1/6) sigma, with a depth of exactly epsilon.
    const double r_min = std::pow(2.0, 1.0 / 6.0) * kSigmaBead;
    EXPECT_TRUE(close_to(-kEps, mc::lj(r_min, kEps, kSigmaBead, kSigmaBead), {0, 1e-12}));
    // At twice sigma the powers are 2^-12 and 2^-6: 0.1028 * (0.000244 - 0.015625) = -0.0015811.
    const double twice = 4 * kEps * (std::pow(2.0, -12) - std::pow(2.0, -6));
    EXPECT_TRUE(close_to(twice, mc::lj(2 * kSigmaBead, kEps, kSigmaBead, kSigmaBead), {0, 1e-12}));
    EXPECT_TRUE(close_to(-0.0015811, twice, {1e-7, 0}));
}

TEST(PairPotentials, DebyeHueckelClosedFormsAndOperationOrder) {
    const double like = mc::dh(10.0, -1, -1, 80, 0.103, kK);
    EXPECT_TRUE(close_to(coulomb_ev(10.0, -1, -1), like, {0, 1e-12}));
    EXPECT_TRUE(close_to(0.0064175, like, {1e-7, 0}));
    // Charges 6 and -1 turn repulsion into attraction and scale the energy by six.
    EXPECT_TRUE(close_to(-6 * like, mc::dh(10.0, 6, -1, 80, 0.103, kK), {0, 1e-12}));

    // The energy is formed factor by factor in a fixed order, so that runs
    // reproduce bit for bit.
    double x = -1 * 1.6;
    // Evaluated strictly from left to right, with a rounding at each operation. Regrouping the
    // factors can change the last bits, and the comparison below has no tolerance.
    x = x * 1e-19 * -1 * 1.6 * 1e-19 / (kK * 80) / 10.0 * 1e10;
    EXPECT_EQ(std::exp(-0.103 * 10.0) * x / 1.6000000000000002e-19, like);
    // The products 1.1126 * 1e-10 and 1.6 * 1e-19 do not round to the literals 1.1126e-10 and
    // 1.6e-19. These two lines pin the last digit on which the exact comparison above depends.
    EXPECT_EQ(kModel.phosphate_dh().k, 1.1126000000000001e-10);
    EXPECT_EQ(1.6 * 1e-19, 1.6000000000000002e-19);
}

// Tables for two beads, two cores and two phosphate beads, the distance of
// one pair set by a case.
struct PairTables {
    mc::DoubleTable d_bead = mc::dbl_aloc2d(2, 2), e_bead = mc::dbl_aloc2d(2, 2);
    // A table with rows but no columns stands for a fibre without free particles.
    mc::DoubleTable none = mc::dbl_aloc2d(30, 0), e_none = mc::dbl_aloc2d(30, 0);
    mc::DoubleTable d_nucl = mc::dbl_aloc2d(2, 2), e_nucl = mc::dbl_aloc2d(2, 2);
    mc::DoubleTable d_nucl_bead = mc::dbl_aloc2d(2, 2), e_nucl_bead = mc::dbl_aloc2d(2, 2);
    mc::DoubleTable d_ph = mc::dbl_aloc2d(4, 4), e_ph = mc::dbl_aloc2d(4, 4);
    mc::IntTable ph_partner = mc::int_aloc2d(2, 2);
    mc::DoubleTable d_nucl_ph = mc::dbl_aloc2d(2, 4), e_nucl_ph = mc::dbl_aloc2d(2, 4);
    mc::IntTable nucl_ph_partner = mc::int_aloc2d(2, 4);
    // Two phosphate beads of 14 phosphates each; bead 0 owns indices 0 to 13 and bead 1 owns 14 to
    // 27.
    std::vector<double> ph_charge = std::vector<double>(28, -1.0);
    std::vector<double> nucl_charge{6.0, 6.0};

    double bead_lj(mc::PairCounts& c) {
        return mc::calc_lj(d_bead, e_bead, 2, none, e_none, 0, 7, kModel.bead_lj(), c);
    }
    // Returns core-core and core-bead energy in one sum, with separate counts in c.nucl and c.dna.
    // A case that sets a distance in one table therefore leaves the other table's share at zero.
    double nucl_lj(mc::NuclPairCounts& c) {
        return mc::calc_lj_nucl(2, 2, d_nucl, d_nucl_bead, none, 0, e_nucl, e_nucl_bead, e_none,
                                kModel.nucl_lj(), c);
    }
    double ph_dh(mc::PairCounts& c) {
        return mc::calc_dh_MIN(d_ph, ph_partner, 2, 14, ph_charge, none, 0, {}, e_ph, e_none,
                               kModel.phosphate_dh(), c);
    }
    // Adds core-core and core-phosphate energy in the same way, reading the charge of the
    // phosphate from the partner table.
    double nucl_dh(mc::NuclPairCounts& c) {
        return mc::calc_dh_nucl_MIN(2, d_nucl, d_nucl_ph, nucl_ph_partner, 2, none, 0, nucl_charge,
                                    ph_charge, {}, e_nucl, e_nucl_ph, e_none, kModel.nucl_dh(), c);
    }
};

// Six kinds of pair for four functions: the plain and the mixed core cases share a call and differ
// in the table that is set and the count that is read.
enum class Sum { bead_lj, nucl_lj, nucl_bead_lj, ph_dh, nucl_dh, nucl_ph_dh };

struct WindowCase {
    const char* name;
    Sum sum;
    double r;
    bool added;
};

// The upper limit itself is excluded. Cores show that the limit belongs to the potential and not
// to the distance table: 499 is too far for Lennard-Jones but counts for Debye-Hueckel, which
// stops at 500. Tiny distances such as 0.1 mean an unset entry, which is also why the untouched
// zeros of PairTables add nothing.
const WindowCase kWindowCases[] = {
    {"bead pair at exactly 200", Sum::bead_lj, 200.0, false},
    {"bead pair at 199.99", Sum::bead_lj, 199.99, true},
    {"bead pair at 0.1 is unset", Sum::bead_lj, 0.1, false},
    {"nucleosome pair at 499, Lennard-Jones", Sum::nucl_lj, 499.0, false},
    {"nucleosome pair at 199.99, Lennard-Jones", Sum::nucl_lj, 199.99, true},
    {"nucleosome pair at 499, Debye-Hueckel", Sum::nucl_dh, 499.0, true},
    {"nucleosome pair at 500, Debye-Hueckel", Sum::nucl_dh, 500.0, false},
    {"nucleosome and bead at 200", Sum::nucl_bead_lj, 200.0, false},
    {"nucleosome and bead at 199.99", Sum::nucl_bead_lj, 199.99, true},
    {"phosphate beads at 200", Sum::ph_dh, 200.0, false},
    {"phosphate beads at 199.99", Sum::ph_dh, 199.99, true},
    {"nucleosome and phosphate at 499", Sum::nucl_ph_dh, 499.0, true},
    {"nucleosome and phosphate at 0.05 is unset", Sum::nucl_ph_dh, 0.05, false},
};

class Window : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Window, AddsExactlyThePairsInside) {
    const WindowCase& c = GetParam();
    PairTables t;
    mc::PairCounts pc;
    mc::NuclPairCounts nc;
    double sum = 0, expected = 0;
    int count = 0;
    switch (c.sum) {
        case Sum::bead_lj:
            t.d_bead[0][1] = c.r;
            // The sum has to run first because it fills the counts; the comma operator guarantees
            // that order.
            sum = t.bead_lj(pc), count = pc.dna;
            expected = mc::lj(c.r, kEps, kSigmaBead, kSigmaBead);
            break;
        case Sum::nucl_lj:
            t.d_nucl[0][1] = c.r;
            sum = t.nucl_lj(nc), count = nc.nucl;
            expected = mc::lj(c.r, kEps, 110 / 1.55, 110 / 1.55);
            break;
        case Sum::nucl_bead_lj:
            // Rows are cores and columns are beads, so this is core 1 with bead 0.
            t.d_nucl_bead[1][0] = c.r;
            sum = t.nucl_lj(nc), count = nc.dna;
            expected = mc::lj(c.r, kEps, 37.5 / 1.55, 37.5 / 1.55);
            break;
        case Sum::ph_dh:
            // The partner is an index into the whole list of phosphates: 15 is the second
            // phosphate of bead 1, not the fifteenth of a bead.
            t.d_ph[0][1] = c.r, t.ph_partner[0][1] = 15;
            sum = t.ph_dh(pc), count = pc.dna;
            expected = coulomb_ev(c.r, -1, -1);
            break;
        case Sum::nucl_dh:
            t.d_nucl[0][1] = c.r;
            sum = t.nucl_dh(nc), count = nc.nucl;
            expected = coulomb_ev(c.r, 6, 6);
            break;
        case Sum::nucl_ph_dh:
            t.d_nucl_ph[0][1] = c.r, t.nucl_ph_partner[0][1] = 14;
            sum = t.nucl_dh(nc), count = nc.dna;
            expected = coulomb_ev(c.r, 6, -1);
            break;
    }
    EXPECT_EQ(count, c.added ? 1 : 0) << c.name;
    if (c.added) {
        EXPECT_TRUE(close_to(expected, sum, {0, 1e-12})) << c.name;
    } else {
        // Exactly zero, with no tolerance, since a skipped pair must add nothing at all.
        EXPECT_EQ(sum, 0.0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Window, ::testing::ValuesIn(kWindowCases));

TEST(Interactions, EnergyTableEntriesOutsideTheWindowKeepTheirValue) {
    PairTables t;
    t.e_bead[0][1] = 7.0;
    // 250 lies outside the window, so the old 7.0 stays in the energy table. Code that needs the
    // total must use the returned sum and not add up the table, which may hold values from earlier
    // calls.
    t.d_bead[0][1] = 250.0;
    mc::PairCounts pc;
    t.bead_lj(pc);
    EXPECT_EQ(t.e_bead[0][1], 7.0);
    t.d_bead[0][1] = 30.0;
    const double sum = t.bead_lj(pc);
    EXPECT_EQ(t.e_bead[0][1], sum);
}

TEST(Interactions, ChargesComeFromTheReferenceAndTheNearerPhosphate) {
    PairTables t;
    t.ph_charge[0] = 2.0;    // reference phosphate of bead 0
    // A large value that would dominate the energy if the wrong index were read.
    t.ph_charge[1] = 100.0;  // never a reference or a partner here
    t.ph_charge[15] = -3.0;  // nearer phosphate of bead 1
    t.d_ph[0][1] = 50.0;
    t.ph_partner[0][1] = 15;
    mc::PairCounts pc;
    // Charge 2 of phosphate 0 times charge -3 of phosphate 15: the distance table names the beads,
    // the partner table names the second charge.
    EXPECT_TRUE(close_to(coulomb_ev(50.0, 2.0, -3.0), t.ph_dh(pc), {0, 1e-12}));

    t.nucl_charge = {5.0, 6.0};
    // Core 1 with bead 0, though phosphate 15 lies in the range of bead 1. The charge follows the
    // partner table alone, giving 6 * -3, and the core charge comes from the row.
    t.d_nucl_ph[1][0] = 80.0;
    t.nucl_ph_partner[1][0] = 15;
    mc::NuclPairCounts nc;
    EXPECT_TRUE(close_to(coulomb_ev(80.0, 6.0, -3.0), t.nucl_dh(nc), {0, 1e-12}));
    EXPECT_EQ(nc.dna, 1);
}

TEST(Interactions, OneCoreHasNoPairAndNoCoreReturnsZero) {
    mc::DoubleTable d_nucl = mc::dbl_aloc2d(1, 1), e = mc::dbl_aloc2d(1, 1);
    mc::DoubleTable d_nucl_bead = mc::dbl_aloc2d(1, 3), e_bead = mc::dbl_aloc2d(1, 3);
    mc::DoubleTable none = mc::dbl_aloc2d(1, 0);
    d_nucl_bead[0][2] = 60.0;
    // Starting from 9 shows that the call resets the counts instead of adding to them.
    mc::NuclPairCounts nc{9, 9, 9};
    const double one =
        mc::calc_lj_nucl(3, 1, d_nucl, d_nucl_bead, none, 0, e, e_bead, none, kModel.nucl_lj(), nc);
    EXPECT_EQ(nc.nucl, 0);
    EXPECT_EQ(nc.dna, 1);
    EXPECT_TRUE(close_to(mc::lj(60.0, kEps, 37.5 / 1.55, 37.5 / 1.55), one, {0, 1e-12}));

    nc = {9, 9, 9};
    // The tables still hold the distance of 60 set above, so the zero must come from the core
    // count. The counts are cleared on this path too.
    EXPECT_EQ(mc::calc_lj_nucl(3, 0, d_nucl, d_nucl_bead, none, 0, e, e_bead, none, kModel.nucl_lj(), nc), 0.0);
    EXPECT_EQ(nc.nucl + nc.dna + nc.particle, 0);
    mc::IntTable partner = mc::int_aloc2d(1, 3);
    // The charge lists are empty, so with no cores the function must return before it reads a
    // charge.
    EXPECT_EQ(mc::calc_dh_nucl_MIN(0, d_nucl, d_nucl_bead, partner, 3, none, 0, {}, {}, {}, e,
                                   e_bead, none, kModel.nucl_dh(), nc),
              0.0);
    EXPECT_EQ(nc.nucl + nc.dna + nc.particle, 0);
}

// A straight chain along x, 10 angstrom per base pair, with phosphate m at
// x = 10 m: reduced beads lie 70 apart, phosphate beads 140 apart.
struct StraightChain {
    // 350 steps make 351 base pairs, 50 reduced beads and 700 / 14 = 50 phosphate beads.
    static constexpr int L = 350;
    // Members are initialised in the order of declaration, so these sizes must stay above the
    // tables that use them.
    int n_bp = L + 1, red_bp_all = L / 7, red_ph = 2 * L / 14;
    // bp_pos has no row for base pair 0, which sits at the origin; bp_pos0 has one more row and
    // includes it.
    mc::DoubleTable bp_pos = mc::dbl_aloc2d(L, 3), bp_pos0 = mc::dbl_aloc2d(L + 1, 6);
    mc::DoubleTable ph_xyz = mc::dbl_aloc2d(2 * L + 2, 6);
    mc::DoubleTable fl_pos = mc::dbl_aloc2d(1, 6);
    mc::DoubleTable d_bead = mc::dbl_aloc2d(red_bp_all, red_bp_all), e_bead = d_bead;
    mc::DoubleTable d_bp_fl = mc::dbl_aloc2d(L + 1, 1), e_bp_fl = d_bp_fl;
    mc::DoubleTable d_ph = mc::dbl_aloc2d(2 * red_ph, 2 * red_ph), e_ph = d_ph;
    mc::DoubleTable d_ph_fl = mc::dbl_aloc2d(red_ph, 1), e_ph_fl = d_ph_fl;
    mc::IntTable ph_partner = mc::int_aloc2d(red_ph, red_ph);
    mc::DoubleTable none = mc::dbl_aloc2d(0, 0);
    mc::IntTable none_int = mc::int_aloc2d(0, 0);
    std::vector<double> ph_charge = std::vector<double>(2 * L, -1.0);
    std::vector<double> fl_charge{1.0};

    explicit StraightChain(int particles) : n_fl(particles) {
        // Row k is base pair k + 1, hence the shift by one.
        for (int k = 0; k < L; ++k) bp_pos[k][0] = 10.0 * (k + 1);
        for (int m = 0; m < 2 * L; ++m) ph_xyz[m][0] = 10.0 * m;
        // The particle sits 15 angstrom beside base pair 70 (bead 10).
        fl_pos[0][0] = 700.0;
        fl_pos[0][1] = 15.0;
        // Derives the bead and particle distances from the coordinates, so it has to follow the
        // assignments above. n_fl is already set here, because members are initialised before the
        // constructor body runs.
        mc::positions(n_bp, n_fl, 7, bp_pos0, bp_pos, d_bead, d_bp_fl, fl_pos, red_bp_all);
    }
    int n_fl;
};

TEST(Interactions, StraightChainBeadSumsInClosedForm) {
    StraightChain c(0);
    // Bead pairs 70 and 140 apart lie inside 200; neighbours count too.
    const int n = c.red_bp_all;
    mc::PairCounts pc;
    const double e = mc::calc_lj(c.d_bead, c.e_bead, n, c.d_bp_fl, c.e_bp_fl, 0, 7, kModel.bead_lj(), pc);
    // With 50 beads there are 49 pairs at 70 and 48 at 140; the next distance, 210, is outside the
    // window.
    EXPECT_EQ(pc.dna, (n - 1) + (n - 2));
    const double expected = (n - 1) * mc::lj(70.0, kEps, kSigmaBead, kSigmaBead) +
                            (n - 2) * mc::lj(140.0, kEps, kSigmaBead, kSigmaBead);
    EXPECT_TRUE(close_to(expected, e, {0, 1e-10}));

    // Phosphate beads 140 apart: the nearer phosphate of the next bead is at
    // 140, the next bead but one lies beyond 200.
    mc::DoubleTable nucl_tables = mc::dbl_aloc2d(0, 0);
    mc::IntTable nucl_int = mc::int_aloc2d(0, 0);
    // Fills the distances and the partner indices that calc_dh_MIN reads next, so the two calls
    // cannot change places.
    mc::dist_ph_MIN(c.n_bp, 0, 14, c.ph_xyz, c.d_ph, 20.0, c.d_ph_fl, c.fl_pos, 0, {}, nucl_tables,
                    c.none, c.ph_partner, nucl_int, c.red_ph);
    const double dh_min = mc::calc_dh_MIN(c.d_ph, c.ph_partner, c.red_ph, 14, c.ph_charge,
                                          c.d_ph_fl, 0, {}, c.e_ph, c.e_ph_fl, kModel.phosphate_dh(), pc);
    EXPECT_EQ(pc.dna, c.red_ph - 1);
    EXPECT_TRUE(close_to((c.red_ph - 1) * coulomb_ev(140.0, -1, -1), dh_min, {0, 1e-10}));
}

TEST(Interactions, FreeParticleTermsUseTheBeadsBasePairAndReferencePhosphate) {
    StraightChain c(1);
    mc::PairCounts pc;
    // The sum has no separate particle term, so that term is found as the difference between a
    // call with one particle and a call with none.
    const double with =
        mc::calc_lj(c.d_bead, c.e_bead, c.red_bp_all, c.d_bp_fl, c.e_bp_fl, 1, 7, kModel.bead_lj(), pc);
    const double without =
        mc::calc_lj(c.d_bead, c.e_bead, c.red_bp_all, c.d_bp_fl, c.e_bp_fl, 0, 7, kModel.bead_lj(), pc);
    // Beads within 200 of the particle at (700, 15): base pairs 70 +- 7 m.
    double expected = 0;
    int pairs = 0;
    // Bead i lies at x = 70 i. Beads 8 to 12 are 0, 70 or 140 away along the chain and inside the
    // window, which makes five pairs; beads 7 and 13, at 210, are not.
    for (int i = 0; i < c.red_bp_all; ++i) {
        const double r = std::hypot(70.0 * i - 700.0, 15.0);
        if (r < 200.0) expected += mc::lj(r, kEps, 10.0, 10.0), ++pairs;
    }
    // The call without particles was the last to write the counts, so the sum runs again with one
    // particle before they are read.
    mc::calc_lj(c.d_bead, c.e_bead, c.red_bp_all, c.d_bp_fl, c.e_bp_fl, 1, 7, kModel.bead_lj(), pc);
    EXPECT_EQ(pc.particle, pairs);
    // Subtracting two larger sums costs digits, so a small absolute error is allowed beside the
    // relative one.
    EXPECT_TRUE(close_to(expected, with - without, {1e-15, 1e-9}));
    // The row is the base pair, 70, and not the reduced bead, 10.
    EXPECT_EQ(c.e_bp_fl[70][0], mc::lj(15.0, kEps, 10.0, 10.0));

    // Phosphate bead i through phosphate 14 i, with that phosphate's charge.
    mc::DoubleTable nucl_tables = mc::dbl_aloc2d(0, 0);
    mc::IntTable nucl_int = mc::int_aloc2d(0, 0);
    mc::dist_ph_MIN(c.n_bp, 1, 14, c.ph_xyz, c.d_ph, 20.0, c.d_ph_fl, c.fl_pos, 0, {}, nucl_tables,
                    c.none, c.ph_partner, nucl_int, c.red_ph);
    // Index 70 is 14 * 5. The distances are already computed and do not depend on charges, so
    // changing one here affects the energy alone.
    c.ph_charge[70] = -2.0;  // reference phosphate of bead 5, at x = 700
    mc::calc_dh_MIN(c.d_ph, c.ph_partner, c.red_ph, 14, c.ph_charge, c.d_ph_fl, 1, c.fl_charge,
                    c.e_ph, c.e_ph_fl, kModel.phosphate_dh(), pc);
    // In the phosphate table the row is the bead, 5. Its reference phosphate lies straight beside
    // the particle, at a distance of 15.
    EXPECT_TRUE(close_to(coulomb_ev(15.0, -2.0, 1.0), c.e_ph_fl[5][0], {0, 1e-12}));
}

}  // namespace
