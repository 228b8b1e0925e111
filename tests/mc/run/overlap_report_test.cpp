// The overlap report works from the coordinates alone (no tables of pairs)
// and names exactly the pairs the overlap test finds in its distance tables.
#include "mc/run/overlap_report.hpp"

#include <gtest/gtest.h>

#include "mc/fibre/distances.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

// Pairs the distance tables of nucl_dist and check_olap put inside a contact distance.
int pairs_in_tables(mc::FibreSystem& s) {
    const mc::OverlapThresholds limits = s.model.overlap;
    const auto inside = [](double d, double t) { return mc::kUnsetDistance < d && d < t; };
    int count = 0;
    for (int i = 0; i < s.sizes.red_bp_all; ++i) {
        for (int j = i + 2; j < s.sizes.red_bp_all; ++j) count += inside(s.d_bead[i][j], limits.bead);
    }
    for (int i = 0; i < s.sizes.no_nucl; ++i) {
        for (int j = 0; j < s.sizes.red_bp_all; ++j) {
            count += inside(s.d_nucl_bead[i][j], limits.nucl_bead);
        }
        for (int j = i + 1; j < s.sizes.no_nucl; ++j) count += inside(s.d_nucl[i][j], limits.nucl);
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
        mc::FibreSystem s(model);
        EXPECT_FALSE(s.pair_tables_allocated());
        s.helpars_mc = model.eq_mc;
        mc::build_working_set(s);
        const int l = s.sizes.len_all;
        const std::vector<mc::Overlap> report = mc::find_overlaps(s);

        s.allocate_pair_tables();
        mc::nucl_dist(l + 1, s.sizes.no_nucl, model.free_particles, model.bead_stride, s.bp_pos0,
                      model.bead_window, s.nucl_centre, s.nucl_pos, s.bp_pos, s.d_nucl,
                      s.d_nucl_bead, s.d_nucl_fl, s.fl_pos);
        const bool overlap = mc::check_olap(l + 1, model.free_particles, model.bead_stride,
                                            s.bp_pos0, s.bp_pos, model.overlap, s.d_bead, s.d_bp_fl,
                                            s.fl_pos, s.sizes.no_nucl, s.d_nucl, s.d_nucl_bead,
                                            s.d_nucl_fl, s.sizes.red_bp_all);
        EXPECT_EQ(!report.empty(), overlap);
        EXPECT_EQ(static_cast<int>(report.size()), pairs_in_tables(s));
    }
}

}  // namespace
