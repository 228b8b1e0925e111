// The overlap report works from the coordinates alone (no tables of pairs)
// and names exactly the pairs the overlap test finds in its distance tables,
// in the order of a search over all pairs.
#include "mc/run/overlap_report.hpp"

#include <gtest/gtest.h>

#include "mc/fibre/distances.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

// The distance tables of nucl_dist and check_olap for a fibre.
struct OverlapTables {
    // The three tables with a zero extent hold no elements; they exist because nucl_dist and
    // check_olap take them as arguments.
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
    // Both bounds are strict: an entry still at kUnsetDistance is no pair, and a distance equal to
    // the threshold is no contact.
    const auto inside = [](double d, double threshold) {
        return mc::kUnsetDistance < d && d < threshold;
    };
    int count = 0;
    for (int i = 0; i < s.red_bp_all; ++i) {
        // Starting at i + 2 counts each pair once and leaves out neighbouring beads. With 5 beads
        // that is 3 + 2 + 1 = 6 pairs.
        for (int j = i + 2; j < s.red_bp_all; ++j) count += inside(t.d_bead[i][j], limits.bead);
    }
    for (int i = 0; i < s.no_nucl; ++i) {
        for (int j = 0; j < s.red_bp_all; ++j) {
            // No window test here, unlike overlaps_of_all_pairs: the count takes d_nucl_bead as
            // nucl_dist left it, and nucl_dist was given the bead window.
            count += inside(t.d_nucl_bead[i][j], limits.nucl_bead);
        }
        // Neighbouring cores do count, so this starts at i + 1, not i + 2 as for beads.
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
        // The model is read without a path argument, so the working directory has to be set first.
        // Declared after dir, cwd is also destroyed before it.
        const testsupport::ScopedCwd cwd(dir.path());
        const mc::FibreModel model = testsupport::read_fixture_model();
        const std::vector<mc::Overlap> report = mc::start_overlaps(model, model.eq_mc);

        mc::Conformation c(model, mc::RowUpkeep::every_row,
                           mc::starting_parameters(model, model.eq_mc));
        const mc::ChainRows rows = c.every_row();
        const mc::FibreSizes& s = model.topology.sizes();
        OverlapTables t(s);
        // Has to run before check_olap, which takes the nucleosome tables filled here. The bead
        // table d_bead goes to check_olap alone, so pairs_in_tables can count only after both
        // calls.
        mc::nucl_dist(s.len_all + 1, s.no_nucl, model.free_particles, model.bead_stride, t.bp_pos0,
                      model.bead_window, rows.nucl_centre, model.topology.positions(), rows.bp_pos,
                      t.d_nucl, t.d_nucl_bead, t.d_nucl_fl, t.fl_pos);
        const bool overlap =
            mc::check_olap(s.len_all + 1, model.free_particles, model.bead_stride, t.bp_pos0,
                           rows.bp_pos, model.overlap, t.d_bead, t.d_bp_fl, t.fl_pos, s.no_nucl,
                           t.d_nucl, t.d_nucl_bead, t.d_nucl_fl, s.red_bp_all);
        // Only the verdict and the number of pairs are compared here; the test over all pairs
        // below compares names, distances and order.
        EXPECT_EQ(!report.empty(), overlap);
        EXPECT_EQ(static_cast<int>(report.size()), pairs_in_tables(t, model));
    }
}

// The rules of the overlap test over every pair, in index order.
std::vector<mc::Overlap> overlaps_of_all_pairs(const mc::AcceptedConformation& c) {
    const mc::FibreModel& m = c.model();
    const mc::FibreSizes& s = m.topology.sizes();
    const mc::OverlapThresholds limits = m.overlap;
    const int k = m.bead_stride;
    const auto bead = [k](int b) {
        // Bead b sits at base pair k * b: with a stride of 7, bead 3 is base pair 21. The wording
        // has to match the report's, since the descriptions are compared as text, and the counts
        // by kind rely on the prefix "reduced".
        return "reduced bead " + std::to_string(b) + " (base pair " + std::to_string(k * b) + ")";
    };
    const auto nucleosome = [](int i) { return "nucleosome " + std::to_string(i); };
    const auto close = [](double d, double t) { return mc::kUnsetDistance < d && d < t; };
    std::vector<mc::Overlap> all;
    for (int i = 0; i < s.red_bp_all; ++i) {
        for (int j = i + 2; j < s.red_bp_all; ++j) {
            const double d = mc::dist(c.origin(k * i), c.origin(k * j));
            if (close(d, limits.bead)) all.push_back({bead(i), bead(j), d, limits.bead});
        }
    }
    for (int i = 0; i < s.no_nucl; ++i) {
        // The bound is an integer quotient, not red_bp_all as in the bead loop: with len_all 100
        // and k 7 it visits beads 0 to 13, the last at base pair 91.
        for (int b = 0; b < s.len_all / k; ++b) {
            // Beads in the window counted from this core's own start are left out; the same bead
            // is still tested against the other cores.
            if (mc::in_bead_window(k * b, m.topology.core_start(i), m.bead_window)) continue;
            const double d = mc::dist(c.centres()[i], c.origin(k * b));
            if (close(d, limits.nucl_bead)) {
                all.push_back({nucleosome(i), bead(b), d, limits.nucl_bead});
            }
        }
    }
    for (int i = 0; i < s.no_nucl; ++i) {
        for (int j = i + 1; j < s.no_nucl; ++j) {
            const double d = mc::dist(c.centres()[i], c.centres()[j]);
            if (close(d, limits.nucl)) {
                all.push_back({nucleosome(i), nucleosome(j), d, limits.nucl});
            }
        }
    }
    return all;
}

TEST(OverlapReport, ListsTheOverlapsOfASearchOverAllPairsInItsOrder) {
    // Sixteen cores 20 linker base pairs apart: they and their DNA clash in
    // every way, across many cells.
    testsupport::TempDir dir;
    testsupport::copy_data_files(dir.path(), testsupport::kFibreDataFiles);
    testsupport::write_crowded_fibre(dir.path(), 16);
    const testsupport::ScopedCwd cwd(dir.path());
    const mc::FibreModel model = testsupport::read_fixture_model();
    mc::Conformation c(model, mc::RowUpkeep::body_rows,
                       mc::starting_parameters(model, model.eq_mc));
    const mc::AcceptedConformation& accepted = c.settle();

    const std::vector<mc::Overlap> expected = overlaps_of_all_pairs(accepted);
    const std::vector<mc::Overlap> report = mc::find_overlaps(accepted);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same n.
    ASSERT_EQ(report.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(mc::describe(report[n]), mc::describe(expected[n])) << n;
        // Compared without a tolerance, so the report has to arrive at the very same double as
        // mc::dist does here.
        EXPECT_EQ(report[n].distance, expected[n].distance) << n;
    }
    int beads = 0, nucleosome_beads = 0, nucleosomes = 0;
    for (const mc::Overlap& o : expected) {
        const bool first_bead = o.first.starts_with("reduced");
        const bool second_bead = o.second.starts_with("reduced");
        beads += first_bead;
        // A mixed pair always names the nucleosome first, so this condition and its two neighbours
        // put each pair in exactly one kind.
        nucleosome_beads += !first_bead && second_bead;
        nucleosomes += !first_bead && !second_bead;
    }
    // Guards against an empty comparison: two empty lists would pass the loop above, so the
    // crowded fibre must yield overlaps of all three kinds.
    EXPECT_GT(beads, 10);
    EXPECT_GT(nucleosome_beads, 3);
    EXPECT_GT(nucleosomes, 0);
}

}  // namespace
