// Equipartition at the chosen conditions: chainsim and the fibre sample the
// elastic energy / D at temperature T, so every flexible step holds 3 k_B T D
// on average (six quadratic terms) and the step parameters have the
// covariance k_B T D S^-1 (at D = 1 that of the tables' own stiffness).
// Each mean is checked to three standard errors (the runs print z).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mc/analysis/time_series.hpp"
#include "mc/engine/fast_engine.hpp"
#include "tests/programs/chain_run.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/stiffness_inverse.hpp"
#include "tests/support/whitened_moments.hpp"

namespace {

struct Condition {
    double temperature;
    double divisor;
};

const Condition kConditions[] = {{298.0, 1.0}, {298.0, 7.0}, {350.0, 7.0}};

double kt_d(const Condition& c) {
    return 0.00198717 * c.temperature * c.divisor;
}

// Mean and standard error of independent samples.
std::pair<double, double> mean_and_error(const std::vector<double>& x) {
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double var = 0.0;
    for (double v : x) var += (v - mean) * (v - mean);
    var /= static_cast<double>(x.size() - 1);
    return {mean, std::sqrt(var / static_cast<double>(x.size()))};
}

// Over independent runs of chainsim from xoshiro256** (rand's draws bias
// the chain's means by about a standard error at this precision: tools/
// chain_step_means; with rand these runs give z of -2.0 at D = 1 and +3.5 to
// +6 at D = 7).
TEST(ConditionsPhysics, ChainsimHoldsThreeKTDPerStepWithTheCovarianceKTDInverseK) {
    constexpr int kSteps = 55, kSeeds = 1000;
    const chaintest::ExampleModel model;
    std::vector<testsupport::Matrix6> inverse;
    for (int s = 0; s < kSteps; ++s)
        inverse.push_back(testsupport::inverse_of_upper(model.stif[s]));
    testsupport::TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    for (const Condition& c : kConditions) {
        std::vector<double> per_step;
        testsupport::WhitenedMoments moments;
        for (int seed = 1; seed <= kSeeds; ++seed) {
            const auto run = chaintest::run_chainsim(
                dir.path(), std::to_string(7000 + seed),
                {"--generator", "xoshiro256**", "--temperature", std::to_string(c.temperature),
                 "--elastic-divisor", std::to_string(c.divisor)});
            ASSERT_EQ(0, run.exit_status) << run.err;
            per_step.push_back(chaintest::printed_energy(run.out) / kSteps);
            const mc::DoubleTable p = chaintest::final_parameters(dir.path(), kSteps);
            for (int s = 0; s < kSteps; ++s) {
                testsupport::Matrix6 cov = inverse[static_cast<std::size_t>(s)];
                for (auto& row : cov)
                    for (double& v : row) v *= kt_d(c);
                double d[6];
                for (int q = 0; q < 6; ++q) d[q] = p[q][s] - model.eq[q][s];
                moments.add(cov, d);
            }
        }
        const auto [mean, se] = mean_and_error(per_step);
        const double z = (mean - 3.0 * kt_d(c)) / se;
        std::printf("chainsim T %g D %g: %.4f kcal/mol per step, 3 kT D = %.4f, z = %.2f\n",
                    c.temperature, c.divisor, mean, 3.0 * kt_d(c), z);
        EXPECT_LT(std::fabs(z), 3.0) << "T " << c.temperature << " D " << c.divisor;
        // The whole covariance: 6 means and 21 second moments of the whitened
        // deviations (the parameters are printed to three decimals).
        std::string where;
        const double worst = moments.worst_error(&where);
        std::printf("  covariance against k_B T D S^-1: worst %.2f standard errors (%s)\n", worst,
                    where.c_str());
        EXPECT_LT(worst, 4.0) << where;
    }
}

TEST(ConditionsPhysics, TheFibreHoldsThreeKTDPerFlexibleStep) {
    for (const Condition& c : kConditions) {
        mc::ModelSettings settings;
        settings.temperature = c.temperature;
        settings.elastic_divisor = c.divisor;
        // At 2 mol/L the screening length is 2.2 angstrom: the phosphates'
        // repulsion, which at 0.1 mol/L stretches the linker and adds about
        // 0.5-0.8 % to its elastic energy, is gone, and the sampler alone is
        // tested.
        settings.salt = 2.0;
        testsupport::TempDir dir;
        const testsupport::EngineRun run =
            testsupport::run_engine(dir.path(), testsupport::two_core_case(), 2000000,
                                    mc::kFibresimCycle, mc::make_fast_engine(), 31, settings);
        const int steps = run.model->topology.flexible_steps();
        // The snapshots' elastic column is the elastic energy / D in eV; the
        // first fifth is left as equilibration, and the error of the mean
        // takes the series' autocorrelation time.
        std::vector<double> per_step;
        for (const mc::EnergyRow& r : run.record->energy_rows.entries())
            per_step.push_back(r[6] * c.divisor * run.model->kcal_per_ev / steps);
        const mc::SeriesSummary series =
            mc::summarize_series(per_step, static_cast<int>(per_step.size() / 5));
        const double z = (series.mean - 3.0 * kt_d(c)) / series.se;
        std::printf(
            "fibre T %g D %g: %.4f kcal/mol per flexible step (%d steps, %d snapshots, "
            "tau %.1f), 3 kT D = %.4f, z = %.2f\n",
            c.temperature, c.divisor, series.mean, steps, series.n, series.tau, 3.0 * kt_d(c), z);
        EXPECT_LT(std::fabs(z), 3.0) << "T " << c.temperature << " D " << c.divisor;
    }
}

}  // namespace
