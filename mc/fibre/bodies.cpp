/*
 * Turns the base-pair origins and frames of a rebuilt chain into the bodies that the energy sums
 * use: core centres, phosphates, charges, core and linker lists, and free particles. The results
 * go into tables the caller owns, and undersized tables are refused with an error. The two
 * phosphate routes, one for a run of steps and one for the reduced beads, cut their work into
 * chunks for the same placement template. The run boundaries from index_nucl_dna, doubled into
 * phosphate numbering, are what charges_ph expects.
 */
#include "mc/fibre/bodies.hpp"

#include <algorithm>
#include <cstddef>

#include "mc/chain/chain.hpp"
#include "mc/fibre/fibre.hpp"
#include "mc/base/random.hpp"
#include "mc/base/table_checks.hpp"
#include "mc/fibre/phosphate_chunk.hpp"

namespace mc {

#if defined(__x86_64__)
/// The reduced beads' phosphates m0 .. m0 + n - 1 (n <= kPhosphateChunk) of
/// stride `stride`, placed four at a time (mc/fibre/bodies_avx2.cpp).
void reduced_phosphate_chunk_avx2(int n, int m0, int stride, double radius,
                                  const DoubleTable& bp_pos, const DoubleTable3& bp_orient,
                                  DoubleTable& ph_xyz);
#endif

namespace {

// The tables of a chain of n_bp base pairs that a phosphate placement reads
// and writes, checked for the caller `routine`.
void require_phosphate_tables(int n_bp, const DoubleTable& ph_mid, const DoubleTable& bp_pos0,
                              const DoubleTable3& bp_orient, const DoubleTable& ph_xyz,
                              const char* routine) {
    // A chain has one step fewer than base pairs and two phosphates per step: 101 base pairs need
    // 101 origins, 100 frames and mid-points, and 200 phosphate rows.
    const int steps = n_bp - 1;
    checks::require_table(bp_pos0, n_bp, 3, routine, "bp_pos0");
    checks::require_frames(bp_orient, steps, routine, "bp_orient");
    checks::require_table(ph_mid, steps, 3, routine, "ph_mid");
    checks::require_table(ph_xyz, 2 * steps, 3, routine, "ph_xyz");
}

}  // namespace

void nucl_positions(DoubleTable& nucl_centre, const DoubleTable3& bp_orient,
                    const DoubleTable& bp_pos, std::span<const double, 3> nucl_offset,
                    std::span<const int> nucl_pos, int first_core) {
    const int no_nucl = static_cast<int>(nucl_pos.size());
    checks::require_table(nucl_centre, no_nucl, 3, "nucl_positions", "nucl_centre");
    checks::require(first_core >= 0, "nucl_positions", "negative first core");
    const double* offset = nucl_offset.data();
    for (int i = first_core; i < no_nucl; ++i) {
        // The frame of the core's first base pair carries the offset (the
        // sums of mat_vec_mult_n, from 0).
        const int k = core_first_step(nucl_pos, i) - 1;
        // Position 1 for core 0 gives k = 0, the lowest row allowed; position 0 would give -1. The
        // test runs core by core, so centres before a failing core are already written.
        checks::require(k >= 0 && k < bp_pos.rows() && k < bp_orient.extent0() &&
                            bp_pos.cols() >= 3 && bp_orient.extent1() == 3 &&
                            bp_orient.extent2() == 3,
                        "nucl_positions", "a core's first base pair lies outside the chain");
        const double* f = frame_data(bp_orient, k);
        const double* o = bp_pos[k];
        for (int c = 0; c < 3; ++c) {
            // The frame's columns are the base-pair axes, so row c times the offset is its
            // component along fibre axis c. The origin is added last, since another order of
            // additions could change the final bits.
            const double turned = sum3(f[3 * c], f[3 * c + 1], f[3 * c + 2], offset[0], offset[1],
                                       offset[2]);
            nucl_centre[i][c] = o[c] + turned;
        }
    }
}

// Binary search, which relies on the cores' first rows rising along the fibre. Positions 10 and 20
// give rows 9 and 166; for k = 100, core 1 passes (hi = 1), core 0 fails (lo = 1), and the answer
// is 1. Without cores it returns 0.
int first_moved_core(std::span<const int> nucl_pos, int k) {
    int lo = 0;
    int hi = static_cast<int>(nucl_pos.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (core_first_step(nucl_pos, mid) - 1 >= k) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

void ph_pos(int n_bp, DoubleTable& ph_mid, const DoubleTable& bp_pos0,
            const DoubleTable3& bp_orient, double radius, DoubleTable& ph_xyz) {
    partial_ph_pos(n_bp, ph_mid, bp_pos0, bp_orient, radius, ph_xyz, 0);
}

void partial_ph_pos(int n_bp, DoubleTable& ph_mid, const DoubleTable& bp_pos0,
                    const DoubleTable3& bp_orient, double radius, DoubleTable& ph_xyz, int k) {
    checks::require(k >= 0, "partial_ph_pos", "negative first step");
    const int steps = n_bp - 1;
    // Returns before the tables are checked, so a chain without steps or a k past its end changes
    // nothing.
    if (k >= steps) return;
    require_phosphate_tables(n_bp, ph_mid, bp_pos0, bp_orient, ph_xyz, "partial_ph_pos");

    const PhosphateGeometry geometry(radius);
    // Row b here is base pair b itself, as bp_pos0 includes base pair 0, whereas row b of
    // bp_orient is base pair b + 1.
    const auto origins = [&bp_pos0](int b) {
        return bp_pos0.data() + static_cast<std::ptrdiff_t>(b) * bp_pos0.cols();
    };
    for (int j0 = k; j0 < steps; j0 += kPhosphateChunk) {
        const int n = std::min(kPhosphateChunk, steps - j0);
        place_phosphate_chunk<2>(n, [j0](int t) { return j0 + t; }, geometry, &ph_mid, origins,
                              bp_orient, ph_xyz);
    }
}

void reduced_ph_pos(int n_bp, const DoubleTable& bp_pos, const DoubleTable3& bp_orient,
                    double radius, DoubleTable& ph_xyz, int first_bead, int beads, int stride,
                    bool avx2) {
    checks::require(first_bead >= 0 && stride >= 1, "reduced_ph_pos",
                    "negative first bead or stride below 1");
    // Bead m sits on step stride m: 100 steps at stride 30 hold 99 / 30 + 1 = 4 beads, on steps 0,
    // 30, 60 and 90. The case of no steps is separate because -1 / 30 truncates to 0 and would
    // leave one bead.
    const int steps = n_bp - 1;
    // Beads whose step lies in the chain.
    const int end = std::min(beads, steps > 0 ? (steps - 1) / stride + 1 : 0);
    if (first_bead >= end) return;
    // One row fewer than bp_pos0 suffices, since base pair 0 has no row in the chain table.
    checks::require_table(bp_pos, steps, 3, "reduced_ph_pos", "bp_pos");
    checks::require_frames(bp_orient, steps, "reduced_ph_pos", "bp_orient");
    checks::require_table(ph_xyz, 2 * steps, 3, "reduced_ph_pos", "ph_xyz");

#if defined(__x86_64__)
    // The processor is queried once, at the first call that gets here. The AVX2 build may run only
    // if this holds, whatever the caller asks for.
    static const bool has_avx2 = simd::has_avx2();
    if (avx2 && has_avx2) {
        for (int m0 = first_bead; m0 < end; m0 += kPhosphateChunk) {
            reduced_phosphate_chunk_avx2(std::min(kPhosphateChunk, end - m0), m0, stride, radius,
                                         bp_pos, bp_orient, ph_xyz);
        }
        return;
    }
#else
    (void)avx2;
#endif
    const PhosphateGeometry geometry(radius);
    const ReducedOrigins origins{bp_pos};
    for (int m0 = first_bead; m0 < end; m0 += kPhosphateChunk) {
        const int n = std::min(kPhosphateChunk, end - m0);
        // The null pointer stands for the mid-point table, which this route does not fill.
        place_phosphate_chunk<2>(n, ReducedSteps{m0, stride}, geometry, nullptr, origins,
                                 bp_orient, ph_xyz);
    }
}

void index_nucl_dna(std::span<int> nucl_bound, std::span<const int> nucl_pos, int len_all) {
    const int no_nucl = static_cast<int>(nucl_pos.size());
    checks::require(static_cast<int>(nucl_bound.size()) >= 2 * no_nucl + 2, "index_nucl_dna",
                    "nucl_bound needs 2 no_nucl + 2 entries");
    // Neighbouring runs share a boundary, so they cover 0 to len_all without gaps. Positions 10
    // and 20 with len_all 400 give 0, 10, 156, 167, 313, 400; without cores one flexible run
    // remains.
    nucl_bound[0] = 0;
    for (int i = 0; i < no_nucl; ++i) {
        nucl_bound[2 * i + 1] = core_first_step(nucl_pos, i);
        nucl_bound[2 * i + 2] = core_first_step(nucl_pos, i) + kCoreSteps;
    }
    nucl_bound[2 * no_nucl + 1] = len_all;
}

void charges_ph(std::span<double> ph_charge, std::span<const int> bounds, double linker_charge,
                double core_charge) {
    // Fewer than two boundaries enclose no run, and front() and back() below need a non-empty
    // span.
    if (bounds.size() < 2) return;
    // Testing the two ends is enough only for boundaries that never decrease.
    checks::require(bounds.front() >= 0 && bounds.back() <= static_cast<int>(ph_charge.size()),
                    "charges_ph", "run boundaries outside the phosphate charges");
    for (std::size_t t = 0; t + 1 < bounds.size(); ++t) {
        // Runs alternate, starting with a linker: boundaries 0, 20, 312 give phosphates 0 to 19
        // the linker charge and 20 to 311 the core charge.
        const double charge = (t % 2 == 1) ? core_charge : linker_charge;
        for (int q = bounds[t]; q < bounds[t + 1]; ++q) ph_charge[q] = charge;
    }
}

void sep_nucl_dna(DoubleTable& linker_pos, DoubleTable3& linker_orient, DoubleTable& core_pos,
                  DoubleTable3& core_orient, const DoubleTable3& bp_orient,
                  const DoubleTable& bp_pos, std::span<const int> nucl_pos, int len_all) {
    const int no_nucl = static_cast<int>(nucl_pos.size());
    const int core_rows = kCoreSteps * no_nucl;
    checks::require_table(bp_pos, len_all, 3, "sep_nucl_dna", "bp_pos");
    checks::require_frames(bp_orient, len_all, "sep_nucl_dna", "bp_orient");
    checks::require_table(core_pos, core_rows, 3, "sep_nucl_dna", "core positions");
    checks::require_frames(core_orient, core_rows, "sep_nucl_dna", "core orientations");
    checks::require_table(linker_pos, len_all - core_rows, 3, "sep_nucl_dna", "linker positions");
    checks::require_frames(linker_orient, len_all - core_rows, "sep_nucl_dna",
                           "linker orientations");

    // Walk the rows once, the next core's range marking the core rows.
    int core = 0;
    int linker = 0;
    int in_core = 0;
    for (int row = 0; row < len_all; ++row) {
        // True from the core's first step row until its 146 rows are copied and core moves on. At
        // position 10, core 0 takes rows 10 to 155, while row 9, its first base pair, goes to the
        // linker list.
        const bool is_core = core < no_nucl && row >= core_first_step(nucl_pos, core);
        if (is_core) {
            const int at = kCoreSteps * core + in_core;
            copy_1darray(core_pos[at], bp_pos[row], 3);
            copy_2darray(core_orient[at], bp_orient[row], 3);
            if (++in_core == kCoreSteps) {
                in_core = 0;
                ++core;
            }
        } else {
            // A core that runs off the end leaves too many linker rows. With 300 rows and one core
            // starting at row 200, the linker tables hold 154 rows, and the walk stops at row 154
            // before writing past them.
            checks::require(linker < len_all - core_rows, "sep_nucl_dna",
                            "nucleosome positions outside the fibre");
            copy_1darray(linker_pos[linker], bp_pos[row], 3);
            copy_2darray(linker_orient[linker], bp_orient[row], 3);
            ++linker;
        }
    }
}

void initial_fl_pos(int count, std::span<const double, 3> centre, DoubleTable& fl_pos,
                    double edge) {
    // With no particles, no random numbers are drawn, so later draws are unaffected.
    if (count <= 0) return;
    checks::require_table(fl_pos, count, 3, "initial_fl_pos", "fl_pos");
    for (int q = 0; q < count; ++q) {
        // The loop order decides which draw feeds which coordinate, so changing it changes the
        // start for a given random sequence. A draw of 0.75 with edge 100 lands 25 above the
        // centre.
        for (int c = 0; c < 3; ++c) fl_pos[q][c] = (draw_uniform() - 0.5) * edge + centre[c];
    }
}

}  // namespace mc
