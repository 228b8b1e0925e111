// The overlap report works from the coordinates alone (no tables of pairs)
// and names exactly the pairs the overlap test finds in its distance tables.
#include "mc/run/overlap_report.hpp"

#include <gtest/gtest.h>

#include "mc/fibre/distances.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

// The distance tables of nucl_dist and check_olap for a fibre.
struct OverlapTables {
    explicit OverlapTables(const mc::FibreSizes& s)
        : bp_pos0(mc::dbl_aloc2d(s.len_all + 1, 3)),
          d_bead(mc::dbl_aloc2d(s.red_bp_all, s.red_bp_all)),
          d_bp_fl(mc::dbl_aloc2d(s.len_all + 1, 0)),
          d_nucl(mc::dbl_aloc2d(s.no_nucl, s.no_nucl)),
          d_nucl_bead(mc::dbl_aloc2d(s.no_nucl, s.red_bp_all)),
          d_nucl_fl(mc::dbl_aloc2d(s.no_nucl, 0)),
          fl_pos(mc::dbl_aloc2d(0, 3)) {}

    mc::DoubleTable bp_pos0, d_bead, d_bp_fl, d_nucl, d_nucl_bead, d_nucl_fl, fl_pos;
};

// Pairs the distance tables put inside a contact distance.
int pairs_in_tables(const OverlapTables& t, const mc::FibreModel& m) {
    const mc::OverlapThresholds limits = m.overlap;
    const mc::FibreSizes& s = m.topology.sizes();
    const auto inside = [](double d, double threshold) {
        return mc::kUnsetDistance < d && d < threshold;
    };
    int count = 0;
    for (int i = 0; i < s.red_bp_all; ++i) {
        for (int j = i + 2; j < s.red_bp_all; ++j) count += inside(t.d_bead[i][j], limits.bead);
    }
    for (int i = 0; i < s.no_nucl; ++i) {
        for (int j = 0; j < s.red_bp_all; ++j) {
            count += inside(t.d_nucl_bead[i][j], limits.nucl_bead);
        }
        for (int j = i + 1; j < s.no_nucl; ++j) count += inside(t.d_nucl[i][j], limits.nucl);
    }
    return count;
}

TEST(OverlapReport, NamesThePairsOfTheOverlapTestWithoutItsTables) {
    // Two starts where beads touch beads and a core, and a clear one.
    for (const char* positions : {"10 22\n", "10 34\n", "10 180\n"}) {
        SCOPED_TRACE(positions);
        testsupport::TempDir dir;
        testsupport::prepare_fibre_dir(dir, positions);
        const testsupport::ScopedCwd cwd(dir.path());
        const mc::FibreModel model = testsupport::read_fixture_model();
        const std::vector<mc::Overlap> report = mc::start_overlaps(model, model.eq_mc);

        mc::Conformation c(model, mc::RowUpkeep::every_row,
                           mc::starting_parameters(model, model.eq_mc));
        const mc::ChainRows rows = c.every_row();
        const mc::FibreSizes& s = model.topology.sizes();
        OverlapTables t(s);
        mc::nucl_dist(s.len_all + 1, s.no_nucl, model.free_particles, model.bead_stride, t.bp_pos0,
                      model.bead_window, rows.nucl_centre, model.topology.positions(), rows.bp_pos,
                      t.d_nucl, t.d_nucl_bead, t.d_nucl_fl, t.fl_pos);
        const bool overlap =
            mc::check_olap(s.len_all + 1, model.free_particles, model.bead_stride, t.bp_pos0,
                           rows.bp_pos, model.overlap, t.d_bead, t.d_bp_fl, t.fl_pos, s.no_nucl,
                           t.d_nucl, t.d_nucl_bead, t.d_nucl_fl, s.red_bp_all);
        EXPECT_EQ(!report.empty(), overlap);
        EXPECT_EQ(static_cast<int>(report.size()), pairs_in_tables(t, model));
    }
}

}  // namespace
