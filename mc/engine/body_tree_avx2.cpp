// The AVX2 build of a body tree node's sphere (mc/engine/body_tree.cpp,
// enclosing()): a sphere's (x, y, z, r) in one register, the four
// children's far sides with their squares transposed into lanes. The same
// operations on the same values in the same order as the SSE2 build (no
// fused multiply-adds), so the same bits. Chosen at run time on processors
// that have AVX2.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

#include "mc/engine/body_tree.hpp"

namespace mc::fast {

Sphere enclosing_avx2(const Sphere* s, int n);

#pragma GCC push_options
#pragma GCC target("avx2")

Sphere enclosing_avx2(const Sphere* s, int n) {
    static_assert(sizeof(Sphere) == 4 * sizeof(double));
    // Each sphere (the first again where there are fewer than four) and its
    // radius in every lane; the box from x - r to x + r.
    __m256d c[4], rr[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        c[i] = _mm256_loadu_pd(&s[i < n ? i : 0].x);
        rr[i] = _mm256_permute4x64_pd(c[i], 0xFF);
    }
    __m256d lo = _mm256_sub_pd(c[0], rr[0]);
    __m256d hi = _mm256_add_pd(c[0], rr[0]);
#pragma GCC unroll 4
    for (int i = 1; i < 4; ++i) {
        lo = _mm256_min_pd(lo, _mm256_sub_pd(c[i], rr[i]));
        hi = _mm256_max_pd(hi, _mm256_add_pd(c[i], rr[i]));
    }
    const __m256d centre = _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(lo, hi));
    // The squared offsets of the four centres, transposed: lane i of xx, yy,
    // zz for sphere i, summed as (x^2 + y^2) + z^2.
    __m256d sq[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m256d d = _mm256_sub_pd(c[i], centre);
        sq[i] = _mm256_mul_pd(d, d);
    }
    const __m256d t01 = _mm256_unpacklo_pd(sq[0], sq[1]);  // x0 x1 z0 z1
    const __m256d u01 = _mm256_unpackhi_pd(sq[0], sq[1]);  // y0 y1 r0 r1
    const __m256d t23 = _mm256_unpacklo_pd(sq[2], sq[3]);  // x2 x3 z2 z3
    const __m256d u23 = _mm256_unpackhi_pd(sq[2], sq[3]);  // y2 y3 r2 r3
    const __m256d xx = _mm256_permute2f128_pd(t01, t23, 0x20);
    const __m256d zz = _mm256_permute2f128_pd(t01, t23, 0x31);
    const __m256d yy = _mm256_permute2f128_pd(u01, u23, 0x20);
    const __m256d d2 = _mm256_add_pd(_mm256_add_pd(xx, yy), zz);
    // The radii in lanes: the r lane of each sphere.
    const __m256d r01 = _mm256_unpackhi_pd(c[0], c[1]);  // y0 y1 r0 r1
    const __m256d r23 = _mm256_unpackhi_pd(c[2], c[3]);  // y2 y3 r2 r3
    const __m256d radii = _mm256_permute2f128_pd(r01, r23, 0x31);
    const __m256d far4 = _mm256_add_pd(_mm256_sqrt_pd(d2), radii);
    // max(far0, far2), max(far1, far3) as the SSE2 build pairs them.
    const __m128d far2 = _mm_max_pd(_mm256_castpd256_pd128(far4), _mm256_extractf128_pd(far4, 1));
    const double far = std::max(0.0, std::max(_mm_cvtsd_f64(far2),
                                              _mm_cvtsd_f64(_mm_unpackhi_pd(far2, far2))));
    alignas(32) double out[4];
    _mm256_store_pd(out, centre);
    return {out[0], out[1], out[2], far * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs};
}

#pragma GCC pop_options

}  // namespace mc::fast

#endif
