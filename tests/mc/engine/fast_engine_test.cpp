// The fast engine gives the run of the reference engine: with one seed, the
// same overlap decision at every evaluation (and so the same random draws),
// the same moves and the same conformation bit for bit, and energies within
// 1e-9 relative at every evaluation. Each case runs the cycle once per
// engine, recording every engine call.
#include "mc/engine/fast_engine.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "mc/base/errors.hpp"
#include "mc/engine/reference_engine.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::EngineRun;
using testsupport::expect_same_run;
using testsupport::FibreCase;
using testsupport::TempDir;

struct EngineCase {
    const char* name;
    int cores;  ///< 2: the two-nucleosome fibre, 12: the example, else repeated_unit_case
    int iterations;
    mc::CycleProfile profile;
    mc::FastEngineOptions options;
    unsigned seed;
};

void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.name;
}

// Every `refresh` accepted moves, whatever the fibre's length.
mc::FastEngineOptions with(int refresh, mc::FastEngineOptions::Kernels kernels) {
    mc::FastEngineOptions o;
    o.refresh_interval = refresh;
    o.refresh_length = 0;
    o.kernels = kernels;
    return o;
}

// Pairs within reach found by the trees for every run of pairs.
mc::FastEngineOptions by_trees(int refresh) {
    mc::FastEngineOptions o;
    o.refresh_interval = refresh;
    o.refresh_length = 0;
    o.culling = mc::FastEngineOptions::Culling::trees;
    return o;
}

// Every `refresh` accepted moves up to `length` fibre steps, in proportion
// less often beyond.
mc::FastEngineOptions by_length(int refresh, int length) {
    mc::FastEngineOptions o;
    o.refresh_interval = refresh;
    o.refresh_length = length;
    return o;
}

constexpr auto kBest = mc::FastEngineOptions::Kernels::best;
constexpr auto kBaseline = mc::FastEngineOptions::Kernels::baseline;

class FastEngineRun : public ::testing::TestWithParam<EngineCase> {};

TEST_P(FastEngineRun, GivesTheDecisionsDrawsAndEnergiesOfTheReference) {
    const EngineCase& c = GetParam();
    const FibreCase fibre = c.cores == 12  ? testsupport::example12_case()
                            : c.cores == 2 ? testsupport::two_core_case()
                                           : testsupport::repeated_unit_case(c.cores);
    TempDir ref_dir;
    TempDir fast_dir;
    const EngineRun ref = testsupport::run_engine(ref_dir.path(), fibre, c.iterations, c.profile,
                                                  mc::make_reference_engine(), c.seed);
    const EngineRun fast = testsupport::run_engine(fast_dir.path(), fibre, c.iterations, c.profile,
                                                   mc::make_fast_engine(c.options), c.seed);
    expect_same_run(ref, fast);

    // The long runs exercise rejections (the example also overlaps) and
    // the incremental evaluation.
    const mc::CycleRecord& r = *ref.record;
    if (c.iterations >= 300) {
        if (c.cores == 12) {
            EXPECT_LT(r.overlap_free_count(), c.iterations - c.iterations / 100)
                << "too few overlaps";
        }
        EXPECT_LT(r.accepted_count(), r.overlap_free_count() - 10) << "too few rejections";
        const mc::FastEngineStats stats = mc::fast_engine_stats(fast.engine->inner());
        EXPECT_GT(stats.evaluations, stats.full_evaluations);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fibres, FastEngineRun,
    ::testing::Values(EngineCase{"two_cores", 2, 3000, mc::kFibresimCycle, {}, 11},
                      EngineCase{"two_cores_baseline_refresh_7", 2, 3000, mc::kFibresimCycle,
                                 with(7, kBaseline), 12},
                      EngineCase{"two_cores_early_driver", 2, 3, mc::kEarlyCycle, {}, 13},
                      EngineCase{"example12", 12, 1500, mc::kFibresimCycle, {}, 17},
                      EngineCase{"example12_baseline_refresh_50", 12, 600, mc::kFibresimCycle,
                                 with(50, kBaseline), 19},
                      EngineCase{"example12_every_move_refreshed", 12, 300, mc::kFibresimCycle,
                                 with(1, kBest), 23},
                      EngineCase{"two_cores_trees", 2, 3000, mc::kFibresimCycle, by_trees(256), 37},
                      EngineCase{"example12_trees", 12, 1500, mc::kFibresimCycle, by_trees(256), 41},
                      EngineCase{"fifty_cores", 50, 120, mc::kFibresimCycle, with(40, kBest), 31}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A fibre longer than refresh_length refreshes as one within it would at the
// interval scaled by the lengths' ratio: the same evaluations, so the same
// run bit for bit, and fewer of them than at the unscaled interval.
TEST(FastEngineRefresh, LongFibresRefreshInProportionToTheirLength) {
    const FibreCase fibre = testsupport::repeated_unit_case(50);  // 8713 steps
    const auto run = [&](const mc::FastEngineOptions& options) {
        TempDir dir;
        return testsupport::run_engine(dir.path(), fibre, 150, mc::kFibresimCycle,
                                       mc::make_fast_engine(options), 47);
    };
    const EngineRun scaled = run(by_length(6, 8713 / 3));  // every 18 accepted moves
    const EngineRun fixed = run(with(18, kBest));
    const EngineRun unscaled = run(with(6, kBest));
    const auto full = [](const EngineRun& r) {
        return mc::fast_engine_stats(r.engine->inner()).full_evaluations;
    };
    ASSERT_GT(scaled.record->accepted_count(), 3 * 18);
    EXPECT_EQ(full(scaled), full(fixed));
    EXPECT_LT(full(scaled) + 5, full(unscaled));
    expect_same_run(fixed, scaled);
    for (std::size_t c = 0; c < fixed.calls.size(); ++c) {
        const mc::InteractionEnergies& a = fixed.calls[c].e;
        const mc::InteractionEnergies& b = scaled.calls[c].e;
        ASSERT_TRUE(a.bead_lj == b.bead_lj && a.bead_dh == b.bead_dh && a.nucl_lj == b.nucl_lj &&
                    a.nucl_dh == b.nucl_dh)
            << "call " << c;
    }

    // The example keeps the default interval; the interval grows with the length.
    const mc::FastEngineOptions defaults;
    EXPECT_EQ(mc::refresh_every(defaults, 2101), defaults.refresh_interval);
    EXPECT_EQ(mc::refresh_every(defaults, 8 * defaults.refresh_length),
              8 * defaults.refresh_interval);
}

TEST(FastEngineSelection, EnvironmentChoosesTheEngine) {
    const char* saved = std::getenv("FIBRESIM_ENGINE");
    const std::string restore = saved != nullptr ? saved : "";
    unsetenv("FIBRESIM_ENGINE");
    EXPECT_EQ(mc::make_engine_from_environment()->name(), "fast");
    setenv("FIBRESIM_ENGINE", "fast", 1);
    EXPECT_EQ(mc::make_engine_from_environment()->name(), "fast");
    setenv("FIBRESIM_ENGINE", "reference", 1);
    EXPECT_EQ(mc::make_engine_from_environment()->name(), "reference");
    setenv("FIBRESIM_ENGINE", "quick", 1);
    try {
        mc::make_engine_from_environment();
        ADD_FAILURE() << "an unknown engine was accepted";
    } catch (const mc::Error& e) {
        EXPECT_STREQ(e.what(),
                     "FIBRESIM_ENGINE: expected \"fast\" or \"reference\" but found \"quick\"");
    }
    if (saved != nullptr) {
        setenv("FIBRESIM_ENGINE", restore.c_str(), 1);
    } else {
        unsetenv("FIBRESIM_ENGINE");
    }
}

}  // namespace
