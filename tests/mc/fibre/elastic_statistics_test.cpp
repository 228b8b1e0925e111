// Sampling check of the elastic model: Metropolis sweeps of a chain of the
// bundled tetranucleotide model must reproduce equipartition (3 kT per step,
// six quadratic degrees of freedom) and the harmonic fluctuations
// <d_j^2> = kT (K^-1)_jj of every step parameter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "mc/model/energy.hpp"
#include "mc/model/movers.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "tests/support/files.hpp"
#include "tests/support/stiffness_inverse.hpp"

namespace {

using testsupport::inverse_of_upper;
using testsupport::Matrix6;

// Samples a 12-step chain by Metropolis moves and compares energy and fluctuations with their
// exact values. The sequence and stiffness files fill the equilibrium and stiffness tables, and a
// first run moves the chain away from equilibrium. Sampling then gathers block energies and
// squared deviations, from which the mean, its error and the variances follow. The energy total is
// handed from one sweep call to the next, so no call may be left out of that chain.
TEST(ElasticSampling, EquipartitionAndHarmonicFluctuations) {
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("seq.dat"), "GATTACACGTAGC\n");
    const int steps = 12;
    mc::CharTable names = mc::char_aloc2d(steps + 7, mc::kNameSlot);
    ASSERT_EQ(mc::readsq_tetra_di(names, dir.file("seq.dat")), steps);
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::read_step_type_table(tetra, testsupport::data_file("stif_qfm1_k_avg_miniorb.dat"));
    mc::read_step_type_table(di, testsupport::data_file("stif_qfm1_di_k_avg_miniorb.dat"));
    mc::DoubleTable3 stif = mc::dbl_aloc3d(steps, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, steps);
    mc::assign_tetra_di(steps, names, tetra, di, stif, eq);

    // Start at equilibrium.
    mc::DoubleTable current = eq, trial = eq, work = eq;
    std::vector<double> e(steps, 0.0);
    std::array<double, 6> step_size{}, dev{};
    // The sampling loop reads current after sweeps that are given only t, so t has to refer to
    // these tables and they must outlive it.
    const mc::MoverTables t{e, trial, current, step_size, eq, stif, dev};
    const double kt = mc::kBoltzmannKcal * mc::kTemperature;

    std::srand(20261222);
    // Zero is the right start because current equals eq, where the harmonic energy vanishes.
    double total = 0.0;
    total = mc::sweep_moves(20000, 0, steps, t, total, 0.0, mc::kBoltzmannKcal, mc::kTemperature,
                            mc::MoverTest::inside, false, mc::MetropolisDraw::uphill_only);

    // Sample after every sweep of `steps` moves; block averages give the error.
    const int blocks = 40, per_block = 15000;
    std::vector<double> block_energy;
    std::vector<std::array<double, 6>> sum_sq(steps, std::array<double, 6>{});
    for (int b = 0; b < blocks; ++b) {
        double acc = 0.0;
        for (int s = 0; s < per_block; ++s) {
            total = mc::sweep_moves(steps, 0, steps, t, total, 0.0, mc::kBoltzmannKcal,
                                    mc::kTemperature, mc::MoverTest::inside, false,
                                    mc::MetropolisDraw::uphill_only);
            acc += total;
            for (int i = 0; i < steps; ++i) {
                for (int j = 0; j < 6; ++j) {
                    // The parameter tables are indexed parameter first, then step, while stif and
                    // sum_sq take the step first.
                    const double d = current[j][i] - eq[j][i];
                    sum_sq[i][j] += d * d;
                }
            }
        }
        block_energy.push_back(acc / per_block / steps);
    }

    // The running total stays the energy of the current parameters.
    mc::energy(steps, current, eq, work, stif, e);
    // The tolerance leaves room for rounding gathered over about 7.2 million moves (40 x 15000 x
    // 12).
    EXPECT_NEAR(total, std::accumulate(e.begin(), e.end(), 0.0), 1e-9);

    const double mean = std::accumulate(block_energy.begin(), block_energy.end(), 0.0) / blocks;
    double var = 0.0;
    for (double x : block_energy) var += (x - mean) * (x - mean);
    // Dividing by blocks - 1 gives the variance of one block mean, and by blocks again that of the
    // overall mean.
    const double error = std::sqrt(var / (blocks - 1) / blocks);
    // The next check widens with the error, so a noisy run would pass it too easily. This bound
    // keeps its tolerance of 4 errors below 4% of 3 kT.
    EXPECT_LT(error, 0.01 * 3 * kt) << "the run is too short to test anything";
    EXPECT_NEAR(mean, 3 * kt, 4 * error);

    const double samples = static_cast<double>(blocks) * per_block;
    double worst = 0.0;
    for (int i = 0; i < steps; ++i) {
        const Matrix6 inv = inverse_of_upper(stif[i]);
        for (int j = 0; j < 6; ++j) {
            // The diagonal of the inverse is needed, not 1 / K_jj: the latter is the variance with
            // the other five parameters held fixed, whereas here all six move together.
            const double ratio = sum_sq[i][j] / samples / (kt * inv[j][j]);
            worst = std::max(worst, std::fabs(ratio - 1));
            EXPECT_NEAR(ratio, 1.0, 0.06) << "step " << i << " parameter " << j;
        }
    }
    RecordProperty("worst_variance_deviation", std::to_string(worst));
}

}  // namespace
