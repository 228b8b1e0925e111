#include "structure/analysis/params.hpp"

#include <cmath>

#include "structure/analysis/common.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

namespace {

// Both frames bent half-way about the hinge between their `axis` columns:
// r1h = arbrot(h, +gamma/2) r1, r2h = arbrot(h, -gamma/2) r2.
struct HalfBent {
    double hinge[3];
    double gamma;
    DMatrix r1h{1, 3, 1, 3};
    DMatrix r2h{1, 3, 1, 3};
};

HalfBent half_bend(const DMatrix& r1, const DMatrix& r2, long axis) {
    HalfBent b;
    const DVector a1 = column(r1, axis), a2 = column(r2, axis);
    cross_dvector(DRef(b.hinge, 1, 3), a1, a2);
    b.gamma = magang(a1, a2);
    DMatrix turn(1, 3, 1, 3);
    arbrot(turn, DCRef(b.hinge, 1, 3), -b.gamma / 2.0);
    mul_dmatrix(b.r2h, turn, r2, 3, 3, 3, 3);
    arbrot(turn, DCRef(b.hinge, 1, 3), b.gamma / 2.0);
    mul_dmatrix(b.r1h, turn, r1, 3, 3, 3, 3);
    return b;
}

// The three projections of o2 - o1 on the columns of the middle frame.
void displacement(DRef par, const DMatrix& mid, DCRef o1, DCRef o2) {
    double d[3];
    diff3(DRef(d, 1, 3), o2, o1);
    for (long j = 1; j <= 3; ++j) par[j] = d[0] * mid[1][j] + d[1] * mid[2][j] + d[2] * mid[3][j];
}

void set_columns(DMatrix& r, const double* x, const double* y, const double* z) {
    for (long i = 1; i <= 3; ++i) r[i][1] = x[i - 1], r[i][2] = y[i - 1], r[i][3] = z[i - 1];
}

}  // namespace

void get_bp_par(DRef par, const DMatrix& r1, DCRef o1, const DMatrix& r2, DCRef o2) {
    // Bend both frames onto a common y axis; propeller is the turn about it.
    const HalfBent b = half_bend(r1, r2, 2);
    const DVector x1 = column(b.r1h, 1), x2 = column(b.r2h, 1), y2 = column(b.r2h, 2);
    const double propeller = vec_ang(x1, x2, y2);

    // Middle frame and the direction of the hinge in it.
    double xm[3], zm[3], sum[3];
    for (long i = 1; i <= 3; ++i) sum[i - 1] = x1[i] + x2[i];
    norm_dvector(DRef(xm, 1, 3), DCRef(sum, 1, 3), 3);
    cross_dvector(DRef(zm, 1, 3), DCRef(xm, 1, 3), y2);
    const double phi = vec_ang(DCRef(b.hinge, 1, 3), DCRef(xm, 1, 3), y2);
    DMatrix mid(1, 3, 1, 3);
    set_columns(mid, xm, y2.data(), zm);

    // Displacements along the middle axes; the bend split into buckle and opening.
    displacement(par, mid, o1, o2);
    par[4] = b.gamma * std::cos(deg2rad(phi));
    par[5] = propeller;
    par[6] = b.gamma * std::sin(deg2rad(phi));
}

void get_step_par(DRef par, DMatrix& mst, const DMatrix& r1, DCRef o1, const DMatrix& r2,
                  DCRef o2) {
    // Bend both frames onto a common z axis; twist is the turn about it.
    if (mst.rows() != 3 || mst.cols() != 3 || mst.row_lo() != 1 || mst.col_lo() != 1)
        mst = DMatrix(1, 3, 1, 3);
    const HalfBent b = half_bend(r1, r2, 3);
    const DVector x2 = column(b.r2h, 1), y1 = column(b.r1h, 2), y2 = column(b.r2h, 2);
    const DVector zm = column(b.r2h, 3);
    const double twist = vec_ang(y1, y2, zm);

    // Mid-step y axis: half-way between y1 and y2, or across them at +-180.
    double ym[3], xm[3];
    if (std::fabs(twist - 180.0) < 1.0e-7) {
        for (long i = 1; i <= 3; ++i) ym[i - 1] = x2[i];
    } else if (std::fabs(twist + 180.0) < 1.0e-7) {
        for (long i = 1; i <= 3; ++i) ym[i - 1] = -x2[i];
    } else {
        double sum[3];
        for (long i = 1; i <= 3; ++i) sum[i - 1] = y1[i] + y2[i];
        norm_dvector(DRef(ym, 1, 3), DCRef(sum, 1, 3), 3);
    }
    cross_dvector(DRef(xm, 1, 3), DCRef(ym, 1, 3), zm);
    set_columns(mst, xm, ym, zm.data());
    const double phi = vec_ang(DCRef(b.hinge, 1, 3), DCRef(ym, 1, 3), zm);

    // Displacements along the mid-step axes; the bend split into tilt and roll.
    displacement(par, mst, o1, o2);
    par[4] = b.gamma * std::sin(deg2rad(phi));
    par[5] = b.gamma * std::cos(deg2rad(phi));
    par[6] = twist;
}

}  // namespace structure
