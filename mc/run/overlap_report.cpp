#include "mc/run/overlap_report.hpp"

#include "mc/fibre/distances.hpp"
#include "mc/base/output_file.hpp"

namespace mc {

namespace {

bool too_close(double d, double threshold) { return d > kUnsetDistance && d < threshold; }

std::string bead_name(int bead) {
    return format_text("reduced bead %d (base pair %d)", bead, bead * kBeadStride);
}

}  // namespace

std::vector<Overlap> find_overlaps(const FibreSystem& s) {
    const OverlapThresholds limits;
    const int n_bp = s.sizes.len_all + 1;
    std::vector<Overlap> found;

    // Reduced beads at least two beads apart.
    for (int i = 0; i < s.sizes.red_bp_all; ++i) {
        for (int j = i + 2; j < s.sizes.red_bp_all; ++j) {
            if (too_close(s.d_bead[i][j], limits.bead)) {
                found.push_back({bead_name(i), bead_name(j), s.d_bead[i][j], limits.bead});
            }
        }
    }

    // Nucleosome and beads: the packed list holds the beads outside the
    // core's window in bead order.
    const int beads = (n_bp - 1) / kBeadStride;
    for (int i = 0; i < s.sizes.no_nucl; ++i) {
        const int c = core_start(s.nucl_pos, i);
        int column = 0;
        for (int k = 0; k < beads; ++k) {
            const int b = kBeadStride * k;
            if (b >= n_bp || in_bead_window(b, c, kNuclBeadMargin)) continue;
            const double d = s.d_nucl_bead[i][column++];
            if (too_close(d, limits.nucl_bead)) {
                found.push_back({format_text("nucleosome %d", i), bead_name(k), d,
                                 limits.nucl_bead});
            }
        }
    }

    // Two nucleosomes.
    for (int i = 0; i < s.sizes.no_nucl; ++i) {
        for (int j = i + 1; j < s.sizes.no_nucl; ++j) {
            if (too_close(s.d_nucl[i][j], limits.nucl)) {
                found.push_back({format_text("nucleosome %d", i), format_text("nucleosome %d", j),
                                 s.d_nucl[i][j], limits.nucl});
            }
        }
    }
    return found;
}

std::string describe(const Overlap& o) {
    return format_text("%s and %s: %.1f angstrom apart (contact distance %.1f)", o.first.c_str(),
                       o.second.c_str(), o.distance, o.threshold);
}

}  // namespace mc
