// Runs of the fibre cycle in process with a recording engine, for comparing
// the fast and the reference evaluation: every overlap decision and every
// set of interaction energies is logged in call order, and the run's record
// and final conformation are kept.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/run/fibre_cycle.hpp"

namespace testsupport {

/// One engine call: an overlap test, or an energy evaluation.
struct EngineCall {
    bool energies = false;  ///< false: overlap test
    bool overlap = false;
    mc::InteractionEnergies e;
};

/// Forwards to an engine and logs its answers.
class RecordingEngine final : public mc::FibreEngine {
  public:
    explicit RecordingEngine(std::unique_ptr<mc::FibreEngine> engine)
        : engine_(std::move(engine)) {}

    bool overlap(const mc::FibreModel& m, const mc::Conformation& c,
                 const mc::TrialMove& move) override;
    mc::InteractionEnergies energies(const mc::FibreModel& m, const mc::Conformation& c,
                                     const mc::TrialMove& move, bool full) override;
    void accepted(const mc::FibreModel& m, const mc::Conformation& c,
                  const mc::TrialMove& move) override {
        engine_->accepted(m, c, move);
    }
    void discarded(const mc::TrialMove& move) override { engine_->discarded(move); }
    void rebuilt(const mc::FibreModel& m, const mc::Conformation& c) override {
        engine_->rebuilt(m, c);
    }
    mc::RowUpkeep upkeep() const override { return engine_->upkeep(); }
    std::string name() const override { return engine_->name(); }

    const mc::FibreEngine& inner() const { return *engine_; }
    std::vector<EngineCall> calls;

  private:
    std::unique_ptr<mc::FibreEngine> engine_;
};

/// A fibre run directory: the model data, "pos.dat" and "seq.dat".
struct FibreCase {
    std::string positions;
    std::string sequence;
};

/// The two-nucleosome fibre of fibre_fixture.hpp, and the bundled
/// 12-nucleosome example (examples/fibre12).
FibreCase two_core_case();
FibreCase example12_case();
/// A long fibre spaced as the example: `cores` nucleosomes at linker
/// positions 20 + 27 i, the example's first 20 linker bases, then one fixed
/// 27-base unit repeated between the cores (the fibre of fibre_engine_bench).
FibreCase repeated_unit_case(int cores);

/// What one run leaves.
struct EngineRun {
    std::vector<EngineCall> calls;
    std::unique_ptr<mc::CycleRecord> record;
    std::unique_ptr<mc::FibreModel> model;
    std::unique_ptr<mc::Conformation> conformation;
    std::unique_ptr<RecordingEngine> engine;
};

/// Prepares `dir` for `fibre` (initial parameters at equilibrium), seeds the
/// generator with `seed` and runs `iterations` iterations of the cycle with
/// `engine` at the conditions `settings`, snapshots under dir/out.
EngineRun run_engine(const std::filesystem::path& dir, const FibreCase& fibre, int iterations,
                     const mc::CycleProfile& profile, std::unique_ptr<mc::FibreEngine> engine,
                     unsigned seed, const mc::ModelSettings& settings = {});

/// Energies of the two engines agree to this relative difference.
inline constexpr double kEngineEnergyTolerance = 1e-9;

/// Expects two runs of one fibre and seed to have made the same engine
/// calls with the same overlap decisions and energies within
/// kEngineEnergyTolerance, the same move tables and the same final
/// conformation bit for bit (of the phosphates, those of the reduced beads).
void expect_same_run(const EngineRun& ref, const EngineRun& fast);

/// The largest relative difference of any energy of two runs' calls.
double max_relative_difference(const EngineRun& ref, const EngineRun& fast);

}  // namespace testsupport
