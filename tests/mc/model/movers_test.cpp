/*
 * Checks the Monte Carlo movers on a small chain with a diagonal stiffness, where the energies can
 * be worked out by hand. A mover receives the chain's tables, changes parameters and per-step
 * energies in place, and returns the new total in a converted unit. The tests compare that total
 * with the per-step energies and, in one case, replay the random stream to predict a move exactly.
 * The single-step mover and the sweep use different conversion factors, so their results need
 * different factors to convert back.
 */
#include "mc/model/movers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "mc/model/energy.hpp"
#include "mc/base/errors.hpp"

namespace {

constexpr double kR = 2147483647.0;

// A chain of n steps with diagonal stiffness K_pp = p + 1 (roll: 4 x scale)
// and equilibrium zero, starting at equilibrium.
struct Chain {
    // The default roll stiffness of 5 equals p + 1 for p = 4, so by default the diagonal is simply
    // 1 to 6.
    explicit Chain(int steps, double roll_stiffness = 5.0) : n(steps) {
        for (int i = 0; i < n; ++i) {
            for (int p = 0; p < 6; ++p) stif[i][p][p] = p + 1.0;
            stif[i][4][4] = roll_stiffness;
        }
    }
    double total() const { return std::accumulate(e.begin(), e.end(), 0.0); }
    // The tests read current, e and step_size after a call, so the tables passed here must refer
    // to the chain's own members.
    mc::MoverTables tables() {
        return {e, trial, current, step_size, eq, stif, dev};
    }

    // Members are initialised in the order of their declaration and the tables below are sized
    // with n, so n has to stay ahead of them.
    int n;
    mc::DoubleTable current = mc::dbl_aloc2d(6, n);
    mc::DoubleTable trial = mc::dbl_aloc2d(6, n);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, n);
    mc::DoubleTable3 stif = mc::dbl_aloc3d(n, 6, 6);
    std::vector<double> e = std::vector<double>(static_cast<std::size_t>(n), 0.0);
    std::array<double, 6> step_size{};
    std::array<double, 6> dev{};
};

TEST(SingleStepMover, OneAppliedMoveFollowsTheDrawOrder) {
    Chain c(5);
    c.e[1] = 0.25;  // energies of the other steps only enter the rest energy
    c.e[3] = 0.5;

    // Expected move, drawn by hand: discard, step, count, (parameter, displacement) per change.
    std::srand(2024);
    std::rand();
    // The cap keeps a draw of exactly 1 inside the chain: 0.99999 * 5 = 4.99995 gives step 4,
    // whereas an uncapped 1 would give step 5, one past the end.
    const int k = static_cast<int>(std::min(std::rand() / kR, 0.99999) * (5 + 1e-9));
    const int changes = static_cast<int>(std::rand() / kR * 3 + 1);
    std::array<double, 6> moved{};
    for (int m = 0; m < changes; ++m) {
        const double u = std::rand() / kR;
        // Both branches agree around the limit: 6 * 0.98 = 5.88 already truncates to 5. The branch
        // keeps u = 1 from giving 6.
        const int p = u > 0.98 ? 5 : static_cast<int>(6 * u);
        const double s = 12 * std::sqrt(0.6 / (6 * c.stif[k][p][p]));
        // Changes add up because the same parameter can be drawn more than once in a move. Each
        // displacement lies within 0.3 of the step size on either side of zero.
        moved[p] += (2 * (std::rand() / kR) - 1) * s * 0.3;
    }
    // The draw after the predicted move serves as a marker: the mover has to leave the stream
    // exactly here, so a draw too many or too few shows up.
    const int next = std::rand();

    const double before = c.total();
    std::srand(2024);
    const mc::SingleMoveResult r =
        mc::monte_carlo_ind(1, 5, c.tables(), before, 0.0, 0.00198717, 298, mc::MoverTest::apply_all);
    EXPECT_EQ(std::rand(), next);
    EXPECT_EQ(r.moved_step, k);

    double local = 0.0;
    for (int p = 0; p < 6; ++p) {
        EXPECT_DOUBLE_EQ(c.current[p][k], moved[p]);
        local += 0.5 * (c.stif[k][p][p]) * moved[p] * moved[p];
    }
    EXPECT_DOUBLE_EQ(c.e[k], local);
    // The old energy of the moved step is replaced and the rest is kept. The total starts at 0.75,
    // so moving step 1 leaves 0.5 + local, moving step 3 leaves 0.25 + local, and another step
    // leaves 0.75 + local.
    EXPECT_DOUBLE_EQ(r.new_total_ev, (before - (k == 1 ? 0.25 : k == 3 ? 0.5 : 0.0) + local) / 23);
}

TEST(SingleStepMover, RollStepSizeFollowsTheStiffness) {
    Chain c(1, 4.0);
    for (int i = 0; i < 200; ++i) {
        const mc::SingleMoveResult r =
            mc::monte_carlo_ind(1, 1, c.tables(), c.total(), 0.0, 1, 1, mc::MoverTest::apply_all);
        EXPECT_EQ(r.moved_step, 0);  // a one-step chain always moves step 0
    }
    // With a roll stiffness of 4 the rule gives 0.6 / (6 * 4) = 0.025 under the root, and so a
    // step size of about 1.897.
    EXPECT_DOUBLE_EQ(c.step_size[4], 12 * std::sqrt(0.025));
    EXPECT_NEAR(c.step_size[4], 1.897, 1e-3);
}

TEST(SingleStepMover, InternalTestRepeatsPassesUntilAnAcceptance) {
    // At a tiny temperature only downhill moves pass: from a strained chain
    // every call returns a lower energy, and the per-step energies stay the
    // energies of the current parameters.
    Chain c(4);
    // A deviation of 0.8 at stiffness 3 costs 0.5 * 3 * 0.64 = 0.96 per step, so the chain starts
    // at 3.84 and has to end below 1.92.
    for (int i = 0; i < 4; ++i) c.current[2][i] = 0.8;
    std::vector<double> e(4);
    mc::DoubleTable work = mc::dbl_aloc2d(6, 4);
    mc::energy(4, c.current, c.eq, work, c.stif, c.e);
    double total = c.total();
    std::srand(99);
    const double start = total;
    for (int call = 0; call < 50; ++call) {
        const mc::SingleMoveResult r =
            mc::monte_carlo_ind(2, 4, c.tables(), total, 0.0, 1e-15, 1.0, mc::MoverTest::inside);
        // The small tolerance absorbs the rounding of dividing by 23 and multiplying back.
        EXPECT_LE(r.new_total_ev * 23, total * (1 + 1e-9));
        total = r.new_total_ev * 23;
        mc::energy(4, c.current, c.eq, work, c.stif, e);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(e[i], c.e[i]);
    }
    EXPECT_NEAR(total, c.total(), 1e-12);
    EXPECT_LT(total, 0.5 * start);
}

TEST(SingleStepMover, NegativeEnergiesAreReported) {
    // A stiffness matrix that is not positive definite: d = (1, -1) gives -9.
    Chain c(1);
    // With diagonal elements 1 and 2 the energy is 0.5 + 1 - 10 = -8.5.
    c.stif[0][0][1] = 10.0;
    c.current[0][0] = 1.0;
    c.current[1][0] = -1.0;
    mc::DoubleTable work = mc::dbl_aloc2d(6, 1);
    mc::energy(1, c.current, c.eq, work, c.stif, c.e);
    ASSERT_LT(c.e[0], 0.0);
    ::testing::internal::CaptureStdout();
    const mc::SingleMoveResult r =
        mc::monte_carlo_ind(1, 1, c.tables(), c.e[0], 0.0, 1, 1, mc::MoverTest::apply_all);
    const std::string out = ::testing::internal::GetCapturedStdout();
    char expected[128];
    // c.e[0] is read after the call, so the first line must show the step's energy after the move
    // and the second the total before its division by 23.
    std::snprintf(expected, sizeof expected, "enex %lf\nenertot %lf \n", c.e[0], r.new_total_ev * 23);
    EXPECT_EQ(out, expected);
}

TEST(SingleStepMover, FewerThanOneMoveIsAnError) {
    Chain c(2);
    EXPECT_THROW(mc::monte_carlo_ind(0, 2, c.tables(), 0, 0, 1, 1, mc::MoverTest::apply_all), mc::Error);
}

TEST(SweepMovers, ZeroMovesReturnTheStartingTotalInEv) {
    Chain c(3);
    // No move is an error for the single-step mover but allowed here; the total passed in comes
    // back converted, 2.0 as 0.086848.
    EXPECT_EQ(mc::monte_carlo(0, 3, c.tables(), 2.0, 0.0, 1, 1, mc::MoverTest::inside),
              2.0 * 0.043424);
    ::testing::internal::CaptureStdout();
    mc::monte_carlo(0, 3, c.tables(), 2.0, -1.0, 1, 1, mc::MoverTest::inside);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "enertot 2.000000 \n");
    // The sweep and the single-step mover convert differently.
    EXPECT_NE(2.0 * 0.043424, 2.0 / 23);
}

TEST(SweepMovers, ARangeOfStepsMovesOnlyThoseSteps) {
    Chain c(20);
    // The 10 and the 1 select a range that starts at step 10 and is one step long. The other steps
    // are compared with exactly zero, since they must not be written at all.
    mc::sweep_moves(500, 10, 1, c.tables(), 0.0, 0.0, 1, 1, mc::MoverTest::apply_all, false,
                    mc::MetropolisDraw::uphill_only);
    for (int i = 0; i < 20; ++i) {
        for (int p = 0; p < 6; ++p) {
            if (i != 10) {
                EXPECT_EQ(c.current[p][i], 0.0) << "step " << i;
            }
        }
    }
    EXPECT_NE(c.current[0][10] + c.current[4][10] + c.current[5][10], 0.0);
}

TEST(SweepMovers, AppliedSweepKeepsTheTotalConsistent) {
    Chain c(6);
    const double ev =
        mc::monte_carlo(300, 6, c.tables(), 0.0, 0.0, 1, 1, mc::MoverTest::apply_all);
    // The running total started at 0, matching the chain's zero energies, so after 300 applied
    // moves it must equal the sum of the per-step energies apart from rounding.
    EXPECT_NEAR(ev, c.total() * 0.043424, 1e-12);
}

}  // namespace
