// Screening by a chosen salt: the Debye-Hueckel pair energy is the closed
// form with the inverse Debye length of the salt, inside cut-offs that keep
// their number of screening lengths, and the fast and the reference engine
// make the same run at each salt.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"
#include "mc/fibre/interactions.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/files.hpp"

namespace {

// The inverse Debye length (1/angstrom) of a 1:1 salt of c mol/L, by way of
// the Bjerrum length l_B = e^2 / (4 pi epsilon_0 epsilon_r k_B T):
// kappa^2 = 8 pi l_B N_A (1000 c).
double closed_form_kappa(double c, double temperature, double permittivity) {
    const double e = 1.602176634e-19, k_b = 1.380649e-23, n_a = 6.02214076e23;
    const double epsilon_0 = 8.8541878128e-12;
    const double bjerrum =
        e * e / (4.0 * std::numbers::pi * epsilon_0 * permittivity * k_b * temperature);
    return std::sqrt(8.0 * std::numbers::pi * bjerrum * n_a * 1000.0 * c) / 1e10;
}

// The screened Coulomb energy (eV) of charges q1, q2 (e) at r angstrom, with
// the model's Coulomb constant (4 pi epsilon_0 = k) and elementary charge.
double closed_form_pair(double r, double q1, double q2, double permittivity, double kappa,
                        double k) {
    const double e = 1.6e-19;
    return q1 * q2 * e / (k * permittivity * r * 1e-10) * std::exp(-kappa * r);
}

bool near(double expected, double actual, double relative) {
    return std::fabs(actual - expected) <= relative * std::fabs(expected);
}

TEST(SaltScreening, PairEnergiesAreTheClosedFormAndTheEnginesAgreeAtEachSalt) {
    // Five phosphate beads on a line, 140 angstrom apart: the pairs at
    // 140 k lie inside the cut-off or beyond it as the salt decides.
    const int beads = 5, stride = 14;
    mc::DoubleTable d_ph = mc::dbl_aloc2d(beads, beads), e_ph = mc::dbl_aloc2d(beads, beads);
    mc::IntTable partner = mc::int_aloc2d(beads, beads);
    for (int i = 0; i < beads; ++i)
        for (int j = 0; j < beads; ++j) {
            d_ph[i][j] = 140.0 * std::abs(i - j);
            partner[i][j] = stride * j;
        }
    const std::vector<double> charge(stride * beads, -1.0);
    mc::DoubleTable none = mc::dbl_aloc2d(beads, 0), e_none = mc::dbl_aloc2d(beads, 0);

    for (const double salt : {0.01, 0.1, 0.2}) {
        SCOPED_TRACE("salt " + std::to_string(salt));
        mc::ModelSettings settings;
        settings.salt = salt;
        testsupport::TempDir ref_dir, fast_dir;
        const testsupport::FibreCase fibre = testsupport::two_core_case();
        const testsupport::EngineRun ref =
            testsupport::run_engine(ref_dir.path(), fibre, 300, mc::kFibresimCycle,
                                    mc::make_reference_engine(), 17, settings);
        const testsupport::EngineRun fast = testsupport::run_engine(
            fast_dir.path(), fibre, 300, mc::kFibresimCycle, mc::make_fast_engine(), 17, settings);
        testsupport::expect_same_run(ref, fast);

        // The screening of the salt, and the cut-offs that follow it.
        const mc::FibreModel& m = *ref.model;
        const double kappa = closed_form_kappa(salt, 298.0, 80.0);
        ASSERT_TRUE(near(kappa, m.settings.inverse_debye_length, 1e-12));
        const mc::DhParams ph = m.phosphate_dh();
        EXPECT_TRUE(near(200.0 * 0.103 / kappa, ph.upper, 1e-12));
        EXPECT_TRUE(near(500.0 * 0.103 / kappa, m.nucl_dh().upper, 1e-12));

        // Every pair inside the cut-off is the closed form, none beyond counts.
        double expected = 0.0;
        int inside = 0;
        for (int i = 0; i < beads; ++i)
            for (int j = i + 1; j < beads; ++j)
                if (d_ph[i][j] < ph.upper) {
                    expected += closed_form_pair(d_ph[i][j], -1.0, -1.0, 80.0, kappa, ph.k);
                    ++inside;
                }
        mc::PairCounts counts;
        const double sum = mc::calc_dh_MIN(d_ph, partner, beads, stride, charge, none, 0, {}, e_ph,
                                           e_none, ph, counts);
        EXPECT_EQ(counts.dna, inside);
        EXPECT_TRUE(near(expected, sum, 1e-12)) << expected << " " << sum;
        EXPECT_TRUE(
            near(closed_form_pair(140.0, -1.0, -1.0, 80.0, kappa, ph.k), e_ph[0][1], 1e-12));
    }
}

}  // namespace
