// A cheaper walk of step parameters for screening conformations: the frames
// of step_rotations() and advance_frame() by fewer transcendentals and no
// matrix products, equal to them up to rounding but not bit for bit.
//
// The exact walk takes per step atan(tilt / roll), a cosine of it and five
// sine-cosine pairs (the five axis rotations of the mid-step and step
// rotations), then multiplies the five 3 x 3 rotations. Here the phase phi
// of the bend axis is known by its cosine and sine alone, |roll| / h and
// tilt sgn(roll) / h with h = sqrt(tilt^2 + roll^2), the bend is sgn(roll) h;
// the half twist w takes one sine-cosine pair and w -+ phi follow by angle
// sums; the bend G and its half take one sine-cosine pair of G / 2; the
// pairs come from short series (screening_sin_cos), one division from 1 / h. The
// rotations are then applied axis by axis: with d = (shift, slide, rise),
//   o += (r Rz(w - phi)) (Ry(G / 2) (Rz(phi) d)),
//   r  = ((r Rz(w - phi)) Ry(G)) Rz(w + phi).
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

/// One step of the screening walk from the frame (flat orientation r, origin
/// o) of base pair k to that of base pair k + 1, with the step's parameters
/// (shift, slide, rise in angstrom, tilt, roll, twist in degrees). Returns
/// false, leaving the frame as it was, for a step that it declines.
inline bool screening_step(double* r, double* o, double shift, double slide, double rise,
                           double tilt, double roll, double twist) {
    if (!(std::fabs(roll) > kScreeningRollFraction * std::fabs(tilt))) return false;
    const double h = std::sqrt(tilt * tilt + roll * roll);
    const double inverse_h = 1.0 / h;
    const double cos_phi = std::fabs(roll) * inverse_h;
    const double sin_phi = std::copysign(tilt, roll * tilt) * inverse_h;
    constexpr double half_radians = kPiSingle / 360.0;  // per degree, halved
    const double half_bend = std::copysign(h, roll) * half_radians;
    const double half_twist = twist * half_radians;
    double sin_half, cos_half, sin_w, cos_w;
    screening_sin_cos(half_bend, sin_half, cos_half);
    screening_sin_cos(half_twist, sin_w, cos_w);
    const double sin_bend = 2.0 * sin_half * cos_half;
    const double cos_bend = 1.0 - 2.0 * sin_half * sin_half;
    // w - phi and w + phi.
    const double cos_a = cos_w * cos_phi + sin_w * sin_phi;
    const double sin_a = sin_w * cos_phi - cos_w * sin_phi;
    const double cos_b = cos_w * cos_phi - sin_w * sin_phi;
    const double sin_b = sin_w * cos_phi + cos_w * sin_phi;

    // v = Ry(G / 2) Rz(phi) d.
    const double u0 = cos_phi * shift - sin_phi * slide;
    const double u1 = sin_phi * shift + cos_phi * slide;
    const double v0 = cos_half * u0 + sin_half * rise;
    const double v2 = cos_half * rise - sin_half * u0;
    for (int i = 0; i < 3; ++i) {
        double* row = r + 3 * i;
        // The row of r Rz(w - phi).
        const double m0 = row[0] * cos_a + row[1] * sin_a;
        const double m1 = row[1] * cos_a - row[0] * sin_a;
        const double m2 = row[2];
        o[i] += m0 * v0 + m1 * u1 + m2 * v2;
        // Then Ry(G) and Rz(w + phi).
        const double n0 = m0 * cos_bend - m2 * sin_bend;
        row[0] = n0 * cos_b + m1 * sin_b;
        row[1] = m1 * cos_b - n0 * sin_b;
        row[2] = m0 * sin_bend + m2 * cos_bend;
    }
    return true;
}

}  // namespace mc
