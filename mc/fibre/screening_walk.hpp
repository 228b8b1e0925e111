// A cheaper walk of step parameters for screening conformations: the frames
// of step_rotations() and advance_frame() by fewer transcendentals and no
// matrix products, equal to them up to rounding but not bit for bit.
//
// The exact walk takes per step atan(tilt / roll), a cosine of it and five
// sine-cosine pairs (the five axis rotations of the mid-step and step
// rotations), then multiplies the five 3 x 3 rotations. Here the phase phi
// of the bend axis is known by its cosine and sine alone, |roll| / h and
// tilt sgn(roll) / h with h = sqrt(tilt^2 + roll^2), the bend G is sgn(roll)
// h; the half twist w and the half bend G / 2 take one sine-cosine pair each
// (short series, screening_sin_cos), and w - phi follows by angle sums. The
// frame's rotation is a unit quaternion q: with d = (shift, slide, rise),
//   o += R(q) (Rz(w - phi) (Ry(G / 2) (Rz(phi) d))),
//   q  = q (cos(G/2) cos w, sin(G/2) sin phi, sin(G/2) cos phi, cos(G/2) sin w),
// the second factor being the quaternion of the step rotation
// Rz(w - phi) Ry(G) Rz(w + phi).
//
// Where roll is 0, or tiny against tilt, the exact walk's phase and bend come
// from the cosine of an angle near pi / 2 and carry a relative error of
// about 1e-16 |tilt / roll|; the screening walk declines steps with |roll|
// below 1e-4 |tilt| (about one linker draw in a thousand), so that every step
// it walks stays within about 1e-12 of the exact walk. A screen that decides on these frames must leave a margin far
// above that difference (kScreeningMargin).
#pragma once

#include <cmath>

#include "mc/chain/chain.hpp"

namespace mc {

/// The distance, in angstrom, by which a body placed by the screening walk
/// must lie inside a contact distance before the screen calls it a contact.
/// The walks of a linker of some tens of steps differ by about 1e-12
/// angstrom; the margin is eight orders of magnitude above that.
inline constexpr double kScreeningMargin = 1e-4;

/// Steps whose |roll| is below this fraction of |tilt| are declined.
inline constexpr double kScreeningRollFraction = 1e-4;

/// Sine and cosine of x: for |x| <= 0.6 (the half twists and half bends of
/// thermal steps) by their Taylor series to x^13 and x^14, whose first terms
/// left out stay below 4e-16, else by the C library.
inline void screening_sin_cos(double x, double& sine, double& cosine) {
    if (!(std::fabs(x) <= 0.6)) {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    const double x2 = x * x;
    // 1 / n! for the odd and even n.
    sine = x + x * x2 *
                   (-1.0 / 6 +
                    x2 * (1.0 / 120 +
                          x2 * (-1.0 / 5040 +
                                x2 * (1.0 / 362880 +
                                      x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800))))));
    cosine = 1.0 + x2 * (-1.0 / 2 +
                         x2 * (1.0 / 24 +
                               x2 * (-1.0 / 720 +
                                     x2 * (1.0 / 40320 +
                                           x2 * (-1.0 / 3628800 +
                                                 x2 * (1.0 / 479001600 +
                                                       x2 * (-1.0 / 87178291200)))))));
}

/// A base-pair frame as the screening walk carries it: the rotation as a
/// unit quaternion (w, x, y, z) and the origin.
struct ScreeningFrame {
    double q[4];
    double o[3];
};

/// The screening frame of the flat rotation r (orthonormal) and origin o.
inline ScreeningFrame screening_frame(const double* r, const double* o) {
    ScreeningFrame f{{1.0, 0.0, 0.0, 0.0}, {o[0], o[1], o[2]}};
    // From the largest of 1 + trace and the 1 + 2 r_ii - trace, so that
    // the root taken stays away from 0.
    const double trace = r[0] + r[4] + r[8];
    double* q = f.q;
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(1.0 + trace);
        q[0] = 0.25 * s;
        q[1] = (r[7] - r[5]) / s;
        q[2] = (r[2] - r[6]) / s;
        q[3] = (r[3] - r[1]) / s;
    } else if (r[0] > r[4] && r[0] > r[8]) {
        const double s = 2.0 * std::sqrt(1.0 + r[0] - r[4] - r[8]);
        q[0] = (r[7] - r[5]) / s;
        q[1] = 0.25 * s;
        q[2] = (r[1] + r[3]) / s;
        q[3] = (r[2] + r[6]) / s;
    } else if (r[4] > r[8]) {
        const double s = 2.0 * std::sqrt(1.0 + r[4] - r[0] - r[8]);
        q[0] = (r[2] - r[6]) / s;
        q[1] = (r[1] + r[3]) / s;
        q[2] = 0.25 * s;
        q[3] = (r[5] + r[7]) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r[8] - r[0] - r[4]);
        q[0] = (r[3] - r[1]) / s;
        q[1] = (r[2] + r[6]) / s;
        q[2] = (r[5] + r[7]) / s;
        q[3] = 0.25 * s;
    }
    return f;
}

/// The flat rotation matrix of the frame's quaternion (scaled to unit
/// length on the way, so that rounding over a walk does not stretch it).
inline void screening_rotation(const ScreeningFrame& f, double* r) {
    const double w = f.q[0], x = f.q[1], y = f.q[2], z = f.q[3];
    const double s = 2.0 / (w * w + x * x + y * y + z * z);
    r[0] = 1.0 - s * (y * y + z * z);
    r[1] = s * (x * y - w * z);
    r[2] = s * (x * z + w * y);
    r[3] = s * (x * y + w * z);
    r[4] = 1.0 - s * (x * x + z * z);
    r[5] = s * (y * z - w * x);
    r[6] = s * (x * z - w * y);
    r[7] = s * (y * z + w * x);
    r[8] = 1.0 - s * (x * x + y * y);
}

/// One step of the screening walk from the frame of base pair k to that of
/// base pair k + 1, with the step's parameters (shift, slide, rise in
/// angstrom, tilt, roll, twist in degrees). Returns false, leaving the frame
/// as it was, for a step that it declines.
inline bool screening_step(ScreeningFrame& f, double shift, double slide, double rise,
                           double tilt, double roll, double twist) {
    if (!(std::fabs(roll) > kScreeningRollFraction * std::fabs(tilt))) return false;
    const double h = std::sqrt(tilt * tilt + roll * roll);
    const double inverse_h = 1.0 / h;
    const double cos_phi = std::fabs(roll) * inverse_h;
    const double sin_phi = std::copysign(tilt, roll * tilt) * inverse_h;
    constexpr double half_radians = kPiSingle / 360.0;  // per degree, halved
    double sin_half, cos_half, sin_w, cos_w;
    screening_sin_cos(std::copysign(h, roll) * half_radians, sin_half, cos_half);
    screening_sin_cos(twist * half_radians, sin_w, cos_w);

    // The mid-step displacement a = Rz(w - phi) Ry(G / 2) Rz(phi) d.
    const double u0 = cos_phi * shift - sin_phi * slide;
    const double u1 = sin_phi * shift + cos_phi * slide;
    const double v0 = cos_half * u0 + sin_half * rise;
    const double v2 = cos_half * rise - sin_half * u0;
    const double cos_a = cos_w * cos_phi + sin_w * sin_phi;
    const double sin_a = sin_w * cos_phi - cos_w * sin_phi;
    const double a0 = cos_a * v0 - sin_a * u1;
    const double a1 = sin_a * v0 + cos_a * u1;
    const double a2 = v2;

    // o += R(q) a, by t = 2 (u x a) and R(q) a = a + w t + u x t for the
    // quaternion's vector part u.
    const double w = f.q[0], x = f.q[1], y = f.q[2], z = f.q[3];
    const double t0 = 2.0 * (y * a2 - z * a1);
    const double t1 = 2.0 * (z * a0 - x * a2);
    const double t2 = 2.0 * (x * a1 - y * a0);
    f.o[0] += a0 + w * t0 + (y * t2 - z * t1);
    f.o[1] += a1 + w * t1 + (z * t0 - x * t2);
    f.o[2] += a2 + w * t2 + (x * t1 - y * t0);

    // q = q (x) b, b the quaternion of the step rotation Rz(w - phi) Ry(G)
    // Rz(w + phi): (cos(G/2) cos w, sin(G/2) sin phi, sin(G/2) cos phi,
    // cos(G/2) sin w).
    const double bw = cos_half * cos_w, bx = sin_half * sin_phi;
    const double by = sin_half * cos_phi, bz = cos_half * sin_w;
    f.q[0] = w * bw - x * bx - y * by - z * bz;
    f.q[1] = w * bx + x * bw + y * bz - z * by;
    f.q[2] = w * by - x * bz + y * bw + z * bx;
    f.q[3] = w * bz + x * by - y * bx + z * bw;
    return true;
}

}  // namespace mc
