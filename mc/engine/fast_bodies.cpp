#include "mc/engine/fast_bodies.hpp"

#include <algorithm>
#include <cmath>

namespace mc::fast {

namespace {

// Relative and absolute slack added to a computed radius, so that rounding
// in the sphere never excludes a point it should contain.
constexpr double kRadiusSlackRel = 1e-12;
constexpr double kRadiusSlackAbs = 1e-9;

}  // namespace

void BodySet::resize(int count, bool two_points) {
    count_ = count;
    const std::size_t n = static_cast<std::size_t>(count) + kPadding;
    for (std::vector<double>* v : {&x, &y, &z}) v->assign(n, kFarAway);
    for (std::vector<double>* v : {&x2, &y2, &z2}) v->assign(two_points ? n : 0, kFarAway);
    q.assign(n, 0.0);
    q2.assign(two_points ? n : 0, 0.0);
    const std::size_t g = static_cast<std::size_t>(groups()) + kPadding;
    for (std::vector<double>* v : {&gx, &gy, &gz}) v->assign(g, kFarAway);
    gr.assign(g, 0.0);
}

Sphere BodySet::range_sphere(int begin, int end) const {
    Sphere s;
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
    s.r = std::sqrt(far2) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return s;
}

namespace {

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
    s.x = 0.5 * (std::min(lowest(px), lowest(qx)) + std::max(highest(px), highest(qx)));
    s.y = 0.5 * (std::min(lowest(py), lowest(qy)) + std::max(highest(py), highest(qy)));
    s.z = 0.5 * (std::min(lowest(pz), lowest(qz)) + std::max(highest(pz), highest(qz)));
    const double far2 =
        std::max(farthest2(px, py, pz, s.x, s.y, s.z), farthest2(qx, qy, qz, s.x, s.y, s.z));
    s.r = std::sqrt(far2) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return s;
}

void BodySet::update_spheres(int first_group) {
    const int full_groups = count_ / kLanes;
    for (int g = std::max(first_group, 0); g < groups(); ++g) {
        const Sphere s = g < full_groups
                             ? group_sphere(g)
                             : range_sphere(g * kLanes, std::min(count_, (g + 1) * kLanes));
        gx[g] = s.x, gy[g] = s.y, gz[g] = s.z, gr[g] = s.r;
    }
}

}  // namespace mc::fast
