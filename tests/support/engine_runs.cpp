/*
 * Runs the fibre cycle in process and compares the logs and final states of two runs. A FibreCase
 * carries the input texts; run_engine writes them to a directory, builds the model and
 * conformation there, wraps the engine in a recorder and runs the cycle. The returned EngineRun
 * owns everything the comparison functions read. Those walk two call logs in step, so they suit
 * runs made with the same fibre, iteration count, profile, seed and settings.
 */
#include "tests/support/engine_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "mc/model/energy.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace testsupport {

namespace {

// The count is in doubles, not bytes. Comparing bits is stricter than ==: 0.0 and -0.0 differ
// here, while two NaNs of the same pattern match.
bool same_bits(const double* a, const double* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

::testing::AssertionResult energy_close(const char* what, double ref, double fast) {
    // The bound scales with the reference: -50 allows a deviation of 5e-8. The added 1e-300 lets
    // two zeros pass and leaves practically no room for anything else beside a zero reference. A
    // NaN makes the comparison false and so fails.
    if (std::fabs(fast - ref) <= kEngineEnergyTolerance * std::fabs(ref) + 1e-300) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << what << ": reference " << ref << ", fast " << fast << " (relative "
           << std::fabs(fast - ref) / std::fabs(ref) << ")";
}

}  // namespace

bool RecordingEngine::overlap(const mc::FibreModel& m, const mc::Conformation& c,
                              const mc::TrialMove& move) {
    const bool o = engine_->overlap(m, c, move);
    // Logged after the inner engine has answered, so log order is the order in which calls
    // complete. The energies of an overlap entry keep their default value.
    calls.push_back({false, o, {}});
    return o;
}

mc::InteractionEnergies RecordingEngine::energies(const mc::FibreModel& m,
                                                 const mc::Conformation& c,
                                                 const mc::TrialMove& move, bool full) {
    const mc::InteractionEnergies e = engine_->energies(m, c, move, full);
    calls.push_back({true, false, e});
    return e;
}

FibreCase two_core_case() {
    return {kTwoCorePositions, two_core_linker()};
}

FibreCase example12_case() {
    const std::filesystem::path example = std::filesystem::path(MC_SOURCE_DIR) / "examples/fibre12";
    return {read_file(example / "positions.dat"), read_file(example / "linker.dat")};
}

FibreCase repeated_unit_case(int cores) {
    std::string positions;
    // Three cores give "20 47 74 ".
    for (int i = 0; i < cores; ++i) positions += std::to_string(20 + 27 * i) + " ";
    // The output of mt19937 for a given seed is fixed by the C++ standard, so every call builds
    // the same unit.
    std::mt19937 rng(27);
    std::string unit;
    for (int i = 0; i < 27; ++i) unit += "ACGT"[rng() % 4];
    std::string linker = example12_case().sequence.substr(0, 20);
    for (int i = 1; i < cores; ++i) linker += unit;
    // Leaves 21 bases after the last position: for three cores the linker has 20 + 2 * 27 + 21 =
    // 95 bases and the last core sits at 74.
    linker += unit.substr(0, 21);
    return {positions + "\n", linker + "\n"};
}

EngineRun run_engine(const std::filesystem::path& dir, const FibreCase& fibre, int iterations,
                     const mc::CycleProfile& profile, std::unique_ptr<mc::FibreEngine> engine,
                     unsigned seed, const mc::ModelSettings& settings) {
    // The run directory, as fibreprep leaves it.
    copy_data_files(dir, kFibreDataFiles);
    write_file(dir / "pos.dat", fibre.positions);
    write_file(dir / "seq.dat", fibre.sequence);
    for (const char* d : mc::kOutputDirs) std::filesystem::create_directories(dir / "out" / d);
    // From here on relative names such as "conf_fiber.dat" and "out" resolve inside `dir`. The
    // previous directory returns when the function is left, also by an exception. The writes above
    // come first because a relative `dir` would no longer resolve after the change.
    const ScopedCwd cwd(dir);
    EngineRun run;
    run.model = std::make_unique<mc::FibreModel>(read_fixture_model(settings));
    mc::write_initial_parameters("conf_fiber.dat", run.model->topology.flexible_steps(),
                                 run.model->eq_mc);
    // The engine is asked for its upkeep here, while `engine` still owns it; the recorder takes it
    // over below. Model and conformation live on the heap, so their addresses stay valid when the
    // EngineRun is moved.
    run.conformation = std::make_unique<mc::Conformation>(
        *run.model, engine->upkeep(), mc::read_starting_parameters(*run.model, false, iterations));

    // The cycle, recorded.
    run.engine = std::make_unique<RecordingEngine>(std::move(engine));
    run.record = std::make_unique<mc::CycleRecord>(iterations, iterations / 1000 + 2);
    // Seeded directly before the cycle, so that draws from std::rand during set-up cannot shift
    // the cycle's sequence.
    std::srand(seed);
    mc::run_cycle(*run.model, *run.conformation, *run.engine, profile, "out", *run.record);
    run.calls = run.engine->calls;
    return run;
}

void expect_same_run(const EngineRun& ref, const EngineRun& fast) {
    // A failed ASSERT leaves this function only; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_EQ(ref.calls.size(), fast.calls.size());
    for (std::size_t c = 0; c < ref.calls.size(); ++c) {
        SCOPED_TRACE("engine call " + std::to_string(c));
        const auto& r = ref.calls[c];
        const auto& f = fast.calls[c];
        // The kind of call must agree first, as it decides which fields of the two entries carry
        // an answer.
        ASSERT_EQ(r.energies, f.energies);
        if (!r.energies) {
            ASSERT_EQ(r.overlap, f.overlap);
            continue;
        }
        ASSERT_TRUE(energy_close("bead Lennard-Jones", r.e.bead_lj, f.e.bead_lj));
        ASSERT_TRUE(energy_close("bead Debye-Hueckel", r.e.bead_dh, f.e.bead_dh));
        ASSERT_TRUE(energy_close("nucleosome Lennard-Jones", r.e.nucl_lj, f.e.nucl_lj));
        ASSERT_TRUE(energy_close("nucleosome Debye-Hueckel", r.e.nucl_dh, f.e.nucl_dh));
    }

    // The same moves and the same conformation.
    EXPECT_EQ(ref.record->every_move.entries(), fast.record->every_move.entries());
    EXPECT_EQ(ref.record->overlap_free.entries(), fast.record->overlap_free.entries());
    EXPECT_EQ(ref.record->accepted.entries(), fast.record->accepted.entries());
    EXPECT_EQ(ref.record->snapshots, fast.record->snapshots);
    EXPECT_TRUE(
        energy_close("accepted total", ref.record->accepted_total, fast.record->accepted_total));
    const mc::AcceptedConformation& a = ref.conformation->settle();
    const mc::AcceptedConformation& b = fast.conformation->settle();
    // The lengths come from the reference run, so both conformations must belong to fibres of the
    // same size.
    EXPECT_TRUE(same_bits(a.bp_pos().data(), b.bp_pos().data(), a.bp_pos().flat().size()));
    EXPECT_TRUE(
        same_bits(a.bp_orient().data(), b.bp_orient().data(), a.bp_orient().flat().size()));
    EXPECT_TRUE(same_bits(a.centres().data(), b.centres().data(), a.centres().flat().size()));
    // The phosphates both engines keep: the two of each reduced bead.
    for (int m = 0; m < a.model().topology.sizes().red_ph; ++m) {
        const int row = a.model().phosphate_stride() * m;
        // Six doubles are two phosphates of three coordinates, read contiguously from the first
        // phosphate row of bead m.
        EXPECT_TRUE(same_bits(a.store().ph_xyz[row], b.store().ph_xyz[row], 6)) << "bead " << m;
    }
    EXPECT_TRUE(same_bits(a.parameters().data(), b.parameters().data(),
                          a.parameters().flat().size()));
}

double max_relative_difference(const EngineRun& ref, const EngineRun& fast) {
    double worst = 0.0;
    // Logs of unequal length are compared over their common part; if either is empty the result is
    // 0.
    const std::size_t n = std::min(ref.calls.size(), fast.calls.size());
    for (std::size_t c = 0; c < n; ++c) {
        const mc::InteractionEnergies& r = ref.calls[c].e;
        const mc::InteractionEnergies& f = fast.calls[c].e;
        for (const auto& [a, b] :
             {std::pair{r.bead_lj, f.bead_lj}, std::pair{r.bead_dh, f.bead_dh},
              std::pair{r.nucl_lj, f.nucl_lj}, std::pair{r.nucl_dh, f.nucl_dh}}) {
            // A zero reference has no relative difference and is skipped. A reference of 2.0
            // against 2.002 counts as 0.001.
            if (a != 0.0) worst = std::max(worst, std::fabs(b - a) / std::fabs(a));
        }
    }
    return worst;
}

}  // namespace testsupport
