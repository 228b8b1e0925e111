// The conformation's trial protocol: whatever sequence of accepted and
// discarded trials it went through, its settled state equals a conformation
// built afresh from the same parameters, bit for bit, under either upkeep;
// and the readers it hands out are refused where their rows may be stale.
#include "mc/fibre/conformation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "mc/base/errors.hpp"
#include "mc/fibre/step_mover.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

// Drives a conformation through trials and checks its settled state against a rebuilt one. The
// fixture builds one model per test; the parameterized test runs draw, begin, optional phosphate
// placement, then accept or reject, and settles at intervals to compare both chain sets by their
// bytes. A second test makes calls out of order and expects them to throw. Comparison by memcmp
// admits no rounding difference, and even 0.0 and -0.0 count as different.
bool same_bits(const double* a, const double* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(double)) == 0;
}

class ConformationTrials : public ::testing::TestWithParam<mc::RowUpkeep> {
  protected:
    void SetUp() override {
        testsupport::prepare_fibre_dir(dir_);
        const testsupport::ScopedCwd cwd(dir_.path());
        model_ = std::make_unique<mc::FibreModel>(testsupport::read_fixture_model());
    }
    // Declared before the model, so the directory outlives it: members are destroyed in reverse
    // order.
    testsupport::TempDir dir_;
    std::unique_ptr<mc::FibreModel> model_;
};

TEST_P(ConformationTrials, SettledStateEqualsAFreshBuildAfterAnySequenceOfTrials) {
    const mc::FibreModel& m = *model_;
    mc::Conformation c(m, GetParam(), mc::starting_parameters(m, m.eq_mc));
    mc::StepMover mover(m);
    std::srand(99);
    for (int t = 0; t < 60; ++t) {
        const mc::Trial trial = mover.draw(c, c.elastic_energy(), t % 17 == 0);
        c.begin_trial(trial.move);
        // Overlapping trials (every third) are discarded before their
        // phosphates; the others are accepted or rejected.
        const bool overlaps = t % 3 == 1;
        if (!overlaps) c.place_phosphates();
        // With the overlap rule this gives three outcomes: t = 3 is accepted, t = 7 is discarded
        // before its phosphates, and t = 11 is rejected after they were placed.
        if (!overlaps && (t % 3 == 0 || t % 5 == 0)) {
            c.accept();
        } else {
            c.reject();
        }
        // Settling only at t = 3, 7, 11 and so on lets up to four trials pile up between checks,
        // so rows left behind by several trials must all be caught up at once.
        if (t % 4 != 3) continue;

        SCOPED_TRACE("after trial " + std::to_string(t));
        const mc::AcceptedConformation& a = c.settle();
        mc::Conformation fresh(m, GetParam(), mc::starting_parameters(m, a.parameters()));
        const mc::AcceptedConformation& f = fresh.settle();
        // Six doubles per fibre step under every_row. Under body_rows the count is 0, the
        // comparison below passes on no bytes, and the loop over the beads does the checking.
        const std::size_t phosphates =
            GetParam() == mc::RowUpkeep::every_row ? 6u * m.topology.fibre_steps() : 0u;
        // Both sets are held against the fresh working set, so settling must also leave them equal
        // to each other.
        for (const mc::ChainSet* set : {&a.working(), &a.store()}) {
            ASSERT_TRUE(same_bits(set->bp_pos.data(), f.bp_pos().data(), f.bp_pos().flat().size()));
            ASSERT_TRUE(same_bits(set->bp_orient.data(), f.bp_orient().data(),
                                  f.bp_orient().flat().size()));
            // Every phosphate, or those of the reduced beads.
            ASSERT_TRUE(same_bits(set->ph_xyz.data(), f.working().ph_xyz.data(), phosphates));
            for (int b = 0; b < m.topology.sizes().red_ph; ++b) {
                const int row = m.phosphate_stride() * b;
                ASSERT_TRUE(same_bits(set->ph_xyz[row], f.working().ph_xyz[row], 6))
                    << "phosphate bead " << b;
            }
        }
        ASSERT_TRUE(same_bits(a.centres().data(), f.centres().data(), f.centres().flat().size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Upkeep, ConformationTrials,
                         ::testing::Values(mc::RowUpkeep::every_row, mc::RowUpkeep::body_rows),
                         [](const auto& param_info) {
                             return param_info.param == mc::RowUpkeep::every_row ? "every_row"
                                                                                 : "body_rows";
                         });

// A plain test on a parameterized fixture: neither it nor SetUp may call GetParam, so each upkeep
// is named outright.
TEST_F(ConformationTrials, ReadersAreRefusedWhereTheirRowsMayBeStale) {
    const mc::FibreModel& m = *model_;
    mc::Conformation c(m, mc::RowUpkeep::body_rows, mc::starting_parameters(m, m.eq_mc));
    EXPECT_THROW(c.every_row(), mc::Error);
    mc::StepMover mover(m);
    std::srand(5);
    const mc::Trial trial = mover.draw(c, c.elastic_energy(), false);
    c.begin_trial(trial.move);
    EXPECT_NO_THROW(c.bodies());
    // These refused calls must leave the open trial intact, since it is still rejected further
    // down.
    EXPECT_THROW(c.settle(), mc::Error);
    EXPECT_THROW(c.begin_trial(trial.move), mc::Error);
    mc::Conformation reference(m, mc::RowUpkeep::every_row, mc::starting_parameters(m, m.eq_mc));
    reference.begin_trial(trial.move);
    EXPECT_THROW(reference.accept(), mc::Error) << "accepted before its phosphates were placed";
    c.reject();
    // Rejecting ends the trial but does not make the rows readable again; settle has to come
    // first.
    EXPECT_THROW(c.bodies(), mc::Error);
    c.settle();
    EXPECT_NO_THROW(c.bodies());
}

}  // namespace
