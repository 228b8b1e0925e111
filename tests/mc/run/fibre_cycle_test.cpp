// The fibre cycle keeps its conformation consistent: after every iteration,
// whatever was decided, the working set and the store set equal bit for bit
// a full build of the current flexible parameters, and the phosphates those
// of that chain (every row under the reference engine, the rows of the
// reduced phosphate beads under the fast engine, which reads no others).
// Scripted overlaps and rejections drive the pre-start paths.
#include "mc/run/fibre_cycle.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "mc/fibre/bodies.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/distances.hpp"
#include "mc/model/energy.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/fibre/fibre.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;

// Delegates to an engine, but reports an overlap or returns a prohibitive
// energy at chosen evaluations (counted from 1).
class ScriptedEngine final : public mc::FibreEngine {
public:
    ScriptedEngine(std::unique_ptr<mc::FibreEngine> inner, std::set<int> overlaps,
                   std::set<int> rejections)
        : inner_(std::move(inner)),
          overlaps_(std::move(overlaps)),
          rejections_(std::move(rejections)) {}

    bool overlap(mc::FibreSystem& s, int changed, bool full) override {
        ++calls_;
        const bool real = inner_->overlap(s, changed, full);
        return real || overlaps_.count(calls_) > 0;
    }
    mc::InteractionEnergies energies(mc::FibreSystem& s, int changed, bool full) override {
        mc::InteractionEnergies e = inner_->energies(s, changed, full);
        if (rejections_.count(calls_) > 0) e.bead_lj = 1e12;
        return e;
    }
    void accepted(mc::FibreSystem& s, int changed) override { inner_->accepted(s, changed); }
    void discarded(mc::FibreSystem& s, int changed) override { inner_->discarded(s, changed); }
    void rebuilt(mc::FibreSystem& s) override { inner_->rebuilt(s); }
    bool reduced_phosphates() const override { return inner_->reduced_phosphates(); }
    std::string name() const override { return "scripted"; }

private:
    std::unique_ptr<mc::FibreEngine> inner_;
    std::set<int> overlaps_, rejections_;
    int calls_ = 0;
};

bool same_bits(const double* a, const double* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// After every iteration: compare with a fresh full build.
class ConsistencyCheck final : public mc::CycleObserver {
public:
    ConsistencyCheck(mc::FibreSystem& s, bool reduced_phosphates)
        : s_(s),
          reduced_(reduced_phosphates),
          helpars_all_(s.helpars_all),
          bp_pos_(s.bp_pos),
          bp_pos0_(s.bp_pos0),
          ph_mid_(s.ph_mid),
          ph_xyz_(s.ph_xyz),
          bp_orient_(s.bp_orient),
          rot_mid_(s.rot_mid),
          rot_step_(s.rot_step) {}

    void iteration_done(int moves_done, int /*accepted*/) override {
        ++checks;
        const int l = s_.sizes.len_all;
        mc::cmb_link_nucl(s_.helpars_mc, s_.helpars_nucl, helpars_all_, s_.names_mc,
                          s_.names_nucl, s_.names_all, s_.nucl_pos, l, 0);
        mc::cart_rec_old(l, 3, helpars_all_, bp_pos_, bp_orient_, rot_mid_, rot_step_);
        mc::refresh_bp_pos0(l + 1, bp_pos0_, bp_pos_);
        mc::ph_pos(l + 1, ph_mid_, bp_pos0_, bp_orient_, mc::kPhosphateRadius, ph_xyz_);

        SCOPED_TRACE("after move " + std::to_string(moves_done));
        for (const mc::DoubleTable* t : {&s_.bp_pos, &s_.bp_pos_store}) {
            EXPECT_TRUE(same_bits(t->data(), bp_pos_.data(), bp_pos_.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.bp_orient, &s_.bp_orient_store}) {
            EXPECT_TRUE(same_bits(t->data(), bp_orient_.data(), bp_orient_.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.rot_mid, &s_.rot_mid_store}) {
            EXPECT_TRUE(same_bits(t->data(), rot_mid_.data(), rot_mid_.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.rot_step, &s_.rot_step_store}) {
            EXPECT_TRUE(same_bits(t->data(), rot_step_.data(), rot_step_.flat().size()));
        }
        // The phosphates of the 2L placed rows, or the two of each reduced bead.
        for (const mc::DoubleTable* t : {&s_.ph_xyz, &s_.ph_xyz_store}) {
            if (!reduced_) {
                EXPECT_TRUE(
                    same_bits(t->data(), ph_xyz_.data(), static_cast<std::size_t>(2 * l) * 3));
                continue;
            }
            for (int m = 0; m < s_.sizes.red_ph; ++m) {
                const int row = mc::kPhosphateStride * m;
                ASSERT_TRUE(same_bits((*t)[row], ph_xyz_[row], 6)) << "reduced bead " << m;
            }
        }
    }

    int checks = 0;

private:
    mc::FibreSystem& s_;
    bool reduced_;
    mc::DoubleTable helpars_all_, bp_pos_, bp_pos0_, ph_mid_, ph_xyz_;
    mc::DoubleTable3 bp_orient_, rot_mid_, rot_step_;
};

struct CycleCase {
    const char* name;
    mc::CycleProfile profile;
    std::set<int> overlaps;
    std::set<int> rejections;
    bool fast = false;  ///< the scripted engine delegates to the fast engine
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class FibreCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FibreCycle, WorkingAndStoreSetsEqualAFullBuildAfterEveryIteration) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    testsupport::ScopedCwd cwd(dir.path());
    const mc::FibreInputs inputs{"pos.dat", "seq.dat", false};
    std::vector<int> positions = mc::read_positions(inputs);
    mc::FibreSystem s(mc::measure_fibre(inputs, positions), positions);
    mc::read_model_data(s, inputs, false);
    s.helpars_mc = s.eq_mc;
    mc::write_initial_parameters("conf_fiber.dat", s.sizes.itot_mc, s.helpars_mc);
    mc::set_up_model(s, inputs, 300, false);

    const CycleCase& c = GetParam();
    ScriptedEngine engine(c.fast ? mc::make_fast_engine() : mc::make_reference_engine(),
                          c.overlaps, c.rejections);
    mc::CycleRecord record(300, 1);
    ConsistencyCheck check(s, engine.reduced_phosphates());
    EXPECT_EQ(engine.reduced_phosphates(), c.fast);
    std::srand(4242);
    mc::run_cycle(s, engine, c.profile, dir.path().string(), record, &check);
    EXPECT_GE(check.checks, 300);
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
        CycleCase{"early_rejection_fast", {false, false, false, true}, {}, {2}, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
