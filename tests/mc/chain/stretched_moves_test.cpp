#include "mc/chain/stretched_moves.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "mc/model/energy.hpp"
#include "mc/model/stretching_force.hpp"

namespace {

constexpr double kKb = mc::kBoltzmannKcal;
constexpr double kT = mc::kTemperature;

// A chain of n steps at B-DNA-like equilibrium (rise 3.4 A, twist 34 deg)
// with diagonal stiffness `k` (kcal/mol per A^2 or deg^2), started there.
struct Chain {
    Chain(int steps, const std::array<double, 6>& k) : n(steps) {
        for (int i = 0; i < n; ++i) {
            for (int p = 0; p < 6; ++p) stif[i][p][p] = k[static_cast<std::size_t>(p)];
            eq[2][i] = current[2][i] = 3.4;
            eq[5][i] = current[5][i] = 34.0;
        }
    }
    mc::MoverTables tables() { return {e, trial, current, step_size, eq, stif, dev}; }
    double total() const { return std::accumulate(e.begin(), e.end(), 0.0); }

    int n;
    mc::DoubleTable current = mc::dbl_aloc2d(6, n);
    mc::DoubleTable trial = mc::dbl_aloc2d(6, n);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, n);
    mc::DoubleTable3 stif = mc::dbl_aloc3d(n, 6, 6);
    std::vector<double> e = std::vector<double>(static_cast<std::size_t>(n), 0.0);
    std::array<double, 6> step_size{};
    std::array<double, 6> dev{};
};

TEST(StretchedMoves, AtZeroForceTheRunIsTheUnforcedSweepBitForBit) {
    const std::array<double, 6> k{2.0, 2.0, 5.0, 0.03, 0.03, 0.02};
    Chain plain(30, k), forced(30, k);
    std::srand(11);
    const double plain_total = mc::sweep_moves(20000, 0, 30, plain.tables(), 0.0, 0.0, kKb, kT,
                                               mc::MoverTest::inside, false,
                                               mc::MetropolisDraw::every_call);
    const int plain_next = std::rand();

    std::srand(11);
    mc::ChainEndTree tree(30);
    tree.build(forced.current);
    const double forced_total =
        mc::sweep_moves_stretched(20000, 0, 30, forced.tables(), 0.0, kKb, kT, 1.0, 0.0, tree,
                                  mc::MetropolisDraw::every_call);
    EXPECT_EQ(std::rand(), plain_next);
    EXPECT_EQ(std::memcmp(&plain_total, &forced_total, sizeof plain_total), 0);
    for (int p = 0; p < 6; ++p)
        for (int i = 0; i < 30; ++i) ASSERT_EQ(plain.current[p][i], forced.current[p][i]);
}

// One step whose shift, slide and bends are stiff enough to leave z_end =
// rise (to 5e-4 A): the load -F rise on a harmonic rise of stiffness K,
// sampled at exp(-(E / D - F rise) / k_B T), shifts its mean by D F c / K
// (c kcal/mol per pN A) and leaves its variance D k_B T / K: the divisor
// divides the elastic energy, not the load. The errors are batch means
// over 100 batches.
TEST(StretchedMoves, AForceShiftsAHarmonicRiseByForceOverStiffness) {
    const double k_rise = 2.0;
    const std::array<double, 6> k{1000.0, 1000.0, k_rise, 1000.0, 1000.0, 0.02};
    struct Case {
        double force, divisor;
    };
    for (const Case& test : {Case{40.0, 1.0}, Case{-25.0, 3.0}}) {
        Chain c(1, k);
        mc::ChainEndTree tree(1);
        tree.build(c.current);
        std::srand(5);
        const int batches = 100, per_batch = 4000;
        std::vector<double> batch_mean, batch_square;
        double total = 0.0;
        for (int b = 0; b < batches; ++b) {
            double sum = 0.0, square = 0.0;
            for (int i = 0; i < per_batch; ++i) {
                total = mc::sweep_moves_stretched(1, 0, 1, c.tables(), total, kKb, kT,
                                                  test.divisor, test.force, tree,
                                                  mc::MetropolisDraw::every_call);
                const double z = tree.end()[2];
                ASSERT_NEAR(z, c.current[2][0], 5e-4);
                sum += z - 3.4;
                square += (z - 3.4) * (z - 3.4);
            }
            batch_mean.push_back(sum / per_batch);
            batch_square.push_back(square / per_batch);
        }
        const auto mean_and_error = [&](const std::vector<double>& x) {
            const double m = std::accumulate(x.begin(), x.end(), 0.0) / batches;
            double v = 0.0;
            for (double y : x) v += (y - m) * (y - m);
            return std::array<double, 2>{m, std::sqrt(v / (batches - 1) / batches)};
        };
        const auto [shift, shift_error] = mean_and_error(batch_mean);
        const auto [second, second_error] = mean_and_error(batch_square);
        const double expected_shift =
            test.divisor * test.force * mc::kKcalPerPicoNewtonAngstrom / k_rise;
        const double expected_variance = test.divisor * kKb * kT / k_rise;
        EXPECT_NEAR(shift, expected_shift, 4 * shift_error) << "force " << test.force;
        EXPECT_NEAR(second - shift * shift, expected_variance, 4 * second_error)
            << "force " << test.force;
    }
}

TEST(StretchingForce, UnitsFromTheExactConstants) {
    // 1 pN A = 1e-22 J; kcal/mol by N_A and 4184 J, eV by the elementary charge.
    EXPECT_DOUBLE_EQ(mc::kKcalPerPicoNewtonAngstrom, 6.02214076e23 * 1e-22 / 4184.0);
    EXPECT_DOUBLE_EQ(mc::kEvPerPicoNewtonAngstrom * 1.602176634e-19, 1e-22);
    // k_B T at 298 K in the model's units, about 4.114 pN nm.
    EXPECT_NEAR(mc::thermal_energy_pn_angstrom(kKb, kT), 41.1426, 1e-4);
    EXPECT_DOUBLE_EQ(mc::load_energy_kcal(2.0, 10.0), -20.0 * mc::kKcalPerPicoNewtonAngstrom);
}

}  // namespace
