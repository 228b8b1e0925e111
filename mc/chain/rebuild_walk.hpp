// The walk of the incremental rebuild along the later steps of the chain
// (mc/chain/rebuild.hpp, rebuild_from_step), for the three translation units that
// compile it: mc/chain/rebuild.cpp (x86-64 baseline, each column as two SSE2
// registers), mc/chain/rebuild_avx2.cpp (AVX2, one register) and
// mc/chain/rebuild_avx512.cpp (AVX-512, the coefficients broadcast within the
// multiplies). All run the same IEEE operations lane by lane in the same
// order, without fused multiplies, and so give the same bits; walk_builds()
// lists those this processor runs. The walk has internal linkage, so each
// unit keeps its own build.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "mc/base/tables.hpp"
#include "mc/chain/chain.hpp"

namespace mc {

/// One run of consecutive steps for the walk: where it reads the steps'
/// parameters and cached rotations (step i of the run at shift[i], slide[i],
/// rise[i], mid + 9 i, step + 9 i) and where it writes their base pairs
/// (origin at pos + pos_stride i, flat frame at frames + 9 i). With
/// frame_stride > 0 only some base pairs are written: those of the steps
/// whose row (first_row + i) is frame_stride m - 1 or frame_stride m, and
/// the run's last.
struct WalkRun {
    int count;
    int first_row;
    int frame_stride;
    const double* shift;
    const double* slide;
    const double* rise;
    const double* mid;
    const double* step;
    double* pos;
    int pos_stride;
    double* frames;
};

/// Where the walk stands: the frame of the last base pair as its three
/// columns and its origin, each padded with a zero to four lanes.
struct alignas(32) WalkState {
    double column[3][4];
    double origin[4];
};

/// The walk's signature (see walk_cached).
using CachedWalk = void (*)(const WalkRun& run, WalkState& state);

/// One build of the walk: "baseline", "avx2" or "avx512".
struct WalkBuild {
    const char* name;
    CachedWalk walk;
};

/// The builds of the walk that this processor runs, the baseline first and
/// the one the rebuilds choose last (mc/chain/rebuild.cpp): all give the same
/// bits, which tests and benchmarks compare.
std::span<const WalkBuild> walk_builds();

namespace {

// The state of flat frame r, origin o.
inline WalkState walk_state(const double* r, const double* o) {
    WalkState w{};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 3; ++i) w.column[c][i] = r[3 * i + c];
        w.origin[c] = o[c];
    }
    return w;
}

// The steps of `run` from `state` with the cached rotations: advance_frame()
// with the frame held as its three columns, so that each product (r A)[i][c]
// = ((0 + r[i][0] A[0][c]) + r[i][1] A[1][c]) + r[i][2] A[2][c] and each
// origin o[i] + (((0 + f[i][0] d0) + f[i][1] d1) + f[i][2] d2) is formed lane
// by lane in the same order, bit for bit. `state` leaves as the last base
// pair written.
//
// The frame products drop the leading 0 + (it lies on the chain of
// dependent operations from one step to the next, a quarter of its length).
// (p0 + p1) + p2 and ((0 + p0) + p1) + p2 differ at most in the sign of a
// zero result: the first is -0 where all three products are -0, the second
// is never -0. Operands that differ only so give products and sums that
// differ only so, and every non-zero result is the same bits. So the walk's
// frames equal the reference's up to the signs of zeros, the origins (whose
// sums keep the leading 0 +) are the same bits, and each frame is written,
// and the state left, as column + 0: every zero +0, as in the reference.
template <bool kSomeFrames>
__attribute__((always_inline)) inline void walk_steps(const WalkRun& run, WalkState& state) {
    typedef double Column __attribute__((vector_size(32)));
    Column c0, c1, c2, origin;
    std::memcpy(&c0, state.column[0], sizeof c0);
    std::memcpy(&c1, state.column[1], sizeof c1);
    std::memcpy(&c2, state.column[2], sizeof c2);
    std::memcpy(&origin, state.origin, sizeof origin);
    const double* shift = run.shift;
    const double* slide = run.slide;
    const double* rise = run.rise;
    // Step j of the run. The next frame comes first: it is the chain from
    // one step to the next, and the processor issues the oldest of the
    // operations that are ready, so its multiplies go before those of the
    // mid-step frame and the origin, which nothing waits for.
    const auto step = [&](int j) __attribute__((always_inline)) {
        const double* a = run.mid + 9 * j;
        const double* b = run.step + 9 * j;
        const Column n0 = (c0 * b[0] + c1 * b[3]) + c2 * b[6];
        const Column n1 = (c0 * b[1] + c1 * b[4]) + c2 * b[7];
        const Column n2 = (c0 * b[2] + c1 * b[5]) + c2 * b[8];
        const Column f0 = (c0 * a[0] + c1 * a[3]) + c2 * a[6];
        const Column f1 = (c0 * a[1] + c1 * a[4]) + c2 * a[7];
        const Column f2 = (c0 * a[2] + c1 * a[5]) + c2 * a[8];
        origin = origin + (((0.0 + f0 * shift[j]) + f1 * slide[j]) + f2 * rise[j]);
        c0 = n0, c1 = n1, c2 = n2;
    };
    // The base pair of step j: the origin and the frame, row by row.
    const auto write = [&](int j) __attribute__((always_inline)) {
        double* p = run.pos + static_cast<std::ptrdiff_t>(run.pos_stride) * j;
        double* f = run.frames + 9 * static_cast<std::ptrdiff_t>(j);
        p[0] = origin[0], p[1] = origin[1], p[2] = origin[2];
        const Column e0 = c0 + 0.0;
        const Column e1 = c1 + 0.0;
        const Column e2 = c2 + 0.0;
        f[0] = e0[0], f[1] = e1[0], f[2] = e2[0];
        f[3] = e0[1], f[4] = e1[1], f[5] = e2[1];
        f[6] = e0[2], f[7] = e1[2], f[8] = e2[2];
    };
    if (kSomeFrames) {
        // From one base pair kept to the next: the steps between write nothing.
        const int stride = run.frame_stride;
        const int last = run.count - 1;
        int phase = run.first_row % stride;  // of step j
        for (int j = 0; j < run.count;) {
            int kept = phase == 0 || phase == stride - 1 ? j : j + (stride - 1 - phase);
            if (kept > last) kept = last;
            phase += kept + 1 - j;
            if (phase >= stride) phase -= stride;
            for (; j < kept; ++j) step(j);
            step(j);
            write(j);
            ++j;
        }
    } else {
        for (int j = 0; j < run.count; ++j) {
            step(j);
            write(j);
        }
    }
    c0 = c0 + 0.0, c1 = c1 + 0.0, c2 = c2 + 0.0;
    std::memcpy(state.column[0], &c0, sizeof c0);
    std::memcpy(state.column[1], &c1, sizeof c1);
    std::memcpy(state.column[2], &c2, sizeof c2);
    std::memcpy(state.origin, &origin, sizeof origin);
}

// Unused in the units that include this header only for the builds'
// interface (tests, benchmarks).
[[maybe_unused]] void walk_cached(const WalkRun& run, WalkState& state) {
    if (run.frame_stride > 0) {
        walk_steps<true>(run, state);
    } else {
        walk_steps<false>(run, state);
    }
}

}  // namespace
}  // namespace mc
