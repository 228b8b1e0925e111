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

bool same_bits(const double* a, const double* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

// A full build of a system's current flexible parameters: the chain, the
// nucleosome centres and every phosphate.
struct FullBuild {
    explicit FullBuild(const mc::FibreSystem& s)
        : helpars_all(s.helpars_all),
          names_all(s.names_all),
          bp_pos(s.bp_pos),
          bp_pos0(s.bp_pos0),
          ph_mid(s.ph_mid),
          ph_xyz(s.ph_xyz),
          nucl_centre(s.nucl_centre),
          bp_orient(s.bp_orient),
          rot_mid(s.rot_mid),
          rot_step(s.rot_step) {}

    void of(const mc::FibreSystem& s) {
        const int l = s.sizes.len_all;
        mc::cmb_link_nucl(s.helpars_mc, s.model.helpars_nucl, helpars_all, s.model.names_mc,
                          s.model.names_nucl,
                          names_all, s.nucl_pos, l, 0);
        mc::cart_rec_old(l, 3, helpars_all, bp_pos, bp_orient, rot_mid, rot_step);
        mc::refresh_bp_pos0(l + 1, bp_pos0, bp_pos);
        mc::ph_pos(l + 1, ph_mid, bp_pos0, bp_orient, s.model.phosphate_radius, ph_xyz);
        mc::nucl_positions(nucl_centre, bp_orient, bp_pos, s.model.nucl_offset, s.nucl_pos);
    }

    // The phosphates of the 2L placed rows, or the two of each reduced bead.
    ::testing::AssertionResult same_phosphates(const mc::FibreSystem& s, const mc::DoubleTable& t,
                                               bool reduced) const {
        const int l = s.sizes.len_all;
        if (!reduced) {
            if (same_bits(t.data(), ph_xyz.data(), static_cast<std::size_t>(2 * l) * 3))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "phosphates";
        }
        for (int m = 0; m < s.sizes.red_ph; ++m) {
            const int row = s.model.phosphate_stride() * m;
            if (!same_bits(t[row], ph_xyz[row], 6))
                return ::testing::AssertionFailure() << "reduced bead " << m;
        }
        return ::testing::AssertionSuccess();
    }

    mc::DoubleTable helpars_all;
    mc::CharTable names_all;
    mc::DoubleTable bp_pos, bp_pos0, ph_mid, ph_xyz, nucl_centre;
    mc::DoubleTable3 bp_orient, rot_mid, rot_step;
};

// What an engine reads of a trial equals a full build of the trial: the
// centres and the origins of the beads' rows (kBeadStride m - 1 and
// kBeadStride m) when it tests overlaps, every origin and frame besides for
// an engine that reads every phosphate, and the phosphates it reads when it
// forms the energies.
class TrialView {
public:
    explicit TrialView(const mc::FibreSystem& s) : full_(s) {}

    void before_overlap(const mc::FibreSystem& s, bool reduced) {
        ++views;
        full_.of(s);
        SCOPED_TRACE("trial " + std::to_string(views));
        EXPECT_TRUE(same_bits(s.nucl_centre.data(), full_.nucl_centre.data(),
                              full_.nucl_centre.flat().size()));
        const int l = s.sizes.len_all;
        if (!reduced) {
            EXPECT_TRUE(same_bits(s.bp_pos.data(), full_.bp_pos.data(), full_.bp_pos.flat().size()));
            EXPECT_TRUE(same_bits(s.bp_orient.data(), full_.bp_orient.data(),
                                  full_.bp_orient.flat().size()));
            return;
        }
        for (int row = s.model.bead_stride - 1; row < l; row += s.model.bead_stride) {
            for (int r = row; r < std::min(row + 2, l); ++r) {
                ASSERT_TRUE(same_bits(s.bp_pos[r], full_.bp_pos[r], 3)) << "row " << r;
            }
        }
    }
    void before_energies(const mc::FibreSystem& s, bool reduced) {
        SCOPED_TRACE("trial " + std::to_string(views));
        EXPECT_TRUE(full_.same_phosphates(s, s.ph_xyz, reduced));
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

    bool overlap(mc::FibreSystem& s, int changed, bool full) override {
        ++calls_;
        if (view != nullptr) view->before_overlap(s, reduced_phosphates());
        const bool real = inner_->overlap(s, changed, full);
        return real || overlaps_.count(calls_) > 0;
    }
    mc::InteractionEnergies energies(mc::FibreSystem& s, int changed, bool full) override {
        if (view != nullptr) view->before_energies(s, reduced_phosphates());
        mc::InteractionEnergies e = inner_->energies(s, changed, full);
        if (rejections_.count(calls_) > 0) e.bead_lj = 1e12;
        return e;
    }
    void accepted(mc::FibreSystem& s, int changed) override { inner_->accepted(s, changed); }
    void discarded(mc::FibreSystem& s, int changed) override { inner_->discarded(s, changed); }
    void rebuilt(mc::FibreSystem& s) override { inner_->rebuilt(s); }
    bool reduced_phosphates() const override { return inner_->reduced_phosphates(); }
    std::string name() const override { return "scripted"; }

    TrialView* view = nullptr;  ///< checks what the engine reads, when set

private:
    std::unique_ptr<mc::FibreEngine> inner_;
    std::set<int> overlaps_, rejections_;
    int calls_ = 0;
};

// After every iteration (or every read_every-th, the cycle left to run on
// with its sets behind one another in between): compare with a fresh full
// build.
class ConsistencyCheck final : public mc::CycleObserver {
public:
    ConsistencyCheck(mc::FibreSystem& s, bool reduced_phosphates, int read_every)
        : s_(s), reduced_(reduced_phosphates), read_every_(read_every), full_(s) {}

    bool reads_conformation() const override { return (told_ + 1) % read_every_ == 0; }

    void iteration_done(int moves_done, int /*accepted*/) override {
        if (++told_ % read_every_ != 0) return;
        ++checks;
        full_.of(s_);

        SCOPED_TRACE("after move " + std::to_string(moves_done));
        EXPECT_TRUE(same_bits(s_.nucl_centre.data(), full_.nucl_centre.data(),
                              full_.nucl_centre.flat().size()));
        for (const mc::DoubleTable* t : {&s_.bp_pos, &s_.bp_pos_store}) {
            EXPECT_TRUE(same_bits(t->data(), full_.bp_pos.data(), full_.bp_pos.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.bp_orient, &s_.bp_orient_store}) {
            EXPECT_TRUE(
                same_bits(t->data(), full_.bp_orient.data(), full_.bp_orient.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.rot_mid, &s_.rot_mid_store}) {
            EXPECT_TRUE(same_bits(t->data(), full_.rot_mid.data(), full_.rot_mid.flat().size()));
        }
        for (const mc::DoubleTable3* t : {&s_.rot_step, &s_.rot_step_store}) {
            EXPECT_TRUE(
                same_bits(t->data(), full_.rot_step.data(), full_.rot_step.flat().size()));
        }
        for (const mc::DoubleTable* t : {&s_.ph_xyz, &s_.ph_xyz_store}) {
            EXPECT_TRUE(full_.same_phosphates(s_, *t, reduced_));
        }
    }

    int checks = 0;

private:
    mc::FibreSystem& s_;
    bool reduced_;
    int read_every_;
    int told_ = 0;
    FullBuild full_;
};

struct CycleCase {
    const char* name;
    mc::CycleProfile profile;
    std::set<int> overlaps;
    std::set<int> rejections;
    bool fast = false;  ///< the scripted engine delegates to the fast engine
    int read_every = 1;  ///< iterations between two reads of the conformation
};

void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class FibreCycle : public ::testing::TestWithParam<CycleCase> {};

TEST_P(FibreCycle, WorkingAndStoreSetsEqualAFullBuildAfterEveryIteration) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    testsupport::ScopedCwd cwd(dir.path());
    const mc::FibreModel model = testsupport::read_fixture_model();
    mc::FibreSystem s(model);
    mc::write_initial_parameters("conf_fiber.dat", s.sizes.itot_mc, model.eq_mc);
    mc::set_up_start(s, mc::read_starting_parameters(model, false, 300));

    const CycleCase& c = GetParam();
    ScriptedEngine engine(c.fast ? mc::make_fast_engine() : mc::make_reference_engine(),
                          c.overlaps, c.rejections);
    mc::CycleRecord record(300, 1);
    ConsistencyCheck check(s, engine.reduced_phosphates(), c.read_every);
    TrialView view(s);
    engine.view = &view;
    EXPECT_EQ(engine.reduced_phosphates(), c.fast);
    std::srand(4242);
    mc::run_cycle(s, engine, c.profile, dir.path().string(), record, &check);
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

}  // namespace
