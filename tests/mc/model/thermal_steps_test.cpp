// Thermal draws of step parameters: the Gaussian of the step energy, with
// covariance kT S^-1 for the symmetric matrix S that the energy reads.
#include "mc/model/thermal_steps.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "mc/base/errors.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/stiffness.hpp"
#include "tests/support/files.hpp"
#include "tests/support/stiffness_inverse.hpp"
#include "tests/support/whitened_moments.hpp"

namespace {

// The 256 tetranucleotide matrices of the bundled model as per-step tables,
// with the lower triangle of every matrix overwritten by noise: the energy
// never reads it, so neither may the draws.
struct ModelSteps {
    ModelSteps() : tetra(mc::kTetraEntries) {
        mc::read_step_type_table(tetra,
                                 testsupport::data_file("stif_qfm1_k_avg_miniorb.dat").string());
        stif = mc::dbl_aloc3d(mc::kTetraEntries, 6, 6);
        eq = mc::dbl_aloc2d(6, mc::kTetraEntries);
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> noise(-5.0, 5.0);
        for (int e = 0; e < mc::kTetraEntries; ++e) {
            for (int i = 0; i < 6; ++i) {
                eq[i][e] = tetra.eq[e][i];
                for (int j = 0; j < 6; ++j) stif[e][i][j] = j >= i ? tetra.stif[e][i][j] : noise(gen);
            }
        }
    }
    mc::StepTypeTable tetra;
    mc::DoubleTable3 stif;
    mc::DoubleTable eq;
};

TEST(ThermalSteps, CovarianceIsKtTimesTheInverseOfTheMatrixTheEnergyReads) {
    const ModelSteps model;
    const mc::ThermalSteps steps(model.stif, mc::kTetraEntries);
    EXPECT_DOUBLE_EQ(mc::kThermalEnergy, 0.00198717 * 298.0);

    // The energy is exactly one half of d^T S d: the factor 1/2 and the
    // upper triangle that S mirrors.
    std::mt19937 gen(3);
    std::normal_distribution<double> normal;
    for (int e = 0; e < mc::kTetraEntries; ++e) {
        const mc::Matrix6x6 s = mc::energy_matrix(model.stif[e]);
        double d[6];
        for (double& x : d) x = normal(gen);
        double quadratic = 0.0;
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) quadratic += d[i] * s[i][j] * d[j];
        }
        EXPECT_NEAR(mc::step_energy(model.stif[e], d), 0.5 * quadratic,
                    1e-12 * std::fabs(quadratic));

        const testsupport::Matrix6 inverse = testsupport::inverse_of_upper(model.stif[e]);
        const mc::Matrix6x6 c = steps.covariance(e);
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                const double expected = mc::kThermalEnergy * inverse[i][j];
                EXPECT_NEAR(c[i][j], expected,
                            1e-9 * std::sqrt(std::fabs(c[i][i] * c[j][j])))
                    << "entry " << e << " [" << i << "][" << j << "]";
            }
        }
    }
}

TEST(ThermalSteps, DrawsHaveTheMeanAndCovarianceOfTheModel) {
    const ModelSteps model;
    const mc::ThermalSteps steps(model.stif, mc::kTetraEntries);
    mc::DoubleTable drawn = mc::dbl_aloc2d(6, mc::kTetraEntries);

    // Every entry, over many seeds: whitened with the model's covariance the
    // deviations must have mean 0 and identity second moments.
    testsupport::WhitenedMoments pooled;
    for (unsigned int seed = 1; seed <= 400; ++seed) {
        std::srand(seed);
        for (int e = 0; e < mc::kTetraEntries; ++e) {
            steps.draw(e, model.eq, drawn);
            double d[6];
            for (int j = 0; j < 6; ++j) d[j] = drawn[j][e] - model.eq[j][e];
            pooled.add(steps.covariance(e), d);
        }
    }
    std::string where;
    EXPECT_LT(pooled.worst_error(&where), 4.5) << where << " over " << pooled.count();

    // One entry alone, against the independent inverse.
    testsupport::WhitenedMoments single;
    const testsupport::Matrix6 inverse = testsupport::inverse_of_upper(model.stif[17]);
    testsupport::Matrix6 c{};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) c[i][j] = mc::kThermalEnergy * inverse[i][j];
    }
    std::srand(99);
    for (int n = 0; n < 100000; ++n) {
        steps.draw(17, model.eq, drawn);
        double d[6];
        for (int j = 0; j < 6; ++j) d[j] = drawn[j][17] - model.eq[j][17];
        single.add(c, d);
    }
    EXPECT_LT(single.worst_error(&where), 4.5) << where;
}

TEST(ThermalSteps, DrawsFollowTheGeneratorSeedStepAfterStepHoweverTheyAreCalled) {
    const ModelSteps model;
    const mc::ThermalSteps steps(model.stif, 4);
    mc::DoubleTable a = mc::dbl_aloc2d(6, 4), b = mc::dbl_aloc2d(6, 4), c = mc::dbl_aloc2d(6, 4);
    std::srand(5);
    for (int e = 0; e < 4; ++e) steps.draw(e, model.eq, a);
    const int after_a = std::rand();
    // A range in one call, and a range from a cursor the caller holds, draw
    // the same numbers and leave the generator at the same place.
    std::srand(5);
    steps.draw(0, 4, model.eq, b);
    EXPECT_EQ(std::rand(), after_a);
    std::srand(5);
    {
        mc::GeneratorCursor cursor;
        steps.draw(cursor, 0, 2, model.eq, c);
        steps.draw(cursor, 2, 4, model.eq, c);
    }
    EXPECT_EQ(std::rand(), after_a);
    bool differs_from_eq = false;
    for (int j = 0; j < 6; ++j) {
        for (int e = 0; e < 4; ++e) {
            EXPECT_EQ(a[j][e], b[j][e]);
            EXPECT_EQ(a[j][e], c[j][e]);
            differs_from_eq = differs_from_eq || a[j][e] != model.eq[j][e];
        }
    }
    EXPECT_TRUE(differs_from_eq);
    // Another seed, other draws.
    std::srand(6);
    steps.draw(0, 4, model.eq, b);
    EXPECT_NE(a[0][0], b[0][0]);
}

TEST(ThermalSteps, AStiffnessWithoutThermalDistributionIsAnError) {
    mc::DoubleTable3 stif = mc::dbl_aloc3d(3, 6, 6);
    for (int e = 0; e < 3; ++e) {
        for (int i = 0; i < 6; ++i) stif[e][i][i] = 1.0;
    }
    stif[2][0][1] = 2.0;  // S has eigenvalue 1 - 2 < 0
    try {
        mc::ThermalSteps steps(stif, 3);
        ADD_FAILURE() << "accepted a matrix that is not positive definite";
    } catch (const mc::Error& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("step 2: the stiffness matrix is not positive "
                                                    "definite"));
    }
    stif[2][0][1] = 0.0;
    stif[1][4][4] = std::nan("");
    EXPECT_THROW(mc::ThermalSteps(stif, 3), mc::Error);
    stif[1][4][4] = 1.0;
    EXPECT_THROW(mc::ThermalSteps(stif, 3, 0.0), mc::Error);
    EXPECT_THROW(mc::ThermalSteps(stif, 4), mc::Error);  // fewer matrices than steps
}

}  // namespace
