#include "mc/chain/rebuild.hpp"

#include <algorithm>
#include <cstring>
#include <cstddef>

#include "mc/base/table_checks.hpp"

// The column vectors of walk_cached() never cross a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "mc/base/simd.hpp"
#include "mc/chain/rebuild_walk.hpp"

namespace mc {
#if defined(__x86_64__)
/// The AVX2 and AVX-512 builds of walk_cached() (mc/chain/rebuild_avx2.cpp,
/// mc/chain/rebuild_avx512.cpp).
CachedWalk cached_walk_avx2();
CachedWalk cached_walk_avx512();
#endif
}  // namespace mc

namespace mc {

namespace {

// The flat frame of base pair `k` (row k - 1 of the tables; the identity
// and the origin for base pair 0).
void frame_of(int k, const DoubleTable3& bp_orient, const DoubleTable& bp_pos, double* r,
              double* o) {
    if (k == 0) {
        const double identity[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
        copy_1darray(r, identity, 9);
        o[0] = o[1] = o[2] = 0.0;
        return;
    }
    copy_1darray(r, frame_data(bp_orient, k - 1), 9);
    copy_1darray(o, bp_pos[k - 1], 3);
}

// Stores base pair k + 1: origin o, flat orientation r.
void store_frame(int k, const double* r, const double* o, DoubleTable3& bp_orient,
                 DoubleTable& bp_pos) {
    copy_1darray(bp_pos[k], o, 3);
    copy_1darray(frame_data(bp_orient, k), r, 9);
}

void check_chain(const char* routine, int rows, int steps, int order, const DoubleTable& helpars,
                 const DoubleTable& bp_pos, const DoubleTable3& bp_orient) {
    checks::require(order == kChainOrder, routine, "the chain works on 3 x 3 matrices");
    checks::require_helpars(helpars, steps, routine, "helpars");
    checks::require_table(bp_pos, rows, 3, routine, "bp_pos");
    checks::require_frames(bp_orient, rows, routine, "bp_orient");
}

void copy_frames(int start, int end, DoubleTable3& to, const DoubleTable3& from,
                 const char* routine) {
    checks::require_frames(to, end, routine, "destination frames");
    checks::require_frames(from, end, routine, "source frames");
    // Frames k .. end - 1 are one contiguous block of 9 doubles each.
    std::copy(frame_data(from, start), frame_data(from, end), frame_data(to, start));
}

void copy_points(int start, int end, DoubleTable& to, const DoubleTable& from,
                 const char* routine) {
    checks::require_table(to, end, 3, routine, "destination points");
    checks::require_table(from, end, 3, routine, "source points");
    // Rows start .. end - 1 are one contiguous block of 3 doubles each (the
    // tables of points have 3 columns).
    if (to.cols() == 3 && from.cols() == 3) {
        std::copy(from[start], from[start] + 3 * (end - start), to[start]);
        return;
    }
    for (int k = start; k < end; ++k) copy_1darray(to[k], from[k], 3);
}

// Repeated runs in increasing order, disjoint, each and its source inside a
// chain of n steps.
void check_repeats(const char* routine, int n, std::span<const RepeatedSteps> repeats) {
    int previous_end = 0;
    for (const RepeatedSteps& run : repeats) {
        checks::require(run.count >= 0 && run.first >= previous_end && run.source >= 0 &&
                            run.first <= n - run.count && run.source <= n - run.count,
                        routine, "repeated steps out of order or outside the chain");
        previous_end = run.first + run.count;
    }
}

// The walk of the later steps, in the build the processor runs best.
CachedWalk cached_walk() {
#if defined(__x86_64__)
    static const CachedWalk walk = simd::has_avx512()  ? cached_walk_avx512()
                                   : simd::has_avx2() ? cached_walk_avx2()
                                                      : walk_cached;
    return walk;
#else
    return walk_cached;
#endif
}

}  // namespace

std::span<const WalkBuild> walk_builds() {
#if defined(__x86_64__)
    static const WalkBuild builds[] = {
        {"baseline", walk_cached}, {"avx2", cached_walk_avx2()}, {"avx512", cached_walk_avx512()}};
    const std::size_t count = simd::has_avx512() ? 3 : simd::has_avx2() ? 2 : 1;
    return {builds, count};
#else
    static const WalkBuild builds[] = {{"baseline", walk_cached}};
    return builds;
#endif
}

namespace {

// Walks rows first .. end - 1 of a chain with the parameters and cached
// rotations of rows source .. (its own rows when source is first). The
// origins are addressed in their table's data block: the row pointer would
// be one more cache line, missed at the start of every run.
struct RunWalker {
    const DoubleTable& helpars;
    const DoubleTable3& rot_mid;
    const DoubleTable3& rot_step;
    DoubleTable& bp_pos;
    DoubleTable3& bp_orient;
    CachedWalk walk;

    void operator()(int first, int end, int source, int frame_stride, WalkState& state) const {
        if (first >= end) return;
        const WalkRun run{end - first,
                          first,
                          frame_stride,
                          helpars[0] + source,
                          helpars[1] + source,
                          helpars[2] + source,
                          frame_data(rot_mid, source),
                          frame_data(rot_step, source),
                          bp_pos.data() + static_cast<std::ptrdiff_t>(first) * bp_pos.cols(),
                          bp_pos.cols(),
                          frame_data(bp_orient, first)};
        walk(run, state);
    }
};

// Walks rows j .. n - 1 as walk(first, end, source, stride) over their
// pieces in order: the steps between runs from their own rows, each run (or
// its part from row j on) from its source. The runs that end before row j
// are skipped by a binary search (they are in order).
template <class Walk>
void walk_pieces(int j, int n, std::span<const RepeatedSteps> repeats, int frame_stride,
                 Walk&& walk) {
    const auto* run =
        std::partition_point(repeats.data(), repeats.data() + repeats.size(),
                             [j](const RepeatedSteps& r) { return r.first + r.count <= j; });
    for (; run != repeats.data() + repeats.size(); ++run) {
        const int end = run->first + run->count;
        walk(j, run->first, j, frame_stride);
        const int from = std::max(j, run->first);
        walk(from, end, run->source + (from - run->first), frame_stride);
        j = end;
    }
    walk(j, n, j, frame_stride);
}

}  // namespace

void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step) {
    rebuild_from_step(n, k, order, helpars, bp_pos, bp_orient, rot_mid, rot_step, {});
}

void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step,
                          std::span<const RepeatedSteps> repeats, int frame_stride) {
    rebuild_from_step(n, k, order, helpars, bp_pos, bp_orient, rot_mid, rot_step, repeats,
                         frame_stride, RebuildProgress{});
}

void rebuild_from_step(int n, int k, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                          DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step,
                          std::span<const RepeatedSteps> repeats, int frame_stride,
                          const RebuildProgress& progress) {
    checks::require(k >= 0 && k < n, "rebuild_from_step", "changed step outside the chain");
    checks::require(progress.rows_written == nullptr || progress.rows >= 1, "rebuild_from_step",
                    "progress told every fewer than one row");
    checks::require(frame_stride >= 0, "rebuild_from_step", "negative frame stride");
    check_chain("rebuild_from_step", n, n, order, helpars, bp_pos, bp_orient);
    checks::require_frames(rot_mid, n, "rebuild_from_step", "rot_mid");
    checks::require_frames(rot_step, n, "rebuild_from_step", "rot_step");
    check_repeats("rebuild_from_step", n, repeats);
    for (const RepeatedSteps& run : repeats) {
        checks::require((k < run.first || k >= run.first + run.count) &&
                            (k < run.source || k >= run.source + run.count),
                        "rebuild_from_step",
                        "the changed step lies in a run of repeated steps or in its source");
    }

    // Start from base pair k, which the move leaves in place.
    double r[9];
    double o[3];
    frame_of(k, bp_orient, bp_pos, r, o);

    // The changed step: fresh rotations into the caches.
    double* mid = frame_data(rot_mid, k);
    double* step = frame_data(rot_step, k);
    step_rotations(step_angles(helpars[3][k], helpars[4][k], helpars[5][k]), mid, step);
    const double d[3] = {helpars[0][k], helpars[1][k], helpars[2][k]};
    advance_frame(r, o, mid, step, d);
    store_frame(k, r, o, bp_orient, bp_pos);

    // The later steps with their cached rotations, each run of steps read
    // from its own rows or from the rows it repeats.
    WalkState state = walk_state(r, o);
    const RunWalker walker{helpars, rot_mid, rot_step, bp_pos, bp_orient, cached_walk()};
    // Rows up to `told` reported; a long run is walked in pieces of
    // progress.rows so that none goes unreported for longer.
    int told = k;
    const auto walk = [&](int first, int end, int source, int stride) {
        while (first < end) {
            const int stop = progress.rows_written == nullptr
                                 ? end
                                 : std::min(end, first + std::max(1, told + progress.rows - first));
            walker(first, stop, source, stride, state);
            source += stop - first;
            first = stop;
            if (progress.rows_written != nullptr && first - told >= progress.rows) {
                progress.rows_written(progress.context, first);
                told = first;
            }
        }
    };
    walk_pieces(k + 1, n, repeats, frame_stride, walk);
    if (progress.rows_written != nullptr) progress.rows_written(progress.context, n);
}

void complete_base_pairs(int n, int from, const DoubleTable& helpars, DoubleTable& bp_pos,
                         DoubleTable3& bp_orient, const DoubleTable3& rot_mid,
                         const DoubleTable3& rot_step, std::span<const RepeatedSteps> repeats) {
    check_chain("complete_base_pairs", n, n, kChainOrder, helpars, bp_pos, bp_orient);
    checks::require_frames(rot_mid, n, "complete_base_pairs", "rot_mid");
    checks::require_frames(rot_step, n, "complete_base_pairs", "rot_step");
    check_repeats("complete_base_pairs", n, repeats);
    checks::require(from >= 0, "complete_base_pairs", "negative first row");
    if (from >= n) return;
    const RunWalker walker{helpars, rot_mid, rot_step, bp_pos, bp_orient, cached_walk()};
    double r[9];
    double o[3];
    frame_of(from, bp_orient, bp_pos, r, o);
    WalkState state = walk_state(r, o);
    walk_pieces(from, n, repeats, 0, [&](int first, int end, int source, int stride) {
        walker(first, end, source, stride, state);
    });
}

void complete_row(int n, int row, int from, int frame_stride, const DoubleTable& helpars,
                  DoubleTable& bp_pos, DoubleTable3& bp_orient, const DoubleTable3& rot_mid,
                  const DoubleTable3& rot_step) {
    checks::require(frame_stride >= 0, "complete_row", "negative frame stride");
    if (frame_stride == 0 || row < from || row < 0) return;
    const int phase = row % frame_stride;
    if (phase == 0 || phase == frame_stride - 1) return;
    check_chain("complete_row", n, n, kChainOrder, helpars, bp_pos, bp_orient);
    checks::require(row < n, "complete_row", "row outside the chain");
    checks::require_frames(rot_mid, n, "complete_row", "rot_mid");
    checks::require_frames(rot_step, n, "complete_row", "rot_step");
    // Rows first - 1 (written by the rebuilds, or before `from`) .. row.
    const int first = std::max(from, row - phase + 1);
    double r[9];
    double o[3];
    frame_of(first, bp_orient, bp_pos, r, o);
    WalkState state = walk_state(r, o);
    const RunWalker walker{helpars, rot_mid, rot_step, bp_pos, bp_orient, cached_walk()};
    walker(first, row + 1, first, 0, state);
}

void copy_chain_rows(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                             const DoubleTable3& orient_from, const DoubleTable& pos_from) {
    if (start >= end) return;
    checks::require(start >= 0, "copy_chain_rows", "negative first row");
    copy_frames(start, end, orient_to, orient_from, "copy_chain_rows");
    copy_points(start, end, pos_to, pos_from, "copy_chain_rows");
}

void copy_written_rows(int start, int end, DoubleTable3& orient_to, DoubleTable& pos_to,
                           const DoubleTable3& orient_from, const DoubleTable& pos_from,
                           std::span<const RepeatedSteps> repeats, int from, int frame_stride) {
    if (start >= end) return;
    checks::require(start >= 0, "copy_written_rows", "negative first row");
    checks::require(frame_stride >= 0, "copy_written_rows", "negative frame stride");
    if (frame_stride == 0) {
        copy_chain_rows(start, end, orient_to, pos_to, orient_from, pos_from);
        return;
    }
    checks::require_frames(orient_to, end, "copy_written_rows", "destination frames");
    checks::require_frames(orient_from, end, "copy_written_rows", "source frames");
    checks::require_table(pos_to, end, 3, "copy_written_rows", "destination points");
    checks::require_table(pos_from, end, 3, "copy_written_rows", "source points");
    const int chain_rows = std::min(orient_to.extent0(), orient_from.extent0());
    check_repeats("copy_written_rows", chain_rows, repeats);
    // The sparse rows addressed in the data blocks (the row pointers of the
    // origins would be one more cache line per row).
    const std::ptrdiff_t to_cols = pos_to.cols();
    const std::ptrdiff_t from_cols = pos_from.cols();
    const auto copy_sparse = [&](int first, int stop) {
        if (first >= stop) return;
        std::copy(frame_data(orient_from, first), frame_data(orient_from, stop),
                  frame_data(orient_to, first));
        for (std::ptrdiff_t r = first; r < stop; ++r) {
            const double* f = pos_from.data() + r * from_cols;
            double* t = pos_to.data() + r * to_cols;
            t[0] = f[0], t[1] = f[1], t[2] = f[2];
        }
    };
    // Rows before `from` whole; from `from` on rows frame_stride m - 1 and
    // frame_stride m, and the rows before and at the end of each run.
    // Two rows in a row (the usual case), by copies of a fixed size that
    // the compiler writes out instead of calling memcpy.
    constexpr std::size_t kFrame = 9 * sizeof(double);
    const auto copy_two = [&](std::ptrdiff_t first) {
        std::memcpy(frame_data(orient_to, static_cast<int>(first)),
                    frame_data(orient_from, static_cast<int>(first)), 2 * kFrame);
        const double* f = pos_from.data() + first * from_cols;
        double* t = pos_to.data() + first * to_cols;
        t[0] = f[0], t[1] = f[1], t[2] = f[2];
        t[to_cols] = f[from_cols], t[to_cols + 1] = f[from_cols + 1], t[to_cols + 2] = f[from_cols + 2];
    };
    const int sparse = std::max(start, from);
    copy_chain_rows(start, std::min(end, sparse), orient_to, pos_to, orient_from, pos_from);
    if (sparse >= end) return;
    for (int m = (sparse + frame_stride - 1) / frame_stride; frame_stride * m - 1 < end; ++m) {
        const int first = std::max(sparse, frame_stride * m - 1);
        const int stop = std::min(end, frame_stride * m + 1);
        if (stop - first == 2) {
            copy_two(first);
        } else {
            copy_sparse(first, stop);
        }
    }
    for (const RepeatedSteps& run : repeats) {
        for (const int row : {run.first - 1, run.first + run.count - 1}) {
            if (row >= sparse && row < end) copy_sparse(row, row + 1);
        }
    }
}

void copy_rotation_rows(int start, int end, DoubleTable3& mid_to, DoubleTable3& step_to,
                const DoubleTable3& mid_from, const DoubleTable3& step_from) {
    if (start >= end) return;
    checks::require(start >= 0, "copy_rotation_rows", "negative first row");
    copy_frames(start, end, mid_to, mid_from, "copy_rotation_rows");
    copy_frames(start, end, step_to, step_from, "copy_rotation_rows");
}

void copy_phosphate_rows(int start, int end, DoubleTable& ph_to, const DoubleTable& ph_from) {
    if (start >= end) return;
    checks::require(start >= 0, "copy_phosphate_rows", "negative first row");
    copy_points(start, end, ph_to, ph_from, "copy_phosphate_rows");
}

}  // namespace mc
