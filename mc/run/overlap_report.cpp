#include "mc/run/overlap_report.hpp"

#include <algorithm>

#include "mc/base/output_file.hpp"
#include "mc/fibre/body_grid.hpp"
#include "mc/fibre/distances.hpp"

namespace mc {

namespace {

bool too_close(double d, double threshold) { return d > kUnsetDistance && d < threshold; }

// Whether points a and b may lie closer than `threshold`: false only when
// their squared distance is clear of it by a wide margin, so that the
// distance itself is formed (as the distance tables form it) for every pair
// that can count.
bool may_touch(const double* a, const double* b, double threshold) {
    const double reach = threshold + 1.0;
    return pow2(a[0] - b[0]) + pow2(a[1] - b[1]) + pow2(a[2] - b[2]) < reach * reach;
}

std::string bead_name(int bead, int stride) {
    return format_text("reduced bead %d (base pair %d)", bead, bead * stride);
}

}  // namespace

std::vector<Overlap> find_overlaps(const AcceptedConformation& c) {
    const FibreModel& m = c.model();
    const FibreSizes& sizes = m.topology.sizes();
    const OverlapThresholds limits = m.overlap;
    const int stride = m.bead_stride;
    const int n_bp = sizes.len_all + 1;
    const auto origins = [&c](int b) { return c.origin(b); };
    const int beads = (n_bp - 1) / stride;
    std::vector<Overlap> found;

    // The reduced beads in cells of about a contact distance: a body's
    // candidates are the beads of the cells that its reach meets which
    // may_touch passes, taken in index order as a search over all pairs
    // meets them.
    const int bead_count = std::max(sizes.red_bp_all, beads);
    BodyGrid grid(limits.bead + 2.0);
    for (int k = 0; k < bead_count; ++k) grid.insert(k, origins(stride * k));
    std::vector<int> near;
    const auto beads_near = [&](const double* p, double threshold, auto counts) {
        near.clear();
        grid.for_each_near(p, threshold + 1.0, [&](int k) {
            if (counts(k) && may_touch(p, origins(stride * k), threshold)) near.push_back(k);
        });
        std::sort(near.begin(), near.end());
    };

    // Reduced beads at least two beads apart.
    for (int i = 0; i < sizes.red_bp_all; ++i) {
        const double* a = origins(stride * i);
        beads_near(a, limits.bead, [&](int j) { return j >= i + 2 && j < sizes.red_bp_all; });
        for (const int j : near) {
            const double d = dist(a, origins(stride * j));
            if (too_close(d, limits.bead)) {
                found.push_back({bead_name(i, stride), bead_name(j, stride), d, limits.bead});
            }
        }
    }

    // Nucleosome and the beads outside its own window.
    for (int i = 0; i < sizes.no_nucl; ++i) {
        const int start = m.topology.core_start(i);
        const double* centre = c.centres()[i];
        beads_near(centre, limits.nucl_bead, [&](int k) {
            const int b = stride * k;
            return k < beads && b < n_bp && !in_bead_window(b, start, m.bead_window);
        });
        for (const int k : near) {
            const double d = dist(centre, origins(stride * k));
            if (too_close(d, limits.nucl_bead)) {
                found.push_back({format_text("nucleosome %d", i), bead_name(k, stride), d,
                                 limits.nucl_bead});
            }
        }
    }

    // Two nucleosomes.
    for (int i = 0; i < sizes.no_nucl; ++i) {
        for (int j = i + 1; j < sizes.no_nucl; ++j) {
            const double d = dist(c.centres()[i], c.centres()[j]);
            if (too_close(d, limits.nucl)) {
                found.push_back({format_text("nucleosome %d", i), format_text("nucleosome %d", j),
                                 d, limits.nucl});
            }
        }
    }
    return found;
}

std::vector<Overlap> start_overlaps(const FibreModel& model, const DoubleTable& parameters) {
    Conformation c(model, RowUpkeep::body_rows, starting_parameters(model, parameters));
    return find_overlaps(c.settle());
}

std::string describe(const Overlap& o) {
    return format_text("%s and %s: %.1f angstrom apart (contact distance %.1f)", o.first.c_str(),
                       o.second.c_str(), o.distance, o.threshold);
}

}  // namespace mc
