#include "mc/fibre/distances.hpp"

#include <cassert>
#include <cmath>

#include "mc/base/random.hpp"
#include "mc/fibre/fibre_setup.hpp"

namespace mc {

namespace {

// Distances from phosphate `ref` of ph_xyz to every particle, into row i.
void phosphate_particle_distances(int n_fl, int red_ph, int stride, int n_ph,
                                  const DoubleTable& ph_xyz, DoubleTable& d_ph_fl,
                                  const DoubleTable& fl_pos) {
    if (n_fl <= 0) return;
    for (int i = 0; i < red_ph; ++i) {
        const int ref = stride * i;
        // References grow with i, so the first one past the chain ends the walk and the remaining
        // rows keep their content.
        if (ref >= n_ph) break;
        for (int q = 0; q < n_fl; ++q) d_ph_fl[i][q] = dist(ph_xyz[ref], fl_pos[q]);
    }
}

// With rows equal to 0 the column count is not tested, so a run without particles may pass an
// empty table. The casts keep the parameters in use when NDEBUG removes the assert.
void assert_rows(const DoubleTable& t, int rows, int cols) {
    assert(t.rows() >= rows && (rows == 0 || t.cols() >= cols));
    static_cast<void>(t), static_cast<void>(rows), static_cast<void>(cols);
}

}  // namespace

void refresh_bp_pos0(int n_bp, DoubleTable& bp_pos0, const DoubleTable& bp_pos) {
    assert_rows(bp_pos0, n_bp, 3);
    assert_rows(bp_pos, n_bp - 1, 3);
    // bp_pos has no row for base pair 0, hence the shift by one: for n_bp = 3, rows 1 and 2 come
    // from rows 0 and 1.
    for (int k = 1; k < n_bp; ++k) {
        for (int c = 0; c < 3; ++c) bp_pos0[k][c] = bp_pos[k - 1][c];
    }
}

void positions(int n_bp, int n_fl, int stride, DoubleTable& bp_pos0, const DoubleTable& bp_pos,
               DoubleTable& d_bead, DoubleTable& d_bp_fl, const DoubleTable& fl_pos,
               int red_bp_all) {
    assert_rows(d_bead, red_bp_all, red_bp_all);
    assert_rows(d_bp_fl, n_fl > 0 ? n_bp : 0, n_fl);
    refresh_bp_pos0(n_bp, bp_pos0, bp_pos);

    // Reduced bead pairs, upper triangle.
    for (int i = 0; i < red_bp_all - 1; ++i) {
        for (int j = i + 1; j < red_bp_all; ++j) {
            // Because j > i, testing stride x j alone also keeps stride x i inside the chain.
            // Pairs beyond the end are left unwritten.
            if (stride * j < n_bp) d_bead[i][j] = dist(bp_pos0[stride * i], bp_pos0[stride * j]);
        }
    }

    // Every base pair to every free particle.
    for (int k = 0; k < n_bp && n_fl > 0; ++k) {
        for (int q = 0; q < n_fl; ++q) d_bp_fl[k][q] = dist(bp_pos0[k], fl_pos[q]);
    }
}

int nucl_dist(int n_bp, int no_nucl, int n_fl, int stride, DoubleTable& bp_pos0, double margin,
              const DoubleTable& nucl_centre, std::span<const int> nucl_pos,
              const DoubleTable& bp_pos, DoubleTable& d_nucl, DoubleTable& d_nucl_bead,
              DoubleTable& d_nucl_fl, const DoubleTable& fl_pos) {
    const int beads = static_cast<int>((n_bp - 1) / static_cast<double>(stride));
    assert_rows(d_nucl, no_nucl, no_nucl);
    assert_rows(d_nucl_bead, no_nucl, beads);
    assert(static_cast<int>(nucl_pos.size()) >= no_nucl);
    refresh_bp_pos0(n_bp, bp_pos0, bp_pos);

    // Centre-centre distances, upper triangle.
    for (int i = 0; i < no_nucl; ++i) {
        for (int j = i + 1; j < no_nucl; ++j) d_nucl[i][j] = dist(nucl_centre[i], nucl_centre[j]);
    }

    // The model draws one number per core here and does not use it; the
    // draws keep the run's random stream in step.
    discard_draws(no_nucl);

    for (int i = 0; i < no_nucl; ++i) {
        // Packed list of the beads outside the core's exclusion window.
        const int c = core_start(nucl_pos, i);
        int column = 0;
        for (int k = 0; k < beads; ++k) {
            const int b = stride * k;
            if (b >= n_bp) continue;
            if (in_bead_window(b, c, margin)) continue;
            d_nucl_bead[i][column++] = dist(nucl_centre[i], bp_pos0[b]);
        }

        // Centre to every free particle.
        for (int q = 0; q < n_fl; ++q) d_nucl_fl[i][q] = dist(nucl_centre[i], fl_pos[q]);
    }
    return beads;
}

bool check_olap(int n_bp, int n_fl, int stride, DoubleTable& bp_pos0, const DoubleTable& bp_pos,
                const OverlapThresholds& thresholds, DoubleTable& d_bead, DoubleTable& d_bp_fl,
                const DoubleTable& fl_pos, int no_nucl, const DoubleTable& d_nucl,
                const DoubleTable& d_nucl_bead, const DoubleTable& d_nucl_fl, int red_bp_all) {
    // Both tables are filled before the first test, so they are complete even when an early return
    // reports an overlap.
    positions(n_bp, n_fl, stride, bp_pos0, bp_pos, d_bead, d_bp_fl, fl_pos, red_bp_all);
    const auto inside = [](double d, double threshold) {
        return kUnsetDistance < d && d < threshold;
    };

    // Reduced beads at least two beads apart.
    for (int i = 0; i < red_bp_all; ++i) {
        // Starting at i + 2 skips chain neighbours, whose spacing follows from the chain itself.
        for (int j = i + 2; j < red_bp_all; ++j) {
            if (inside(d_bead[i][j], thresholds.bead)) return true;
        }
    }

    // Reduced bead i (base pair stride x i) and each free particle.
    for (int i = 0; i < red_bp_all && n_fl > 0; ++i) {
        for (int q = 0; q < n_fl; ++q) {
            if (inside(d_bp_fl[stride * i][q], thresholds.bp_particle)) return true;
        }
    }

    // Each core against its packed bead list and the particles.
    for (int i = 0; i < no_nucl; ++i) {
        // This runs past the end of the packed list, so d_nucl_bead needs red_bp_all columns and
        // the unused ones must hold kUnsetDistance or less.
        for (int j = 0; j < red_bp_all; ++j) {
            if (inside(d_nucl_bead[i][j], thresholds.nucl_bead)) return true;
        }
        for (int q = 0; q < n_fl; ++q) {
            if (inside(d_nucl_fl[i][q], thresholds.nucl_particle)) return true;
        }
    }

    // Nucleosome pairs.
    for (int i = 0; i < no_nucl; ++i) {
        // The diagonal and the lower triangle are scanned too, although nucl_dist writes only j >
        // i. Their zeros fail the lower bound of the test, which keeps a core from overlapping
        // itself.
        for (int j = 0; j < no_nucl; ++j) {
            if (inside(d_nucl[i][j], thresholds.nucl)) return true;
        }
    }
    return false;
}

void dist_ph_MIN(int n_bp, int n_fl, int stride, const DoubleTable& ph_xyz, DoubleTable& d_ph,
                 double margin, DoubleTable& d_ph_fl, const DoubleTable& fl_pos, int no_nucl,
                 std::span<const int> nucl_pos, DoubleTable& d_nucl_ph,
                 const DoubleTable& nucl_centre, IntTable& ph_partner, IntTable& nucl_ph_partner,
                 int red_ph) {
    const int n_ph = 2 * (n_bp - 1);
    assert(ph_xyz.rows() >= n_ph);
    assert(d_ph.rows() >= red_ph && ph_partner.rows() >= red_ph);
    assert(d_nucl_ph.rows() >= no_nucl && nucl_ph_partner.rows() >= no_nucl);

    // Reduced phosphate bead pairs: the nearer phosphate of bead j.
    for (int i = 0; i < red_ph; ++i) {
        const double* ref = ph_xyz[stride * i];
        for (int j = i + 1; j < red_ph; ++j) {
            const int t = stride * j;
            // n_ph is even, so with an even stride t < n_ph also leaves room for phosphate t + 1,
            // which is read below.
            if (t >= n_ph) break;
            const double d1 = dist(ref, ph_xyz[t]);
            const double d2 = dist(ref, ph_xyz[t + 1]);
            // The formula yields the smaller value without a branch: 30 and 34 give (64 - 4) / 2 =
            // 30. On a tie the partner is t + 1.
            d_ph[i][j] = (d1 + d2 - std::fabs(d1 - d2)) / 2;
            ph_partner[i][j] = d1 < d2 ? t : t + 1;
        }
    }

    // One draw made and discarded per call, after the bead pairs.
    draw_discard();

    phosphate_particle_distances(n_fl, red_ph, stride, n_ph, ph_xyz, d_ph_fl, fl_pos);

    // Packed nucleosome-phosphate lists, the nearer phosphate of each bead.
    for (int i = 0; i < no_nucl; ++i) {
        const int c = core_start(nucl_pos, i);
        int column = 0;
        for (int k = 0; k < red_ph; ++k) {
            const int t = stride * k;
            if (t >= n_ph) continue;
            // With c = 29 and margin 20 the limits are 18 and 392. At stride 14, t = 0 and 14 are
            // kept, 28 to 392 are dropped since the limit itself is inside, and 406 goes to column
            // 2.
            if (!outside_phosphate_window(t, c, margin)) continue;
            const double d1 = dist(nucl_centre[i], ph_xyz[t]);
            const double d2 = dist(nucl_centre[i], ph_xyz[t + 1]);
            d_nucl_ph[i][column] = d1 < d2 ? d1 : d2;
            nucl_ph_partner[i][column] = d1 < d2 ? t : t + 1;
            ++column;
        }
    }
}

}  // namespace mc
