#include "mc/chain/chain.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "mc/base/errors.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;
using Mat = std::array<std::array<double, 3>, 3>;
using Step = std::array<double, 6>;  // shift, slide, rise, tilt, roll, twist

constexpr double kTight = 1e-14;

double rad(double degrees) {
    return degrees * mc::kPiSingle / 180.0;
}

Mat rz(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Mat ry(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

Mat mul(const Mat& a, const Mat& b) {
    Mat c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
}

// Rotation by `angle` about the unit axis n (Rodrigues).
Mat about(const std::array<double, 3>& n, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{{c + t * n[0] * n[0], t * n[0] * n[1] - s * n[2], t * n[0] * n[2] + s * n[1]},
             {t * n[0] * n[1] + s * n[2], c + t * n[1] * n[1], t * n[1] * n[2] - s * n[0]},
             {t * n[0] * n[2] - s * n[1], t * n[1] * n[2] + s * n[0], c + t * n[2] * n[2]}}};
}

template <class M>
void expect_matrix(const Mat& expected, const M& actual, double tol, const char* what) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_TRUE(close_to(expected[i][j], actual[i][j], {tol, 0}))
                << what << " [" << i << "][" << j << "]";
}

mc::DoubleTable helpars_of(const std::vector<Step>& steps) {
    mc::DoubleTable h = mc::dbl_aloc2d(6, static_cast<int>(steps.size()));
    for (std::size_t k = 0; k < steps.size(); ++k)
        for (int p = 0; p < 6; ++p) h[p][k] = steps[k][p];
    return h;
}

struct Chain {
    explicit Chain(int n)
        : pos(mc::dbl_aloc2d(n, 3)),
          orient(mc::dbl_aloc3d(n, 3, 3)),
          mid(mc::dbl_aloc3d(n, 3, 3)),
          step(mc::dbl_aloc3d(n, 3, 3)) {}
    void build(const mc::DoubleTable& h) {
        mc::build_chain(h.cols(), 3, h, pos, orient, mid, step);
    }
    mc::DoubleTable pos;
    mc::DoubleTable3 orient, mid, step;
};

TEST(ChainKernels, RotationsAreTheRightHandedAxisRotations) {
    const double t = 0.7;
    mc::Matrix3 m;
    mc::rot_y(m, t);
    expect_matrix(ry(t), m, 0, "rot_y");
    mc::rot_z(m, t);
    expect_matrix(rz(t), m, 0, "rot_z");

    // A right-handed turn about z carries x into y.
    const double x[3] = {1, 0, 0};
    double y[3];
    mc::rot_z(m, mc::kPiDouble / 2);
    mc::mat_vec_mult_n(y, m, x, 3);
    EXPECT_TRUE(close_to(1.0, y[1], {kTight, 0}));
}

TEST(ChainKernels, ProductsCopiesAndLengths) {
    const mc::Matrix3 a = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    const mc::Matrix3 b = {{2, 0, 1}, {1, 3, 0}, {0, 1, 4}};
    mc::Matrix3 c;
    mc::mat_mult_n(c, a, b, 3);
    expect_matrix({{{4, 9, 13}, {13, 21, 28}, {22, 34, 47}}}, c, 0, "A B");
    mc::DoubleTable3 planes = mc::dbl_aloc3d(2, 3, 3);
    mc::copy_2darray(planes[1], a, 3);
    EXPECT_EQ(planes[1][2][2], 10);

    const double v[3] = {3, 4, 12};
    EXPECT_EQ(mc::vec_len(v, 3), 13);
    EXPECT_EQ(mc::vec_len(v, 0), 0);
    EXPECT_EQ(mc::dot_product(v, v), 169);
}

TEST(StepAngles, ConversionUsesTheSinglePrecisionPi) {
    EXPECT_EQ(mc::step_angles(0, 0, 180).half_twist, 1.5707963705062866);
    const mc::StepAngles roll = mc::step_angles(0, 10, 0);
    EXPECT_EQ(roll.phase, 0.0);
    EXPECT_EQ(roll.bend, (10 * mc::kPiSingle) / 180);
}

// Every step rotation is the geometric bend of the step: with the bend axis
// n = (tilt, roll, 0) / |(tilt, roll)| in the mid-step frame and bend angle
// G = |(tilt, roll)|, A = Rz(w / 2) R_n(G / 2) and B = Rz(w / 2) R_n(G) Rz(w / 2).
// Zero roll (tilt alone) and zero tilt and roll are part of the table.
TEST(StepAngles, StepRotationsAreTheGeometricBend) {
    const std::array<double, 3> cases[] = {
        {5, 0, 36},   {-5, 0, 36},  {0, 0, 36},  {0, 0, 0},       {3, 4, 30},
        {-3, -4, 30}, {3, -4, -20}, {0, -10, 0}, {0.001, 20, 34}, {20, 0.01, 34},
    };
    for (const auto& [tilt, roll, twist] : cases) {
        SCOPED_TRACE(::testing::Message() << "tilt " << tilt << " roll " << roll);
        const double bend = std::hypot(tilt, roll);
        const std::array<double, 3> axis = bend > 0
                                               ? std::array<double, 3>{tilt / bend, roll / bend, 0}
                                               : std::array<double, 3>{1, 0, 0};
        const Mat half_twist = rz(rad(twist) / 2);
        mc::Matrix3 a, b;
        mc::step_rotations(mc::step_angles(tilt, roll, twist), a, b);
        expect_matrix(mul(half_twist, about(axis, rad(bend) / 2)), a, kTight, "A");
        expect_matrix(mul(mul(half_twist, about(axis, rad(bend))), half_twist), b, kTight, "B");
    }
}

// The general formula loses digits as roll / tilt -> 0 (cos(atan(tilt / roll))
// is tiny), so the limit is checked at a roll where it still holds 1e-9.
TEST(StepAngles, TiltAloneIsTheLimitOfVanishingRoll) {
    for (const double tilt : {7.0, -7.0}) {
        mc::Matrix3 a0, b0, a1, b1;
        mc::step_rotations(mc::step_angles(tilt, 0, 30), a0, b0);
        mc::step_rotations(mc::step_angles(tilt, 1e-7, 30), a1, b1);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_TRUE(close_to(a1[i][j], a0[i][j], {1e-8, 0}));
                EXPECT_TRUE(close_to(b1[i][j], b0[i][j], {1e-8, 0}));
            }
    }
}

TEST(FullBuild, OneRolledStep) {
    Chain chain(1);
    chain.build(helpars_of({{0, 0, 3.4, 0, 10, 0}}));
    // phi = 0: A = Ry(5 deg), B = Ry(10 deg); base pair 1 at 3.4 (sin 5, 0, cos 5).
    expect_matrix(ry(rad(5)), chain.mid[0], kTight, "rot_mid");
    expect_matrix(ry(rad(10)), chain.step[0], kTight, "rot_step");
    expect_matrix(ry(rad(10)), chain.orient[0], kTight, "bp_orient");
    EXPECT_TRUE(close_to(3.4 * std::sin(rad(5)), chain.pos[0][0], {kTight, 0}));
    EXPECT_EQ(chain.pos[0][1], 0.0);
    EXPECT_TRUE(close_to(3.4 * std::cos(rad(5)), chain.pos[0][2], {kTight, 0}));
    EXPECT_TRUE(close_to(0.2963, chain.pos[0][0], {1e-4, 0}));
    EXPECT_TRUE(close_to(3.3871, chain.pos[0][2], {1e-4, 0}));

    // Negative roll bends the other way.
    chain.build(helpars_of({{0, 0, 3.4, 0, -10, 0}}));
    expect_matrix(ry(rad(-10)), chain.orient[0], kTight, "negative roll");
}

TEST(FullBuild, RollAndTwist) {
    Chain chain(1);
    chain.build(helpars_of({{0, 0, 3.4, 0, 5, 36}}));
    expect_matrix(mul(rz(rad(18)), ry(rad(2.5))), chain.mid[0], kTight, "A");
    expect_matrix(mul(mul(rz(rad(18)), ry(rad(5))), rz(rad(18))), chain.step[0], kTight, "B");
}

TEST(FullBuild, TiltAloneBendsAboutXAndZeroStepsArePureRises) {
    Chain chain(3);
    chain.build(helpars_of({{0, 0, 3.4, 8, 0, 0}, {0, 0, 3.4, 0, 0, 0}, {0, 0, 3.4, -8, 0, 0}}));
    // Tilt 8: the mid-step frame is turned by 4 deg about x, base pair 1 by 8.
    const Mat rx8 = about({1, 0, 0}, rad(8));
    expect_matrix(rx8, chain.orient[0], kTight, "tilt step");
    EXPECT_TRUE(close_to(0.0, chain.pos[0][0], {kTight, 0}));
    EXPECT_TRUE(close_to(-3.4 * std::sin(rad(4)), chain.pos[0][1], {kTight, 0}));
    EXPECT_TRUE(close_to(3.4 * std::cos(rad(4)), chain.pos[0][2], {kTight, 0}));
    // The all-zero step moves straight along the z axis of base pair 1.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(chain.orient[0][i][j], chain.orient[1][i][j]);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(close_to(chain.pos[0][i] + 3.4 * rx8[i][2], chain.pos[1][i], {kTight, 0}));
    // The opposite tilt undoes the first.
    expect_matrix({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, chain.orient[2], kTight, "back");
}

// A regular chain: base pair k + 1 has the orientation Rz(36 (k + 1) deg), and
// the translation of step k is applied in its mid-step frame Rz(36 k + 18 deg).
TEST(FullBuild, TranslationInTheMidStepFrame) {
    const int n = 12;
    Chain chain(n);
    chain.build(helpars_of(std::vector<Step>(n, {0.5, -1.2, 3.3, 0, 0, 36})));
    std::array<double, 3> o{0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const Mat mid = rz(rad(36.0 * k + 18));
        for (int i = 0; i < 3; ++i) o[i] += mid[i][0] * 0.5 + mid[i][1] * -1.2 + mid[i][2] * 3.3;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(close_to(o[i], chain.pos[k][i], {1e-12, 0}));
        expect_matrix(rz(rad(36.0 * (k + 1))), chain.orient[k], 1e-12, "orientation");
    }
}

TEST(FullBuild, CachesHoldTheStepRotationsAndEmptyChainsTouchNothing) {
    const mc::DoubleTable h = helpars_of({{0.1, 0.2, 3.3, 2, -3, 35}, {0, 0, 3.4, 0, 0, 30}});
    Chain chain(2);
    chain.build(h);
    for (int k = 0; k < 2; ++k) {
        mc::Matrix3 a, b;
        mc::step_rotations(mc::step_angles(h[3][k], h[4][k], h[5][k]), a, b);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(a[i][j], chain.mid[k][i][j]);
                EXPECT_EQ(b[i][j], chain.step[k][i][j]);
            }
    }

    Chain untouched(2);
    untouched.pos[0][0] = 42;
    mc::build_chain(0, 3, h, untouched.pos, untouched.orient, untouched.mid, untouched.step);
    EXPECT_EQ(untouched.pos[0][0], 42);

    Chain small(1);
    EXPECT_THROW(small.build(h), mc::Error);
    EXPECT_THROW(mc::build_chain(2, 4, h, chain.pos, chain.orient, chain.mid, chain.step),
                 mc::Error);
}

}  // namespace
