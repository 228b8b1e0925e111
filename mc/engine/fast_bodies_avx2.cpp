// The AVX2 build of the group spheres' fit (mc/engine/fast_bodies.hpp): four
// full groups side by side, a group per lane, by the operations of
// BodySet::group_sphere() (vminpd and vmaxpd with the operands ordered as
// std::min and std::max, no fused multiply-adds), so with the same bits.
// Chosen at run time on processors that have AVX2. The standard and project
// headers come first, so that only the fit is compiled for AVX2.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "mc/engine/fast_bodies.hpp"

namespace mc::fast {

void fit_four_groups_avx2(const GroupArrays& a, int g);

#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

// std::min(a, b) and std::max(a, b) lane by lane: b < a ? b : a and
// a < b ? b : a (vminpd and vmaxpd return their second operand where they tie).
inline __m256d min_lanes(__m256d a, __m256d b) {
    return _mm256_min_pd(b, a);
}
inline __m256d max_lanes(__m256d a, __m256d b) {
    return _mm256_max_pd(b, a);
}

// Point i of groups g .. g + 3 in p[i] (lane j for group g + j), from the
// group-major coordinates v[kLanes g + i] (v points at group g).
inline void points_of_four_groups(const double* v, __m256d (&p)[4]) {
    const __m256d a = _mm256_loadu_pd(v);
    const __m256d b = _mm256_loadu_pd(v + 4);
    const __m256d c = _mm256_loadu_pd(v + 8);
    const __m256d d = _mm256_loadu_pd(v + 12);
    const __m256d ab0 = _mm256_unpacklo_pd(a, b);  // a0 b0 a2 b2
    const __m256d ab1 = _mm256_unpackhi_pd(a, b);  // a1 b1 a3 b3
    const __m256d cd0 = _mm256_unpacklo_pd(c, d);  // c0 d0 c2 d2
    const __m256d cd1 = _mm256_unpackhi_pd(c, d);  // c1 d1 c3 d3
    p[0] = _mm256_permute2f128_pd(ab0, cd0, 0x20);
    p[1] = _mm256_permute2f128_pd(ab1, cd1, 0x20);
    p[2] = _mm256_permute2f128_pd(ab0, cd0, 0x31);
    p[3] = _mm256_permute2f128_pd(ab1, cd1, 0x31);
}

inline __m256d lowest_lanes(const __m256d (&p)[4]) {
    return min_lanes(min_lanes(p[0], p[1]), min_lanes(p[2], p[3]));
}
inline __m256d highest_lanes(const __m256d (&p)[4]) {
    return max_lanes(max_lanes(p[0], p[1]), max_lanes(p[2], p[3]));
}

inline __m256d farthest2_lanes(const __m256d (&px)[4], const __m256d (&py)[4],
                               const __m256d (&pz)[4], __m256d cx, __m256d cy, __m256d cz) {
    __m256d far2 = _mm256_setzero_pd();
    for (int l = 0; l < 4; ++l) {
        const __m256d dx = _mm256_sub_pd(px[l], cx);
        const __m256d dy = _mm256_sub_pd(py[l], cy);
        const __m256d dz = _mm256_sub_pd(pz[l], cz);
        const __m256d d2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                         _mm256_mul_pd(dz, dz));
        far2 = max_lanes(far2, d2);
    }
    return far2;
}

inline __m256d centre_lanes(const __m256d (&p)[4]) {
    return _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(lowest_lanes(p), highest_lanes(p)));
}
inline __m256d centre_lanes(const __m256d (&p)[4], const __m256d (&q)[4]) {
    return _mm256_mul_pd(_mm256_set1_pd(0.5),
                         _mm256_add_pd(min_lanes(lowest_lanes(p), lowest_lanes(q)),
                                       max_lanes(highest_lanes(p), highest_lanes(q))));
}

}  // namespace

void fit_four_groups_avx2(const GroupArrays& a, int g) {
    static_assert(BodySet::kLanes == 4);
    const std::size_t b = static_cast<std::size_t>(g) * BodySet::kLanes;
    __m256d px[4], py[4], pz[4];
    points_of_four_groups(a.x + b, px);
    points_of_four_groups(a.y + b, py);
    points_of_four_groups(a.z + b, pz);
    __m256d cx, cy, cz, far2;
    if (a.x2 == nullptr) {
        cx = centre_lanes(px);
        cy = centre_lanes(py);
        cz = centre_lanes(pz);
        far2 = farthest2_lanes(px, py, pz, cx, cy, cz);
    } else {
        __m256d qx[4], qy[4], qz[4];
        points_of_four_groups(a.x2 + b, qx);
        points_of_four_groups(a.y2 + b, qy);
        points_of_four_groups(a.z2 + b, qz);
        cx = centre_lanes(px, qx);
        cy = centre_lanes(py, qy);
        cz = centre_lanes(pz, qz);
        far2 = max_lanes(farthest2_lanes(px, py, pz, cx, cy, cz),
                         farthest2_lanes(qx, qy, qz, cx, cy, cz));
    }
    const __m256d r =
        _mm256_add_pd(_mm256_mul_pd(_mm256_sqrt_pd(far2), _mm256_set1_pd(1.0 + kRadiusSlackRel)),
                      _mm256_set1_pd(kRadiusSlackAbs));
    _mm256_storeu_pd(a.gx + g, cx);
    _mm256_storeu_pd(a.gy + g, cy);
    _mm256_storeu_pd(a.gz + g, cz);
    _mm256_storeu_pd(a.gr + g, r);
}

#pragma GCC pop_options

}  // namespace mc::fast

#endif
