// The walk of the incremental rebuild along the later steps of the chain
// (mc/chain/rebuild.hpp, end_to_end_dist_fast), for the two translation units that
// compile it: mc/chain/rebuild.cpp (x86-64 baseline, each column as two SSE2
// registers) and mc/chain/rebuild_avx2.cpp (AVX2, one register). Both run the same
// IEEE operations lane by lane in the same order, without fused multiplies,
// and so give the same bits. The walk has internal linkage, so each unit
// keeps its own build.
#pragma once

#include "mc/chain/chain.hpp"
#include "mc/base/tables.hpp"

namespace mc {

/// The walk's signature (see walk_cached).
using CachedWalk = void (*)(int start, int end, const DoubleTable& helpars,
                            const DoubleTable3& rot_mid, const DoubleTable3& rot_step,
                            const double* r, const double* o, DoubleTable& bp_pos,
                            DoubleTable3& bp_orient);

namespace {

// Steps start .. end - 1 from frame r, origin o with the cached rotations:
// advance_frame() with the frame held as its three columns, so that each
// product (r A)[i][c] = ((0 + r[i][0] A[0][c]) + r[i][1] A[1][c]) + r[i][2]
// A[2][c] and each origin o[i] + (((0 + f[i][0] d0) + f[i][1] d1) + f[i][2]
// d2) is formed lane by lane in the same order, bit for bit.
void walk_cached(int start, int end, const DoubleTable& helpars, const DoubleTable3& rot_mid,
                 const DoubleTable3& rot_step, const double* r, const double* o,
                 DoubleTable& bp_pos, DoubleTable3& bp_orient) {
    typedef double Column __attribute__((vector_size(32)));
    Column c0{r[0], r[3], r[6], 0.0};
    Column c1{r[1], r[4], r[7], 0.0};
    Column c2{r[2], r[5], r[8], 0.0};
    Column origin{o[0], o[1], o[2], 0.0};
    const double* shift = helpars[0];
    const double* slide = helpars[1];
    const double* rise = helpars[2];
    for (int j = start; j < end; ++j) {
        const double* a = frame_data(rot_mid, j);
        const double* b = frame_data(rot_step, j);
        const Column f0 = ((0.0 + c0 * a[0]) + c1 * a[3]) + c2 * a[6];
        const Column f1 = ((0.0 + c0 * a[1]) + c1 * a[4]) + c2 * a[7];
        const Column f2 = ((0.0 + c0 * a[2]) + c1 * a[5]) + c2 * a[8];
        origin = origin + (((0.0 + f0 * shift[j]) + f1 * slide[j]) + f2 * rise[j]);
        const Column n0 = ((0.0 + c0 * b[0]) + c1 * b[3]) + c2 * b[6];
        const Column n1 = ((0.0 + c0 * b[1]) + c1 * b[4]) + c2 * b[7];
        const Column n2 = ((0.0 + c0 * b[2]) + c1 * b[5]) + c2 * b[8];
        c0 = n0, c1 = n1, c2 = n2;

        // Row j: the origin and the frame, row by row.
        double* p = bp_pos[j];
        p[0] = origin[0], p[1] = origin[1], p[2] = origin[2];
        double* f = frame_data(bp_orient, j);
        f[0] = c0[0], f[1] = c1[0], f[2] = c2[0];
        f[3] = c0[1], f[4] = c1[1], f[5] = c2[1];
        f[6] = c0[2], f[7] = c1[2], f[8] = c2[2];
    }
}

}  // namespace
}  // namespace mc
