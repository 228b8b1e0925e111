// Step transforms and the full build of a chain of base pairs from its step
// parameters, with the small dense-matrix kernels that the chain, body and
// interaction routines share.
//
// Conventions of every chain routine:
// - helpars is [parameter][step]: shift, slide, rise (angstrom), tilt, roll,
//   twist (degrees); step k joins base pair k to base pair k + 1.
// - Base pair 0 sits at the origin with the identity orientation and is not
//   stored: row k of bp_pos (n x 3) and bp_orient (n x 3 x 3) holds base
//   pair k + 1. Orientation matrices have the base pair's x, y, z axes as
//   their columns, so a vector v in a base pair's frame is R v globally.
// - rot_mid and rot_step (n x 3 x 3) cache per step the mid-step rotation A
//   (the frame halfway through the step, relative to base pair k) and the
//   step rotation B (base pair k + 1 relative to base pair k).
// - Degrees become radians with the single-precision value of pi,
//   kPiSingle, so that every build agrees bit for bit.
//
// The matrix kernels are templates over anything indexable as m[i][j]
// (double[3][3] scratch on the stack, a plane t[k] of a DoubleTable3, row
// pointers); vectors are plain pointers to their first element.
#pragma once

#include <cmath>

#include "mc/base/tables.hpp"

namespace mc {

/// Pi as the chain build uses it: the single-precision value, widened.
inline constexpr double kPiSingle = 3.1415927410125732;
/// Pi in double precision (the phase of a step bent by its tilt alone).
inline constexpr double kPiDouble = 3.141592653589793;
/// Order of every matrix of the chain.
inline constexpr int kChainOrder = 3;

using Matrix3 = double[3][3];

/// A flat 3 x 3 matrix in row order (9 contiguous doubles) seen as m[i][j],
/// so that the kernels below work on it.
template <class T>
struct Flat3 {
    T* data;
    T* operator[](int i) const { return data + 3 * i; }
};
using FlatMatrix3 = Flat3<double>;
using ConstFlatMatrix3 = Flat3<const double>;

// ---------------------------------------------------------------------------
// Kernels (results overwrite the first argument; n is the matrix order or the
// vector length).

/// Right-handed rotation by `angle` (radians) about y.
template <class M>
inline void rot_y(M&& m, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    m[0][0] = c, m[0][1] = 0.0, m[0][2] = s;
    m[1][0] = 0.0, m[1][1] = 1.0, m[1][2] = 0.0;
    m[2][0] = -s, m[2][1] = 0.0, m[2][2] = c;
}

/// Right-handed rotation by `angle` (radians) about z.
template <class M>
inline void rot_z(M&& m, double angle) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    m[0][0] = c, m[0][1] = -s, m[0][2] = 0.0;
    m[1][0] = s, m[1][1] = c, m[1][2] = 0.0;
    m[2][0] = 0.0, m[2][1] = 0.0, m[2][2] = 1.0;
}

/// C = A B for n x n matrices, C[i][j] summed over k = 0 .. n - 1 from 0.
/// C must not be A or B.
template <class C, class A, class B>
inline void mat_mult_n(C&& c, const A& a, const B& b, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int k = 0; k < n; ++k) sum += a[i][k] * b[k][j];
            c[i][j] = sum;
        }
    }
}

/// y = M x for an n x n matrix, y[i] summed over j from 0. y must not be x.
template <class M>
inline void mat_vec_mult_n(double* y, const M& m, const double* x, int n) {
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += m[i][j] * x[j];
        y[i] = sum;
    }
}

/// D = S for n x n matrices.
template <class D, class S>
inline void copy_2darray(D&& d, const S& s, int n) {
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) d[i][j] = s[i][j];
    }
}

/// d = s for n elements.
inline void copy_1darray(double* d, const double* s, int n) {
    for (int i = 0; i < n; ++i) d[i] = s[i];
}

/// Euclidean length of an n-vector; 0 when n <= 0.
inline double vec_len(const double* v, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += v[i] * v[i];
    return std::sqrt(sum);
}

/// Dot product of two 3-vectors.
inline double dot_product(const double* a, const double* b) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) sum += a[i] * b[i];
    return sum;
}

// ---------------------------------------------------------------------------
// Step rotations.

/// Phase, bend and half twist of one step, in radians.
struct StepAngles {
    double phase;       ///< angle of the bend axis from the mid-step y axis
    double bend;        ///< signed bend angle about that axis
    double half_twist;  ///< half the twist
};

/// The angles of a step with tilt, roll and twist in degrees, converted
/// with kPiSingle as pi. Wherever roll is not 0:
/// phase = atan(tilt / roll), bend = ((roll / cos(phase)) pi) / 180. Roll 0
/// and tilt not 0: phase = +-kPiDouble / 2 by the sign of tilt and bend =
/// |tilt|, a
/// bend by the tilt about the mid-step x axis (the limit roll -> 0+ of the
/// general case). Tilt and roll 0: no bend (phase and bend 0). Finite
/// angles give finite results.
StepAngles step_angles(double tilt, double roll, double twist);

/// The mid-step rotation A = Rz(w - phi) (Ry(G / 2) Rz(phi)) and the step
/// rotation B = Rz(w - phi) (Ry(G) Rz(w + phi)) of a step (phase phi, bend
/// G, half twist w from step_angles), with the products in this grouping,
/// as flat matrices of 9 doubles each.
void step_rotations(const StepAngles& angles, double* mid, double* step);
/// The same into two 3 x 3 arrays.
void step_rotations(const StepAngles& angles, Matrix3& mid, Matrix3& step);

// Flat 3 x 3 matrices in row order, as the frames of a DoubleTable3 lie in
// memory (frame k of an L x 3 x 3 table starts at data() + 9 k). The hot
// loops of the chain use these forms; their sums run in the order of
// mat_mult_n and mat_vec_mult_n, from 0, so both forms give the same bits.

/// Sum a0 b0 + a1 b1 + a2 b2 accumulated from 0 as in the kernels.
inline double sum3(double a0, double a1, double a2, double b0, double b1, double b2) {
    return ((0.0 + a0 * b0) + a1 * b1) + a2 * b2;
}

/// c = a b for flat 3 x 3 matrices; c must not be a or b.
inline void mat_mult3(double* c, const double* a, const double* b) {
    for (int i = 0; i < 3; ++i) {
        const double* row = a + 3 * i;
        c[3 * i + 0] = sum3(row[0], row[1], row[2], b[0], b[3], b[6]);
        c[3 * i + 1] = sum3(row[0], row[1], row[2], b[1], b[4], b[7]);
        c[3 * i + 2] = sum3(row[0], row[1], row[2], b[2], b[5], b[8]);
    }
}

/// One step of the chain walk from base pair k (flat orientation r, origin
/// o) to base pair k + 1, with the flat mid-step and step rotations of the
/// step: o = o + (r A) d with d = (shift, slide, rise), then r = r B. The
/// full and the incremental builds both walk with this function, which is
/// what makes them agree bit for bit.
inline void advance_frame(double* r, double* o, const double* mid, const double* step,
                          const double* d) {
    double frame[9];
    mat_mult3(frame, r, mid);
    for (int i = 0; i < 3; ++i) {
        const double* row = frame + 3 * i;
        o[i] = o[i] + sum3(row[0], row[1], row[2], d[0], d[1], d[2]);
    }
    double next[9];
    mat_mult3(next, r, step);
    for (int i = 0; i < 9; ++i) r[i] = next[i];
}

/// Frame k of an L x 3 x 3 table as a flat matrix.
inline double* frame_data(DoubleTable3& t, int k) {
    return t.data() + 9 * k;
}
inline const double* frame_data(const DoubleTable3& t, int k) {
    return t.data() + 9 * k;
}

/// Full build of n steps: fills rows 0 .. n - 1 of bp_pos, bp_orient,
/// rot_mid and rot_step from columns 0 .. n - 1 of helpars. For each step k,
/// with R and o the orientation and origin of base pair k (identity and
/// origin for k = 0): o += (R A_k) d_k, d_k = (shift, slide, rise), is row k
/// of bp_pos; R B_k is row k of bp_orient. `order` must be 3. n <= 0 leaves
/// every table untouched. Throws mc::Error when a table is too small.
void build_chain(int n, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                  DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step);

}  // namespace mc
