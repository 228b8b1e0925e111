/*
 * Keeps the bodies' coordinates in one array per axis and fits a bounding sphere to each group of
 * four consecutive bodies. resize() parks every slot far away; once coordinates are written,
 * update_spheres() must run over the groups they touch, since nothing here refits by itself and
 * BodyTree::refit() takes the group spheres as they stand. update_spheres() splits its range by
 * width: four full groups at a time with AVX2, then two, then one, with a partly filled last group
 * going through range_sphere(). All of these take the box centre, then the farthest point, in the
 * same order of operations, so the path taken must not change the bits.
 */
#include "mc/engine/fast_bodies.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mc::fast {

#if defined(__x86_64__)
// The AVX2 build (fast_bodies_avx2.cpp): groups g .. g + 3, all full.
void fit_four_groups_avx2(const GroupArrays& a, int g);
#endif

// Discards all earlier coordinates, charges and spheres, even when the count is unchanged, because
// assign() overwrites every entry. Pointers taken into the arrays before the call may dangle
// afterwards.
void BodySet::resize(int count, bool two_points) {
    count_ = count;
    const std::size_t n = static_cast<std::size_t>(count) + kPadding;
    for (std::vector<double>* v : {&x, &y, &z}) v->assign(n, kFarAway);
    // A one-point set leaves the second-point arrays empty, so they may be indexed only after
    // checking two_points().
    for (std::vector<double>* v : {&x2, &y2, &z2}) v->assign(two_points ? n : 0, kFarAway);
    q.assign(n, 0.0);
    q2.assign(two_points ? n : 0, 0.0);
    const std::size_t g = static_cast<std::size_t>(groups()) + kPadding;
    // Until update_spheres() reaches a group, its sphere is a far-away point of zero radius.
    for (std::vector<double>* v : {&gx, &gy, &gz}) v->assign(g, kFarAway);
    gr.assign(g, 0.0);
}

// Works for any range of written bodies, at the cost of two passes: the radius can be measured
// only once the centre is known. The centre is that of the bounding box, so the sphere encloses
// the points but is not necessarily the smallest that does.
Sphere BodySet::range_sphere(int begin, int end) const {
    Sphere s;
    // An empty range returns the default sphere; leaving here also keeps x[begin] below from being
    // read for a body that is not there.
    if (begin >= end) return s;
    // Centre of the bounding box of every point.
    double lo[3] = {x[begin], y[begin], z[begin]};
    double hi[3] = {lo[0], lo[1], lo[2]};
    const bool second = two_points();
    const auto widen = [&](double px, double py, double pz) {
        lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
        lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
        lo[2] = std::min(lo[2], pz), hi[2] = std::max(hi[2], pz);
    };
    for (int i = begin; i < end; ++i) {
        widen(x[i], y[i], z[i]);
        if (second) widen(x2[i], y2[i], z2[i]);
    }
    s.x = 0.5 * (lo[0] + hi[0]);
    s.y = 0.5 * (lo[1] + hi[1]);
    s.z = 0.5 * (lo[2] + hi[2]);

    // Radius: the farthest point, with slack for rounding.
    double far2 = 0.0;
    // Squared distances are compared, so a single square root at the end is enough.
    const auto reach = [&](double px, double py, double pz) {
        const double dx = px - s.x;
        const double dy = py - s.y;
        const double dz = pz - s.z;
        far2 = std::max(far2, dx * dx + dy * dy + dz * dz);
    };
    for (int i = begin; i < end; ++i) {
        reach(x[i], y[i], z[i]);
        if (second) reach(x2[i], y2[i], z2[i]);
    }
    // A single one-point body has far2 = 0, which leaves kRadiusSlackAbs as its whole radius.
    s.r = std::sqrt(far2) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return s;
}

namespace {

// The pairing (0, 1), (2, 3) is repeated in the vector versions, so ties resolve alike.
inline double lowest(const double* v) {
    return std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
}
inline double highest(const double* v) {
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}
// The largest squared distance from (cx, cy, cz) of the four points.
inline double farthest2(const double* px, const double* py, const double* pz, double cx,
                        double cy, double cz) {
    double far2 = 0.0;
    for (int l = 0; l < 4; ++l) {
        const double dx = px[l] - cx;
        const double dy = py[l] - cy;
        const double dz = pz[l] - cz;
        far2 = std::max(far2, dx * dx + dy * dy + dz * dz);
    }
    return far2;
}

}  // namespace

// Reads all four slots whatever the body count, so the group must be full: a padding slot still at
// kFarAway would drag the box out to it.
Sphere BodySet::group_sphere(int g) const {
    // The sphere of range_sphere() by the same operations, unrolled over the
    // group's points.
    static_assert(kLanes == 4);
    const std::size_t b = static_cast<std::size_t>(g) * kLanes;
    const double* px = x.data() + b;
    const double* py = y.data() + b;
    const double* pz = z.data() + b;
    Sphere s;
    if (!two_points()) {
        s.x = 0.5 * (lowest(px) + highest(px));
        s.y = 0.5 * (lowest(py) + highest(py));
        s.z = 0.5 * (lowest(pz) + highest(pz));
        const double far2 = farthest2(px, py, pz, s.x, s.y, s.z);
        s.r = std::sqrt(far2) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
        return s;
    }
    const double* qx = x2.data() + b;
    const double* qy = y2.data() + b;
    const double* qz = z2.data() + b;
    // The box spans both points of each body: first points at x = 1, 4, 2, 3 and second points at
    // 0, 2, 5, 3 give 0.5 * (0 + 5) = 2.5.
    s.x = 0.5 * (std::min(lowest(px), lowest(qx)) + std::max(highest(px), highest(qx)));
    s.y = 0.5 * (std::min(lowest(py), lowest(qy)) + std::max(highest(py), highest(qy)));
    s.z = 0.5 * (std::min(lowest(pz), lowest(qz)) + std::max(highest(pz), highest(qz)));
    const double far2 =
        std::max(farthest2(px, py, pz, s.x, s.y, s.z), farthest2(qx, qy, qz, s.x, s.y, s.z));
    s.r = std::sqrt(far2) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return s;
}

#if defined(__SSE2__)
namespace {

// std::min(a, b) and std::max(a, b) lane by lane: b < a ? b : a and
// a < b ? b : a (minpd and maxpd return their second operand where they tie).
inline __m128d min_lanes(__m128d a, __m128d b) {
    // The swapped operands matter for signed zeros: with a = +0 and b = -0, std::min returns a,
    // and so does minpd when a comes second.
    return _mm_min_pd(b, a);
}
inline __m128d max_lanes(__m128d a, __m128d b) {
    return _mm_max_pd(b, a);
}

// Point i of groups g and g + 1 in p[i] (lanes 0 and 1), from the
// group-major coordinates v[kLanes g + i] (v points at group g).
inline void points_of_two_groups(const double* v, __m128d (&p)[4]) {
    // With v holding g0 g1 g2 g3 h0 h1 h2 h3, a01 is (g0, g1) and b01 is (h0, h1); their low
    // halves make p[0] = (g0, h0) and their high halves p[1] = (g1, h1).
    const __m128d a01 = _mm_loadu_pd(v);
    const __m128d a23 = _mm_loadu_pd(v + 2);
    const __m128d b01 = _mm_loadu_pd(v + 4);
    const __m128d b23 = _mm_loadu_pd(v + 6);
    p[0] = _mm_unpacklo_pd(a01, b01);
    p[1] = _mm_unpackhi_pd(a01, b01);
    p[2] = _mm_unpacklo_pd(a23, b23);
    p[3] = _mm_unpackhi_pd(a23, b23);
}

// lowest() and highest() of group_sphere(), a group per lane.
inline __m128d lowest_lanes(const __m128d (&p)[4]) {
    return min_lanes(min_lanes(p[0], p[1]), min_lanes(p[2], p[3]));
}
inline __m128d highest_lanes(const __m128d (&p)[4]) {
    return max_lanes(max_lanes(p[0], p[1]), max_lanes(p[2], p[3]));
}

// farthest2() of group_sphere(), a group per lane.
inline __m128d farthest2_lanes(const __m128d (&px)[4], const __m128d (&py)[4],
                               const __m128d (&pz)[4], __m128d cx, __m128d cy, __m128d cz) {
    __m128d far2 = _mm_setzero_pd();
    for (int l = 0; l < 4; ++l) {
        const __m128d dx = _mm_sub_pd(px[l], cx);
        const __m128d dy = _mm_sub_pd(py[l], cy);
        const __m128d dz = _mm_sub_pd(pz[l], cz);
        // Summed as (x^2 + y^2) + z^2, like the scalar expression; another grouping could round
        // differently.
        const __m128d d2 =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
        far2 = max_lanes(far2, d2);
    }
    return far2;
}

// The centre coordinate of group_sphere() for one axis, a group per lane.
inline __m128d centre_lanes(const __m128d (&p)[4]) {
    return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(lowest_lanes(p), highest_lanes(p)));
}
// For two points per body, the extremes of p and q are merged before halving; averaging two
// separate centres would give a different point.
inline __m128d centre_lanes(const __m128d (&p)[4], const __m128d (&q)[4]) {
    return _mm_mul_pd(_mm_set1_pd(0.5),
                      _mm_add_pd(min_lanes(lowest_lanes(p), lowest_lanes(q)),
                                 max_lanes(highest_lanes(p), highest_lanes(q))));
}

}  // namespace
#endif

// Both groups must be full, as eight consecutive slots are read per axis, and entries g and g + 1
// of the sphere arrays are overwritten.
void BodySet::fit_two_groups(int g) {
#if defined(__SSE2__)
    // group_sphere() of groups g and g + 1 by the same operations, a group
    // per lane (so the same bits).
    static_assert(kLanes == 4);
    const std::size_t b = static_cast<std::size_t>(g) * kLanes;
    __m128d px[4], py[4], pz[4];
    points_of_two_groups(x.data() + b, px);
    points_of_two_groups(y.data() + b, py);
    points_of_two_groups(z.data() + b, pz);
    __m128d cx, cy, cz, far2;
    if (!two_points()) {
        cx = centre_lanes(px);
        cy = centre_lanes(py);
        cz = centre_lanes(pz);
        far2 = farthest2_lanes(px, py, pz, cx, cy, cz);
    } else {
        __m128d qx[4], qy[4], qz[4];
        points_of_two_groups(x2.data() + b, qx);
        points_of_two_groups(y2.data() + b, qy);
        points_of_two_groups(z2.data() + b, qz);
        cx = centre_lanes(px, qx);
        cy = centre_lanes(py, qy);
        cz = centre_lanes(pz, qz);
        far2 = max_lanes(farthest2_lanes(px, py, pz, cx, cy, cz),
                         farthest2_lanes(qx, qy, qz, cx, cy, cz));
    }
    const __m128d r = _mm_add_pd(_mm_mul_pd(_mm_sqrt_pd(far2), _mm_set1_pd(1.0 + kRadiusSlackRel)),
                                 _mm_set1_pd(kRadiusSlackAbs));
    // Unaligned stores, since g can be odd when the caller's range starts at an odd group.
    _mm_storeu_pd(gx.data() + g, cx);
    _mm_storeu_pd(gy.data() + g, cy);
    _mm_storeu_pd(gz.data() + g, cz);
    _mm_storeu_pd(gr.data() + g, r);
#else
    for (int h = g; h < g + 2; ++h) {
        const Sphere s = group_sphere(h);
        gx[h] = s.x, gy[h] = s.y, gz[h] = s.z, gr[h] = s.r;
    }
#endif
}

void BodySet::update_spheres(int first_group, int end_group) {
    update_spheres(first_group, end_group, true);
}

// Refits groups first_group to end_group - 1, clamped to those that exist, so a range reaching too
// far is cut and an empty one does nothing. The flag only permits AVX2; the processor must also
// have it.
void BodySet::update_spheres(int first_group, int end_group, bool avx2) {
    // Ten bodies make two full groups; bodies 8 and 9 sit in a third that the vector fits must not
    // touch.
    const int full_groups = count_ / kLanes;
    int g = std::max(first_group, 0);
    end_group = std::min(end_group, groups());
#if defined(__x86_64__)
    // Asked of the processor once, on the first call, and kept for later ones.
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && has_avx2) {
        const bool second = two_points();
        // The pointers are gathered on each call because resize() may move the arrays; null
        // second-point pointers mark a one-point set.
        const GroupArrays a{x.data(),  y.data(),  z.data(),  second ? x2.data() : nullptr,
                            second ? y2.data() : nullptr, second ? z2.data() : nullptr,
                            gx.data(), gy.data(), gz.data(), gr.data()};
        // With 46 bodies and the whole range asked for, this fits groups 0 to 7, the pair loop 8
        // and 9, and the last loop group 10 as a full group and group 11 from bodies 44 and 45.
        for (; g + 4 <= std::min(end_group, full_groups); g += 4) fit_four_groups_avx2(a, g);
    }
#else
    (void)avx2;
#endif
    for (; g + 2 <= std::min(end_group, full_groups); g += 2) fit_two_groups(g);
    for (; g < end_group; ++g) {
        // The partial group stops at count_, which keeps the padding out of its sphere.
        const Sphere s = g < full_groups
                             ? group_sphere(g)
                             : range_sphere(g * kLanes, std::min(count_, (g + 1) * kLanes));
        gx[g] = s.x, gy[g] = s.y, gz[g] = s.z, gr[g] = s.r;
    }
}

}  // namespace mc::fast
