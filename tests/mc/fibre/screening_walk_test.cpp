// The screening walk places base pairs where the exact walk of the chain
// build places them, up to rounding far below the margin that a screen on
// its frames leaves.
#include "mc/fibre/screening_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"
#include "mc/fibre/fibre_model.hpp"
#include "mc/model/thermal_steps.hpp"
#include "tests/support/regular_fibre.hpp"

namespace {

struct Walker {
    double r[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    double o[3] = {0.0, 0.0, 0.0};
};

void exact_step(Walker& w, const double* p) {
    double mid[9], step[9];
    mc::step_rotations(mc::step_angles(p[3], p[4], p[5]), mid, step);
    mc::advance_frame(w.r, w.o, mid, step, p);
}

// The largest difference of the two walks' frames (origins in angstrom, axes
// scaled by the arm of a nucleosome centre), and the two centres.
double frame_difference(const Walker& a, const Walker& b) {
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) worst = std::max(worst, std::fabs(a.o[i] - b.o[i]));
    for (int i = 0; i < 9; ++i) worst = std::max(worst, 60.0 * std::fabs(a.r[i] - b.r[i]));
    return worst;
}

// The short series agree with the C library to a unit or two in the last
// place within 0.6, and beyond it the library's own values are taken.
TEST(ScreeningWalk, SineAndCosineMatchTheLibrary) {
    double worst = 0.0;
    for (int i = -2000; i <= 2000; ++i) {
        const double x = 0.6 * i / 2000.0;
        double s, c;
        mc::screening_sin_cos(x, s, c);
        worst = std::max({worst, std::fabs(s - std::sin(x)), std::fabs(c - std::cos(x))});
    }
    EXPECT_LT(worst, 4e-16);
    for (const double x : {0.61, -1.5, 3.0, 40.0}) {
        double s, c;
        mc::screening_sin_cos(x, s, c);
        EXPECT_EQ(s, std::sin(x)) << x;
        EXPECT_EQ(c, std::cos(x)) << x;
    }
}

// A Walker's frame through the screening walk's quaternion and back.
void screened_step(Walker& w, const double* p, bool* walked) {
    mc::ScreeningFrame f = mc::screening_frame(w.r, w.o);
    *walked = mc::screening_step(f, p[0], p[1], p[2], p[3], p[4], p[5]);
    mc::screening_rotation(f, w.r);
    std::copy_n(f.o, 3, w.o);
}

// Rotations through each branch of the conversion to a quaternion (trace
// above 0; near half turns about x, y and z, where one diagonal element
// leads) come back as they went in.
TEST(ScreeningWalk, RotationsSurviveTheQuaternion) {
    const double turns[][3] = {{10.0, 20.0, 30.0}, {179.0, 3.0, 2.0},  {2.0, 178.0, -3.0},
                               {1.0, -2.0, 179.5}, {0.0, 0.0, 0.0},   {-120.0, 45.0, 170.0}};
    for (const auto& t : turns) {
        Walker w;
        const double p[6] = {0.0, 0.0, 0.0, t[0], t[1], t[2]};
        exact_step(w, p);
        double r[9];
        mc::screening_rotation(mc::screening_frame(w.r, w.o), r);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(r[i], w.r[i], 1e-15) << t[0] << " " << i;
    }
}

// Steps through the exact walk's special cases and far from the thermal
// range: large bends of either sign, roll alone, tilt near 0, twist of
// either sign; and bends whose roll is small against the tilt but not
// declined, where the exact walk's own phase is off by about 1e-16 |tilt /
// roll| and the walks part further (still five orders below the margin).
TEST(ScreeningWalk, EachStepFollowsTheExactStep) {
    struct Case {
        double p[6];
        double bound;
    };
    const Case cases[] = {
        {{0.1, -0.4, 3.3, 2.0, 5.0, 34.0}, 1e-11},
        {{-0.5, 0.3, 3.4, -7.0, -12.0, 30.0}, 1e-11},
        {{0.0, 0.0, 3.3, 0.0, 8.0, 36.0}, 1e-11},
        {{0.2, 0.1, 3.1, 60.0, -45.0, -20.0}, 1e-11},
        {{0.3, 0.2, 3.2, 1e-9, 0.5, 0.0}, 1e-11},
        {{0.0, 0.0, 0.0, 0.0, 90.0, 180.0}, 1e-11},
        {{1.5, -2.0, 4.0, 9.0, 1.2e-3, 35.0}, 1e-9},
        {{0.0, 0.0, 3.3, -9.0, -9.5e-4, 170.0}, 1e-9},
    };
    for (const auto& [p, bound] : cases) {
        SCOPED_TRACE(std::to_string(p[3]) + " " + std::to_string(p[4]) + " " +
                     std::to_string(p[5]));
        Walker exact, screened;
        // From a turned frame far from the origin, as deep in a fibre.
        exact.o[0] = screened.o[0] = 2500.0;
        exact.o[2] = screened.o[2] = -1800.0;
        const double turn[6] = {0.0, 0.0, 0.0, 40.0, 70.0, 100.0};
        exact_step(exact, turn);
        std::copy_n(exact.r, 9, screened.r);
        exact_step(exact, p);
        bool walked = false;
        screened_step(screened, p, &walked);
        ASSERT_TRUE(walked);
        EXPECT_LT(frame_difference(exact, screened), bound);
    }
}

TEST(ScreeningWalk, DeclinesStepsWhoseRollIsZeroOrTinyAgainstTheTilt) {
    for (const double roll : {0.0, -0.0, 1e-7, -4.9e-4}) {
        mc::ScreeningFrame f{{1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
        EXPECT_FALSE(mc::screening_step(f, 0.1, 0.2, 3.3, 5.0, roll, 34.0)) << roll;
        // The frame is left as it was.
        EXPECT_EQ(f.q[0], 1.0);
        EXPECT_EQ(f.q[3], 0.0);
        EXPECT_EQ(f.o[2], 0.0);
    }
    mc::ScreeningFrame f{{1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    EXPECT_FALSE(mc::screening_step(f, 0.0, 0.0, 3.3, 0.0, 0.0, 34.0));
}

// Whole linkers of thermal draws, as the growth screens them: over many
// draws the frame at the linker's end and the nucleosome centre it places
// stay many orders of magnitude closer to the exact walk's than the margin.
TEST(ScreeningWalk, ThermalLinkersEndWhereTheExactWalkEnds) {
    const testsupport::FlexibleSteps f =
        testsupport::flexible_steps(testsupport::regular_fibre(2, 68, 7));
    const mc::ThermalSteps thermal(f.stif_mc, f.itot_mc);
    mc::DoubleTable helpars = mc::dbl_aloc2d(6, f.itot_mc);
    std::srand(5);
    double worst_frame = 0.0, worst_centre = 0.0;
    const int linker = 60;
    const int draws = 3000;
    int declined = 0;
    for (int draw = 0; draw < draws; ++draw) {
        const int first = draw % (f.itot_mc - linker);
        Walker exact, screened;
        exact.o[1] = 3000.0;
        mc::ScreeningFrame frame = mc::screening_frame(exact.r, exact.o);
        bool walked = true;
        for (int m = first; m < first + linker; ++m) {
            thermal.draw(m, f.eq_mc, helpars);
            const double p[6] = {helpars[0][m], helpars[1][m], helpars[2][m],
                                 helpars[3][m], helpars[4][m], helpars[5][m]};
            exact_step(exact, p);
            walked = walked && mc::screening_step(frame, p[0], p[1], p[2], p[3], p[4], p[5]);
        }
        // The growth walks a declined draw exactly.
        if (!walked) {
            ++declined;
            continue;
        }
        mc::screening_rotation(frame, screened.r);
        std::copy_n(frame.o, 3, screened.o);
        worst_frame = std::max(worst_frame, frame_difference(exact, screened));
        double a[3], b[3];
        mc::mat_vec_mult_n(a, mc::ConstFlatMatrix3{exact.r}, mc::FibreConstants{}.nucl_offset.data(), 3);
        mc::mat_vec_mult_n(b, mc::ConstFlatMatrix3{screened.r}, mc::FibreConstants{}.nucl_offset.data(), 3);
        for (int i = 0; i < 3; ++i) {
            worst_centre =
                std::max(worst_centre, std::fabs((exact.o[i] + a[i]) - (screened.o[i] + b[i])));
        }
    }
    char worst[64];
    std::snprintf(worst, sizeof worst, "%.3g %.3g", worst_frame, worst_centre);
    RecordProperty("worst_frame_and_centre_differences", worst);
    RecordProperty("declined", std::to_string(declined));
    EXPECT_LT(declined, draws / 100);
    EXPECT_LT(worst_frame, 1e-4 * mc::kScreeningMargin);
    EXPECT_LT(worst_centre, 1e-4 * mc::kScreeningMargin);
}

}  // namespace
