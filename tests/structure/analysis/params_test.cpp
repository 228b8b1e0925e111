/*
 * Round-trip checks of the parameter extractors against their builders. A test picks six
 * parameters and a first frame, lets stepfunc or bpfunc turn the parameters into a local rotation
 * and shift, and carries the first frame by them to get the second. get_step_par or get_bp_par
 * then recovers six numbers from the two frames, and these must match the starting ones. For
 * steps, the mid-step frame returned by the extractor is also compared with the one stepfunc
 * built.
 */
#include "structure/analysis/params.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "structure/geometry/geometry.hpp"
#include "structure/numerics/vecmat.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using testsupport::close_to;
using Row6 = std::array<double, 6>;

// Both sides count from different bases: v[1] takes r[0] and v[6] takes r[5].
DVector row(const Row6& r) {
    DVector v(1, 6);
    for (long i = 1; i <= 6; ++i) v[i] = r[static_cast<std::size_t>(i - 1)];
    return v;
}

DMatrix mul(const DMatrix& a, const DMatrix& b) {
    DMatrix o(1, 3, 1, 3);
    mul_dmatrix(o, a, b, 3, 3, 3, 3);
    return o;
}

// A frame: rotation (columns the axes) and origin.
struct Frame {
    DMatrix r{1, 3, 1, 3};
    DVector o{1, 3};
};

// Frame 2 = frame 1 carried by the local transform (rot, shift): r1 rot, o1 + r1 shift.
Frame carry(const Frame& f1, const DMatrix& rot, DCRef shift) {
    Frame f2;
    // The local rotation goes on the right because it is expressed in the axes of frame 1. With
    // the factors swapped the result would agree for an identity frame but not for a general one.
    f2.r = mul(f1.r, rot);
    for (long i = 1; i <= 3; ++i)
        f2.o[i] = f1.o[i] + f1.r[i][1] * shift[1] + f1.r[i][2] * shift[2] + f1.r[i][3] * shift[3];
    return f2;
}

// A reproducible pseudo-random frame: three Euler turns and an origin.
Frame random_frame(unsigned& seed) {
    // The seed is held by reference, so each draw advances the caller's generator. Bits 8 to 31
    // make the fraction, and both ends of the range can be reached. Seed 7 becomes 3429651764
    // after wrapping, which gives 13397077 / 16777215 = 0.7985 and a first angle of about 107.5
    // degrees.
    auto uniform = [&](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * ((seed >> 8) & 0xffffff) / static_cast<double>(0xffffff);
    };
    Frame f;
    DMatrix a(1, 3, 1, 3), b(1, 3, 1, 3), c(1, 3, 1, 3);
    rotz(a, uniform(-180, 180));
    rotx(b, uniform(-180, 180));
    rotz(c, uniform(-180, 180));
    f.r = mul(mul(a, b), c);
    for (long i = 1; i <= 3; ++i) f.o[i] = uniform(-50, 50);
    return f;
}

Frame identity_frame() {
    Frame f;
    identity_dmatrix(f.r, 3);
    return f;
}

void expect_row(const Row6& expected, DCRef actual, double tol) {
    for (long j = 1; j <= 6; ++j)
        EXPECT_TRUE(close_to(expected[static_cast<std::size_t>(j - 1)], actual[j], {tol, 0}))
            << "parameter " << j;
}

// stepfunc gives the mid-step frame relative to frame 1, so it is multiplied by f1.r before it is
// handed out. Only then is it comparable with mst, which get_step_par computes from the two
// carried frames.
Frame step_frame(const Frame& f1, const Row6& step, DMatrix* tm_out = nullptr) {
    DMatrix t(1, 3, 1, 3), tm(1, 3, 1, 3);
    DVector d(1, 3);
    stepfunc(t, tm, d, row(step));
    if (tm_out != nullptr) *tm_out = mul(f1.r, tm);
    return carry(f1, t, d);
}

Frame bp_frame2(const Frame& f1, const Row6& bp) {
    DMatrix r(1, 3, 1, 3);
    DVector o(1, 3);
    bpfunc(r, o, row(bp));
    return carry(f1, r, o);
}

TEST(StepPar, InvertsStepFuncForTheReferenceStep) {
    const Row6 step = {0.1, -1.5, 3.3, 4, 12, 32};
    const Frame f1 = identity_frame();
    DMatrix tm(1, 3, 1, 3);
    const Frame f2 = step_frame(f1, step, &tm);
    DVector par(1, 6);
    DMatrix mst(1, 3, 1, 3);
    get_step_par(par, mst, f1.r, f1.o, f2.r, f2.o);
    expect_row(step, par, 1e-6);
    // The mid-step frame is stepfunc's Tm.
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_NEAR(tm[i][j], mst[i][j], 1e-9);
}

TEST(BpPar, InvertsBpFuncForTheReferencePair) {
    const Row6 bp = {0.2, -0.1, 0.3, 5, -12, 3};
    const Frame f1 = identity_frame();
    const Frame f2 = bp_frame2(f1, bp);
    DVector par(1, 6);
    get_bp_par(par, f1.r, f1.o, f2.r, f2.o);
    expect_row(bp, par, 1e-6);
}

TEST(StepAndBpPar, InvertTheirBuildersForRandomFramesAndParameters) {
    unsigned seed = 20260101u;
    // This generator has its own constants but advances the same seed as random_frame, so the two
    // interleave. Adding, removing or reordering a draw changes the later trials.
    auto uniform = [&](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((seed >> 8) & 0xffffff) / static_cast<double>(0xffffff);
    };
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const Frame f1 = random_frame(seed);
        // Twist over nearly the whole circle; bends up to 40 degrees.
        const Row6 step = {uniform(-3, 3),   uniform(-3, 3),   uniform(-1, 8),
                           uniform(-25, 25), uniform(-30, 30), uniform(-179, 179)};
        // Braced initialisers are evaluated left to right, which keeps the order of the draws, and
        // so the test data, the same on every compiler.
        const Row6 bp = {uniform(-2, 2),   uniform(-2, 2),   uniform(-2, 2),
                         uniform(-30, 30), uniform(-40, 40), uniform(-30, 30)};
        DVector par(1, 6);
        DMatrix mst(1, 3, 1, 3);
        const Frame s2 = step_frame(f1, step);
        get_step_par(par, mst, f1.r, f1.o, s2.r, s2.o);
        expect_row(step, par, 1e-6);
        const Frame b2 = bp_frame2(f1, bp);
        get_bp_par(par, f1.r, f1.o, b2.r, b2.o);
        expect_row(bp, par, 1e-6);
    }
}

// These are the degenerate geometries: without tilt and roll the two z axes coincide and define no
// bend axis. A twist of 180 must come back as 180, not as the equivalent -180, because expect_row
// compares the plain numbers.
TEST(StepAndBpPar, SpecialSteps) {
    struct Case {
        const char* label;
        Row6 step;
    };
    // Pure bends about one axis, no bend at all, and twists at the ends of the range.
    const Case cases[] = {
        {"roll alone", {0, 0, 3.4, 0, 15, 36}},
        {"tilt alone", {0, 0, 3.4, -9, 0, 36}},
        {"no bend", {0.5, -0.5, 3.4, 0, 0, 36}},
        {"negative twist", {0.2, 1.0, 3.6, 3, -4, -12}},
        {"twist 180", {0.3, 0.4, 3.1, 0, 0, 180}},
        {"twist 180 with roll", {0.3, 0.4, 3.1, 0, 10, 180}},
        {"all zero", {0, 0, 0, 0, 0, 0}},
    };
    // One seed runs through the whole table, so each case starts from a different frame, and
    // inserting a case changes the frames of those after it.
    unsigned seed = 7u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Frame f1 = random_frame(seed);
        DMatrix tm(1, 3, 1, 3), mst(1, 3, 1, 3);
        const Frame f2 = step_frame(f1, c.step, &tm);
        DVector par(1, 6);
        get_step_par(par, mst, f1.r, f1.o, f2.r, f2.o);
        expect_row(c.step, par, 1e-6);
        // The mid-step frame is a rotation (no vanishing axis at 180 degrees).
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) EXPECT_NEAR(tm[i][j], mst[i][j], 1e-6) << i << j;
    }
}

TEST(StepAndBpPar, IdenticalFramesGiveZeros) {
    unsigned seed = 99u;
    // The same frame is passed as both first and second, so no builder rounding enters and the
    // tolerance can be 1e-9 instead of 1e-6.
    const Frame f = random_frame(seed);
    DVector par(1, 6);
    DMatrix mst(1, 3, 1, 3);
    get_step_par(par, mst, f.r, f.o, f.r, f.o);
    expect_row({0, 0, 0, 0, 0, 0}, par, 1e-9);
    get_bp_par(par, f.r, f.o, f.r, f.o);
    expect_row({0, 0, 0, 0, 0, 0}, par, 1e-9);
}

}  // namespace
