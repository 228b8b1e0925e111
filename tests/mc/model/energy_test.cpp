/*
 * Checks the elastic energy of a step, the accept-or-reject decision built on energy differences,
 * and the reading of starting parameters from a file. The energy tests set up a single step whose
 * deviations from equilibrium are chosen directly, then compare with sums worked out by hand. The
 * decision tests share the global generator of std::rand, so they seed it again before each call
 * whose draws they count or predict.
 */
#include "mc/model/energy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;
using testsupport::write_file;

// One step with parameters `p`, equilibrium `e` and stiffness `k`.
struct OneStep {
    // Tables are indexed by parameter first and step second, while the stiffness has the step
    // first. The tests fill in just the stiffness elements they need and rely on a new table
    // holding zeros.
    mc::DoubleTable par = mc::dbl_aloc2d(6, 1);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, 1);
    mc::DoubleTable dev = mc::dbl_aloc2d(6, 1);
    mc::DoubleTable3 stif = mc::dbl_aloc3d(1, 6, 6);
    std::array<double, 1> e{};

    // Equilibrium values 0, 10, ... 50 differ between parameters, so an energy computed from the
    // parameters themselves, or from a neighbour's equilibrium, would not match one computed from
    // the deviations.
    OneStep(const std::array<double, 6>& deviation) {
        for (int j = 0; j < 6; ++j) {
            eq[j][0] = 10.0 * j;
            par[j][0] = eq[j][0] + deviation[j];
        }
    }
    // Recomputes on each call, so a test can change the stiffness between calls; it also refreshes
    // dev and e, which later checks read.
    double total() {
        mc::energy(1, par, eq, dev, stif, e);
        return e[0];
    }
};

TEST(ElasticEnergy, QuadraticFormReadsDiagonalAndUpperTriangleOnly) {
    const std::array<double, 6> d{0.5, -1.0, 0.25, 2.0, -3.0, 1.5};
    OneStep s(d);
    for (int j = 0; j < 6; ++j) s.stif[0][j][j] = j + 1.0;
    double diagonal = 0.0;
    for (int j = 0; j < 6; ++j) diagonal += 0.5 * (j + 1.0) * d[j] * d[j];
    EXPECT_DOUBLE_EQ(s.total(), diagonal);

    // Values below the diagonal are never read.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < a; ++b) s.stif[0][a][b] = 100.0 + a * b;
    EXPECT_DOUBLE_EQ(s.total(), diagonal);

    // Upper values couple two deviations once each.
    s.stif[0][1][4] = 0.75;
    s.stif[0][0][5] = -0.5;
    EXPECT_DOUBLE_EQ(s.total(), diagonal + 0.75 * d[1] * d[4] - 0.5 * d[0] * d[5]);
    for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(s.dev[j][0], d[j]);

    // energ gives the same energy and deviations for the single step.
    std::array<double, 6> dev{};
    // Compares with the energy left in e by the last call of total(), and exactly, so both
    // functions must do the arithmetic alike.
    EXPECT_EQ(mc::energ(0, s.par, s.eq, s.stif, dev), s.e[0]);
    for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(dev[j], d[j]);
}

TEST(ElasticEnergy, EquilibriumHasZeroEnergy) {
    OneStep s({0, 0, 0, 0, 0, 0});
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) s.stif[0][a][b] = 1.0 + a + b;
    // Each term has a zero deviation as a factor, so the comparison can be exact even with a full
    // matrix.
    EXPECT_EQ(s.total(), 0.0);
}

class MetropolisDraws : public ::testing::Test {
protected:
    // The next draw of a stream seeded with `seed`.
    static double next_draw(unsigned seed) {
        // This reseeds the shared generator and uses up one draw, so a caller must seed again
        // before the call it wants to see the same draw.
        std::srand(seed);
        return std::rand() / 2147483647.0;
    }
    // How many draws separate the generator from a fresh stream of `seed`.
    static int draws_since(unsigned seed, int after_call) {
        // The argument after_call is drawn before this body reseeds, so it shows where the tested
        // code left the stream. Its index in the fresh stream is the number of draws used before
        // it: 0 when it is the first value, -1 when it is not among the first eight.
        std::vector<int> stream;
        std::srand(seed);
        for (int i = 0; i < 8; ++i) stream.push_back(std::rand());
        for (int i = 0; i < 8; ++i) {
            if (stream[i] == after_call) return i;
        }
        return -1;
    }
};

TEST_F(MetropolisDraws, DownhillAcceptsWithoutDrawingUphillDrawsOnce) {
    std::srand(7);
    EXPECT_EQ(mc::metropolis(1.0, 1.0, 5.0, 5.0), mc::Decision::accept);
    EXPECT_EQ(mc::metropolis(1.0, 1.0, 5.0, 4.0), mc::Decision::accept);
    EXPECT_EQ(draws_since(7, std::rand()), 0);

    std::srand(7);
    // The decision is ignored here, since it depends on the draw; only the number of draws counts.
    mc::metropolis(1.0, 1.0, 0.0, 1.0);
    EXPECT_EQ(draws_since(7, std::rand()), 1);

    // The bare-chain variant draws on every call.
    std::srand(7);
    EXPECT_EQ(mc::metropolis(1.0, 1.0, 5.0, 4.0, mc::MetropolisDraw::every_call), mc::Decision::accept);
    EXPECT_EQ(draws_since(7, std::rand()), 1);
}

TEST_F(MetropolisDraws, UphillRejectsWhenTheDrawExceedsTheBoltzmannFactor) {
    const double r = next_draw(11);
    const double kb = 0.00198717, t = 298.0;
    // exp(-dE / kT) = r exactly at dE = -kT ln r.
    const double threshold = -kb * t * std::log(r);
    // An energy rise of 0.999 times the threshold has the factor r^0.999, just above r, and is
    // accepted; 1.001 times gives r^1.001, just below r, and is rejected. Both calls need the
    // generator back at the seed that gave r.
    std::srand(11);
    EXPECT_EQ(mc::metropolis(kb, t, 0.0, threshold * 0.999), mc::Decision::accept);
    std::srand(11);
    EXPECT_EQ(mc::metropolis(kb, t, 0.0, threshold * 1.001), mc::Decision::reject);
}

TEST(InitialParameters, ReadsSixNumbersPerStepAcrossLineBreaks) {
    TempDir dir;
    write_file(dir.file("conf.dat"), "1 2 3\n4 5 6 7\n8 9 10 11 12\n");
    mc::DoubleTable h = mc::dbl_aloc2d(6, 2);
    // Numbers are taken six per step wherever the lines break, so the 7 ending the second line is
    // the first parameter of step 1.
    mc::readini_mc(2, h, dir.file("conf.dat"));
    EXPECT_EQ(h[0][0], 1);
    EXPECT_EQ(h[5][0], 6);
    EXPECT_EQ(h[0][1], 7);
    EXPECT_EQ(h[5][1], 12);

    // readini opens the variant's file in the working directory.
    testsupport::ScopedCwd cwd(dir.path());
    write_file(dir.file("conf_fiber.dat"), "0 0 3.4 0 0 36\n");
    mc::readini(1, h);
    EXPECT_EQ(h[2][0], 3.4);
    // Count 0 reads nothing.
    mc::readini_mc(0, h, dir.file("absent.dat"));
}

TEST(InitialParameters, WrongCountOrBadNumberNamesTheFile) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1 2 3 4 5 6 7 8 9 10 11\n",
         "conf.dat: expected 12 numbers (six for each of 2 steps) but found only 11 numbers"},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
         "conf.dat: expected 12 numbers (six for each of 2 steps) but found 14 values"},
        {"1 2 3 4 5 6\n7 8 x 10 11 12\n",
         "conf.dat:2: expected 12 numbers (six for each of 2 steps) but found 'x'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("conf.dat"), c.text);
        mc::DoubleTable h = mc::dbl_aloc2d(6, 2);
        try {
            mc::readini_mc(2, h, dir.file("conf.dat"));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const mc::InputError& e) {
            EXPECT_THAT(e.what(), ::testing::EndsWith(c.message));
        }
    }
}

}  // namespace
