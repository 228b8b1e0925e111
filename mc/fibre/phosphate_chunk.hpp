// The placement of a chunk of phosphates (mc/fibre/bodies.hpp, ph_pos and
// reduced_ph_pos), for the two translation units that compile it:
// mc/fibre/bodies.cpp (x86-64 baseline, two lanes in SSE2 registers) and
// mc/fibre/bodies_avx2.cpp (four lanes in one AVX2 register). Both run the same
// IEEE operations lane by lane in the same order, without fused multiplies,
// and so give the same bits. Everything here has internal linkage, so each
// unit keeps its own build.
#pragma once

#include <cstddef>

#include "mc/base/simd.hpp"
#include "mc/base/tables.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"

// The vectors never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace mc {
namespace {

// Steps placed by one call: the AVX2 build is called once per chunk.
constexpr int kPhosphateChunk = 64;

// The offsets of a step's two phosphates along its step vector c and its
// groove vector g, for phosphates at `radius` from the step's mid-point.
struct PhosphateGeometry {
    explicit PhosphateGeometry(double radius)
        : cos1(kPhosphateCos1 * radius),
          sin1(kPhosphateSin1 * radius),
          cos2(kPhosphateCos2 * radius),
          sin2(kPhosphateSin2 * radius) {}
    double cos1, sin1, cos2, sin2;
};

// The steps of the reduced phosphate beads m0, m0 + 1, ..: stride m.
struct ReducedSteps {
    int m0;
    int stride;
    int operator()(int t) const { return stride * (m0 + t); }
};

// The origin of base pair b in the chain's bp_pos: row b - 1, base pair 0
// at the origin.
struct ReducedOrigins {
    const DoubleTable& bp_pos;
    const double* operator()(int b) const {
        static constexpr double kOrigin[3] = {0.0, 0.0, 0.0};
        return b == 0 ? kOrigin
                      : bp_pos.data() + static_cast<std::ptrdiff_t>(b - 1) * bp_pos.cols();
    }
};

// The frame that base pair 0 stands for: the identity, with its negated y
// axis (0, -1, 0) as a full build forms it (the zeros +0 once negated).
constexpr double kFirstBasePairFrame[9] = {1.0, -0.0, 0.0, 0.0, 1.0, 0.0, 0.0, -0.0, 1.0};

// Element `at` of the W rows p[0] .. p[W - 1], one a lane (built in
// registers: lanes stored one by one and read back as a vector would wait
// on the stores).
template <int W>
__attribute__((always_inline)) inline typename simd::Lanes<W>::Pack lanes_of(const double* const* p,
                                                                             int at) {
    if constexpr (W == 2) {
        return typename simd::Lanes<W>::Pack{p[0][at], p[1][at]};
    } else {
        static_assert(W == 4);
        return typename simd::Lanes<W>::Pack{p[0][at], p[1][at], p[2][at], p[3][at]};
    }
}

// Places the two phosphates of the n <= kPhosphateChunk steps step_of(0) ..
// step_of(n - 1), W steps at a time (the lanes past the last step repeat
// it), and their mid-points into ph_mid when it is given. Step vector c =
// 0.5 b + (0.5 a . b) a of the reference vectors a, b of the step's base
// pairs (x axes; frames read as blocks of 9 doubles), normalised by its
// length (correctly rounded roots and quotients), likewise g of the negated
// y axes; sums start from 0 and run over x, y, z, as in dot_product and
// vec_len, so a step's phosphates do not depend on the chunk or the lane it
// falls in. origin_of(b) points to the origin of base pair b. Mid-point
// (o_j + o_(j+1)) 0.5, phosphates cos r c + mid + sin r g, left to right.
// Rows are addressed in the tables' data blocks: the row pointers would be
// one more cache line per table and step when the steps lie apart.
template <int W, class StepOf, class OriginOf>
__attribute__((always_inline)) inline void place_phosphate_chunk(
    int n, StepOf step_of, const PhosphateGeometry& geometry, DoubleTable* ph_mid,
    OriginOf origin_of, const DoubleTable3& bp_orient, DoubleTable& ph_xyz) {
    using Pack = typename simd::Lanes<W>::Pack;
    const int ph_cols = ph_xyz.cols();
    for (int t = 0; t < n; t += W) {
        // Reference vectors and origins of base pairs j and j + 1, step by lane.
        const double* e[W];
        const double* f[W];
        const double* pos[W];
        const double* next[W];
#pragma GCC unroll 4
        for (int l = 0; l < W; ++l) {
            const int j = step_of(t + l < n ? t + l : n - 1);
            e[l] = j == 0 ? kFirstBasePairFrame : frame_data(bp_orient, j - 1);
            f[l] = frame_data(bp_orient, j);
            pos[l] = origin_of(j);
            next[l] = origin_of(j + 1);
        }
        Pack pa[3], pb[3], qa[3], qb[3], oa[3], ob[3];
#pragma GCC unroll 4
        for (int i = 0; i < 3; ++i) {
            pa[i] = lanes_of<W>(e, 3 * i), qa[i] = -lanes_of<W>(e, 3 * i + 1);
            pb[i] = lanes_of<W>(f, 3 * i), qb[i] = -lanes_of<W>(f, 3 * i + 1);
            oa[i] = lanes_of<W>(pos, i), ob[i] = lanes_of<W>(next, i);
        }
        const Pack wc = 0.5 * (((0.0 + pa[0] * pb[0]) + pa[1] * pb[1]) + pa[2] * pb[2]);
        const Pack wg = 0.5 * (((0.0 + qa[0] * qb[0]) + qa[1] * qb[1]) + qa[2] * qb[2]);
        Pack ct[3], gt[3];
#pragma GCC unroll 4
        for (int i = 0; i < 3; ++i) {
            ct[i] = 0.5 * pb[i] + wc * pa[i];
            gt[i] = 0.5 * qb[i] + wg * qa[i];
        }
        const Pack lct = simd::sqrt(((0.0 + ct[0] * ct[0]) + ct[1] * ct[1]) + ct[2] * ct[2]);
        const Pack lgt = simd::sqrt(((0.0 + gt[0] * gt[0]) + gt[1] * gt[1]) + gt[2] * gt[2]);
        Pack first[3], second[3], mid[3];
#pragma GCC unroll 4
        for (int i = 0; i < 3; ++i) {
            const Pack c = ct[i] / lct;
            const Pack g = gt[i] / lgt;
            mid[i] = (oa[i] + ob[i]) * 0.5;
            first[i] = geometry.cos1 * c + mid[i] + geometry.sin1 * g;
            second[i] = geometry.cos2 * c + mid[i] + geometry.sin2 * g;
        }
        const int lanes = n - t < W ? n - t : W;
#pragma GCC unroll 4
        for (int l = 0; l < lanes; ++l) {
            const int j = step_of(t + l);
            if (ph_mid != nullptr) {
                double* row = ph_mid->data() + static_cast<std::ptrdiff_t>(j) * ph_mid->cols();
#pragma GCC unroll 4
                for (int i = 0; i < 3; ++i) row[i] = mid[i][l];
            }
            double* a = ph_xyz.data() + static_cast<std::ptrdiff_t>(2 * j) * ph_cols;
            double* b = a + ph_cols;
#pragma GCC unroll 4
            for (int i = 0; i < 3; ++i) a[i] = first[i][l], b[i] = second[i][l];
        }
    }
}

}  // namespace
}  // namespace mc

#pragma GCC diagnostic pop
