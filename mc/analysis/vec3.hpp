// Three-vectors of the analysis: positions and directions in angstrom.
#pragma once

#include <array>
#include <cmath>

#include "mc/base/symmetric_eigen.hpp"

namespace mc {

using Vec3 = std::array<double, 3>;

inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a[0], s * a[1], s * a[2]}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
inline double distance(const Vec3& a, const Vec3& b) { return norm(a - b); }
/// a / |a|; the zero vector stays zero.
inline Vec3 unit(const Vec3& a) {
    const double l = norm(a);
    return l > 0.0 ? (1.0 / l) * a : a;
}
/// Angle between two directions in degrees (0 .. 180).
inline double angle_deg(const Vec3& a, const Vec3& b) {
    const double c = dot(unit(a), unit(b));
    return std::acos(c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c)) * 180.0 / 3.14159265358979323846;
}

}  // namespace mc
