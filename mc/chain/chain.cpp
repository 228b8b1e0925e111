#include "mc/chain/chain.hpp"

#include "mc/base/table_checks.hpp"

namespace mc {

StepAngles step_angles(double tilt, double roll, double twist) {
    const double pi = kPiSingle;
    StepAngles angles{0.0, 0.0, ((pi * twist) / 180.0) * 0.5};
    if (roll != 0.0) {
        // The bend axis at angle atan(tilt / roll) from y, bent by the
        // signed sqrt(tilt^2 + roll^2).
        angles.phase = std::atan(tilt / roll);
        angles.bend = ((roll / std::cos(angles.phase)) * pi) / 180.0;
    } else if (tilt != 0.0) {
        // Tilt alone: a bend by the tilt about the mid-step x axis.
        angles.phase = std::copysign(kPiDouble / 2.0, tilt);
        angles.bend = (std::fabs(tilt) * pi) / 180.0;
    }
    return angles;
}

void step_rotations(const StepAngles& angles, double* mid, double* step) {
    Matrix3 rz_left;
    Matrix3 ry;
    Matrix3 rz_right;
    Matrix3 right;
    rot_z(rz_left, angles.half_twist - angles.phase);

    // A = Rz(w - phi) (Ry(G / 2) Rz(phi)).
    rot_y(ry, 0.5 * angles.bend);
    rot_z(rz_right, angles.phase);
    mat_mult_n(right, ry, rz_right, 3);
    mat_mult_n(FlatMatrix3{mid}, rz_left, right, 3);

    // B = Rz(w - phi) (Ry(G) Rz(w + phi)).
    rot_y(ry, angles.bend);
    rot_z(rz_right, angles.half_twist + angles.phase);
    mat_mult_n(right, ry, rz_right, 3);
    mat_mult_n(FlatMatrix3{step}, rz_left, right, 3);
}

void step_rotations(const StepAngles& angles, Matrix3& mid, Matrix3& step) {
    double a[9];
    double b[9];
    step_rotations(angles, a, b);
    copy_2darray(mid, ConstFlatMatrix3{a}, 3);
    copy_2darray(step, ConstFlatMatrix3{b}, 3);
}

void build_chain(int n, int order, const DoubleTable& helpars, DoubleTable& bp_pos,
                  DoubleTable3& bp_orient, DoubleTable3& rot_mid, DoubleTable3& rot_step) {
    if (n <= 0) return;
    checks::require(order == kChainOrder, "build_chain", "the chain works on 3 x 3 matrices");
    checks::require_helpars(helpars, n, "build_chain", "helpars");
    checks::require_table(bp_pos, n, 3, "build_chain", "bp_pos");
    checks::require_frames(bp_orient, n, "build_chain", "bp_orient");
    checks::require_frames(rot_mid, n, "build_chain", "rot_mid");
    checks::require_frames(rot_step, n, "build_chain", "rot_step");

    // Walk from base pair 0 at the origin with the identity orientation.
    double r[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double o[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; ++k) {
        // Rotations of step k, cached for the incremental rebuild.
        double* mid = frame_data(rot_mid, k);
        double* step = frame_data(rot_step, k);
        step_rotations(step_angles(helpars[3][k], helpars[4][k], helpars[5][k]), mid, step);

        // Translate in the mid-step frame, then turn to base pair k + 1.
        const double d[3] = {helpars[0][k], helpars[1][k], helpars[2][k]};
        advance_frame(r, o, mid, step, d);
        copy_1darray(bp_pos[k], o, 3);
        copy_1darray(frame_data(bp_orient, k), r, 9);
    }
}

}  // namespace mc
