// The fibre cycle keeps its conformation consistent: after every iteration,
// whatever was decided, the working set and the store set equal bit for bit
// a full build of the current flexible parameters, and the nucleosome
// centres and the phosphates those of that chain (every row under the
// reference engine, the rows of the reduced phosphate beads under the fast
// engine, which reads no others).
// Scripted overlaps and rejections drive the pre-start paths.
#include "mc/run/fibre_cycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "mc/chain/chain.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/stretching_force.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;

bool same_bits(const double* a, const double* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// A full build of the current flexible parameters: the chain, the
// nucleosome centres and every phosphate.
struct FullBuild {
    explicit FullBuild(const mc::FibreModel& m)
        : helpars_all(mc::dbl_aloc2d(6, m.topology.fibre_steps())),
          names_all(mc::char_aloc2d(m.topology.fibre_steps(), mc::kNameSlot)),
          bp_pos(mc::dbl_aloc2d(m.topology.fibre_steps(), 3)),
          bp_pos0(mc::dbl_aloc2d(m.topology.fibre_steps() + 1, 3)),
          ph_mid(mc::dbl_aloc2d(m.topology.fibre_steps() + 1, 3)),
          ph_xyz(mc::dbl_aloc2d(2 * m.topology.fibre_steps() + 2, 3)),
          nucl_centre(mc::dbl_aloc2d(m.topology.cores(), 3)),
          bp_orient(mc::dbl_aloc3d(m.topology.fibre_steps(), 3, 3)),
          rot_mid(bp_orient),
          rot_step(bp_orient) {}

    void of(const mc::FibreModel& m, const mc::DoubleTable& parameters) {
        const int l = m.topology.fibre_steps();
        mc::cmb_link_nucl(parameters, m.helpars_nucl, helpars_all, m.names_mc, m.names_nucl,
                          names_all, m.topology.positions(), l, 0);
        mc::build_chain(l, 3, helpars_all, bp_pos, bp_orient, rot_mid, rot_step);
        mc::refresh_bp_pos0(l + 1, bp_pos0, bp_pos);
        mc::ph_pos(l + 1, ph_mid, bp_pos0, bp_orient, m.phosphate_radius, ph_xyz);
        mc::nucl_positions(nucl_centre, bp_orient, bp_pos, m.nucl_offset, m.topology.positions());
    }

    // The phosphates of the 2L placed rows, or the two of each reduced bead.
    ::testing::AssertionResult same_phosphates(const mc::FibreModel& m, const mc::DoubleTable& t,
                                               bool reduced) const {
        const int l = m.topology.fibre_steps();
        if (!reduced) {
            if (same_bits(t.data(), ph_xyz.data(), static_cast<std::size_t>(2 * l) * 3))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "phosphates";
        }
        for (int b = 0; b < m.topology.sizes().red_ph; ++b) {
            const int row = m.phosphate_stride() * b;
            if (!same_bits(t[row], ph_xyz[row], 6))
                return ::testing::AssertionFailure() << "reduced bead " << b;
        }
        return ::testing::AssertionSuccess();
    }

    mc::DoubleTable helpars_all;
    mc::CharTable names_all;
    mc::DoubleTable bp_pos, bp_pos0, ph_mid, ph_xyz, nucl_centre;
    mc::DoubleTable3 bp_orient, rot_mid, rot_step;
};

// What an engine reads of a trial equals a full build of the trial: the
// centres and the beads' origins when it tests overlaps, every origin and
// frame besides for an engine that reads every row, and the phosphates it
// reads when it forms the energies.
class TrialView {
  public:
    explicit TrialView(const mc::FibreModel& m) : full_(m) {}

    void before_overlap(const mc::FibreModel& m, const mc::Conformation& c) {
        ++views;
        full_.of(m, c.parameters());
        SCOPED_TRACE("trial " + std::to_string(views));
        const mc::BodyRows& bodies = c.bodies();
        for (int i = 0; i < m.topology.cores(); ++i) {
            ASSERT_TRUE(same_bits(bodies.centre(i), full_.nucl_centre[i], 3)) << "core " << i;
        }
        for (int b = 1; b < m.topology.sizes().red_bp_all; ++b) {
            ASSERT_TRUE(same_bits(bodies.bead(b), full_.bp_pos[m.bead_stride * b - 1], 3))
                << "bead " << b;
        }
        // The end a force pulls, under either upkeep.
        const int last = m.topology.fibre_steps() - 1;
        EXPECT_TRUE(same_bits(c.chain_end().data(), full_.bp_pos[last], 3)) << "chain end";
        if (c.upkeep() == mc::RowUpkeep::every_row) {
            const mc::ChainRows rows = c.every_row();
            EXPECT_TRUE(
                same_bits(rows.bp_pos.data(), full_.bp_pos.data(), full_.bp_pos.flat().size()));
            EXPECT_TRUE(same_bits(rows.bp_orient.data(), full_.bp_orient.data(),
                                  full_.bp_orient.flat().size()));
        }
    }
    void before_energies(const mc::FibreModel& m, const mc::Conformation& c) {
        SCOPED_TRACE("trial " + std::to_string(views));
        if (c.upkeep() == mc::RowUpkeep::every_row) {
            EXPECT_TRUE(full_.same_phosphates(m, c.every_row().ph_xyz, false));
            return;
        }
        for (int b = 0; b < m.topology.sizes().red_ph; ++b) {
            ASSERT_TRUE(
                same_bits(c.bodies().phosphates(b), full_.ph_xyz[m.phosphate_stride() * b], 6))
                << "reduced bead " << b;
        }
    }

    int views = 0;

  private:
    FullBuild full_;
};

// Delegates to an engine, but reports an overlap or returns a prohibitive
// energy at chosen evaluations (counted from 1).
class ScriptedEngine final : public mc::FibreEngine {
  public:
    ScriptedEngine(std::unique_ptr<mc::FibreEngine> inner, std::set<int> overlaps,
                   std::set<int> rejections)
        : inner_(std::move(inner)),
          overlaps_(std::move(overlaps)),
          rejections_(std::move(rejections)) {}

    bool overlap(const mc::FibreModel& m, const mc::Conformation& c,
                 const mc::TrialMove& move) override {
        ++calls_;
        if (view != nullptr) view->before_overlap(m, c);
        const bool real = inner_->overlap(m, c, move);
        return real || overlaps_.count(calls_) > 0;
    }
    mc::InteractionEnergies energies(const mc::FibreModel& m, const mc::Conformation& c,
                                     const mc::TrialMove& move, bool full) override {
        if (view != nullptr) view->before_energies(m, c);
        mc::InteractionEnergies e = inner_->energies(m, c, move, full);
        if (rejections_.count(calls_) > 0) e.bead_lj = 1e12;
        ++evaluations;
        last_energies = e;
        last_end_z = c.chain_end()[2];
        last_elastic = c.elastic_energy();
        return e;
    }
    void accepted(const mc::FibreModel& m, const mc::Conformation& c,
                  const mc::TrialMove& move) override {
        inner_->accepted(m, c, move);
    }
    void discarded(const mc::TrialMove& move) override { inner_->discarded(move); }
    void rebuilt(const mc::FibreModel& m, const mc::Conformation& c) override {
        inner_->rebuilt(m, c);
    }
    mc::RowUpkeep upkeep() const override { return inner_->upkeep(); }
    std::string name() const override { return "scripted"; }

    TrialView* view = nullptr;  ///< checks what the engine reads, when set
    // The last evaluation: its energies, the trial's end and elastic energy.
    int evaluations = 0;
    mc::InteractionEnergies last_energies;
    double last_end_z = 0.0;
    double last_elastic = 0.0;  ///< kcal/mol

  private:
    std::unique_ptr<mc::FibreEngine> inner_;
    std::set<int> overlaps_, rejections_;
    int calls_ = 0;
};

// After every iteration (or every read_every-th, the cycle left to run on
// with its sets behind one another in between): the accepted conformation
// compared with a fresh full build.
class ConsistencyCheck final : public mc::CycleObserver {
  public:
    ConsistencyCheck(mc::Conformation& c, int read_every)
        : c_(c), read_every_(read_every), full_(c.model()) {}

    void iteration_done(std::int64_t moves_done, std::int64_t /*accepted*/) override {
        if (++told_ % read_every_ != 0) return;
        ++checks;
        const mc::AcceptedConformation& a = c_.settle();
        const mc::FibreModel& m = a.model();
        full_.of(m, a.parameters());

        SCOPED_TRACE("after move " + std::to_string(moves_done));
        EXPECT_TRUE(same_bits(a.centres().data(), full_.nucl_centre.data(),
                              full_.nucl_centre.flat().size()));
        for (const mc::ChainSet* set : {&a.working(), &a.store()}) {
            EXPECT_TRUE(
                same_bits(set->bp_pos.data(), full_.bp_pos.data(), full_.bp_pos.flat().size()));
            EXPECT_TRUE(same_bits(set->bp_orient.data(), full_.bp_orient.data(),
                                  full_.bp_orient.flat().size()));
            EXPECT_TRUE(
                same_bits(set->rot_mid.data(), full_.rot_mid.data(), full_.rot_mid.flat().size()));
            EXPECT_TRUE(same_bits(set->rot_step.data(), full_.rot_step.data(),
                                  full_.rot_step.flat().size()));
            EXPECT_TRUE(
                full_.same_phosphates(m, set->ph_xyz, c_.upkeep() == mc::RowUpkeep::body_rows));
        }
    }

    int checks = 0;

  private:
    mc::Conformation& c_;
    int read_every_;
    int told_ = 0;
    FullBuild full_;
};

struct CycleCase {
    const char* name;
    mc::CycleProfile profile;
    std::set<int> overlaps;
    std::set<int> rejections;
    bool fast = false;   ///< the scripted engine delegates to the fast engine
    int read_every = 1;  ///< iterations between two reads of the conformation
};

void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

class FibreCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FibreCycle, WorkingAndStoreSetsEqualAFullBuildAfterEveryIteration) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    testsupport::ScopedCwd cwd(dir.path());
    const mc::FibreModel model = testsupport::read_fixture_model();
    const CycleCase& c = GetParam();
    ScriptedEngine engine(c.fast ? mc::make_fast_engine() : mc::make_reference_engine(), c.overlaps,
                          c.rejections);
    EXPECT_EQ(engine.upkeep() == mc::RowUpkeep::body_rows, c.fast);
    mc::Conformation conformation(model, engine.upkeep(),
                                  mc::starting_parameters(model, model.eq_mc));
    mc::CycleRecord record(300, 1);
    ConsistencyCheck check(conformation, c.read_every);
    TrialView view(model);
    engine.view = &view;
    std::srand(4242);
    mc::run_cycle(model, conformation, engine, c.profile, dir.path().string(), record, &check);
    EXPECT_GE(check.checks, 300 / c.read_every);
    EXPECT_GE(view.views, 300);
    EXPECT_GT(record.accepted_count(), 10);
    EXPECT_LT(record.accepted_count(), 299);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FibreCycle,
    ::testing::Values(
        CycleCase{"plain", {true, false, false, false}, {}, {}},
        // First move overlaps twice (repeated), then an overlap at move 1.
        CycleCase{"prestart_overlaps", {true, false, false, false}, {1, 2, 4}, {}},
        // Move 1 rejected twice, later overlaps and rejections.
        CycleCase{"prestart_rejections", {true, false, false, false}, {9}, {2, 3, 7}},
        // The early driver does not repeat: an overlap and a rejection at move 1.
        CycleCase{"early_overlap", {false, false, false, true}, {2}, {}},
        CycleCase{"early_rejection", {false, false, false, true}, {}, {2}},
        // The same paths with the fast engine's reduced phosphates.
        CycleCase{"plain_fast", {true, false, false, false}, {}, {}, true},
        CycleCase{"prestart_overlaps_fast", {true, false, false, false}, {1, 2, 4}, {}, true},
        CycleCase{"prestart_rejections_fast", {true, false, false, false}, {9}, {2, 3, 7}, true},
        CycleCase{"early_rejection_fast", {false, false, false, true}, {}, {2}, true},
        // The conformation read every seventh iteration only: the sets lag
        // behind one another, and the cores' frames are completed, only then.
        CycleCase{"read_every_seventh", {true, false, false, false}, {5, 12}, {3, 20}, false, 7},
        CycleCase{
            "read_every_seventh_fast", {true, false, false, false}, {5, 12}, {3, 20}, true, 7}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Under a force, each evaluated trial is tested on the model's energy and
// the load's, -F z_end (kcal/mol over 23, the elastic divisor leaving it
// alone), z_end the trial's last origin: the total the cycle records for
// the test equals that sum, under either engine.
class LoadCheck final : public mc::CycleObserver {
public:
    LoadCheck(const ScriptedEngine& engine, const mc::CycleRecord& record, const mc::FibreModel& m)
        : engine_(engine), record_(record), m_(m) {}
    void iteration_done(std::int64_t /*moves_done*/, std::int64_t /*accepted*/) override {
        if (engine_.evaluations == seen_) return;
        seen_ = engine_.evaluations;
        const mc::InteractionEnergies& e = engine_.last_energies;
        const double load = -m_.settings.force * engine_.last_end_z *
                            mc::kKcalPerPicoNewtonAngstrom / mc::kKcalPerEv;
        const double expected = e.bead_lj + e.bead_dh + e.nucl_lj + e.nucl_dh +
                                engine_.last_elastic / mc::kKcalPerEv / m_.settings.elastic_divisor +
                                load;
        EXPECT_NEAR(record_.trial_total, expected, 1e-9) << "evaluation " << seen_;
        loads.push_back(load);
    }
    std::vector<double> loads;

private:
    const ScriptedEngine& engine_;
    const mc::CycleRecord& record_;
    const mc::FibreModel& m_;
    int seen_ = 0;
};

TEST(FibreCycleForce, TheTestTakesTheLoadOfTheTrialsEnd) {
    for (bool fast : {false, true}) {
        TempDir dir;
        testsupport::prepare_fibre_dir(dir);
        testsupport::ScopedCwd cwd(dir.path());
        mc::FibreModel model = testsupport::read_fixture_model();
        model.settings.force = 7.5;
        ScriptedEngine engine(fast ? mc::make_fast_engine() : mc::make_reference_engine(), {}, {});
        mc::Conformation conformation(model, engine.upkeep(),
                                      mc::starting_parameters(model, model.eq_mc));
        mc::CycleRecord record(200, 1);
        LoadCheck check(engine, record, model);
        std::srand(99);
        mc::run_cycle(model, conformation, engine, {true, false, false, false},
                      dir.path().string(), record, &check);
        ASSERT_GT(check.loads.size(), 100u);
        // A load far above the tolerance: a unit, a sign or a divisor off
        // would not pass above.
        EXPECT_GT(std::fabs(check.loads.back()), 0.01);
    }
}

}  // namespace
