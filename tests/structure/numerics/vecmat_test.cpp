/*
 * Tests the one-based vector and matrix routines against hand-worked numbers or a second
 * calculation of the same quantity. The helpers vec and points copy zero-based arrays into
 * one-based containers, these go to the routine under test, and close_to compares what comes back
 * within a tolerance. Where the arithmetic stays in small whole numbers, the comparison is exact.
 * Most routines take their output first and the dimensions last, and the output must already have
 * the right size. The error tests compare the exact text returned by structure_error.
 */
#include "structure/numerics/vecmat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/structure/structure_error.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;
using testsupport::close_to;

using V3 = std::array<double, 3>;

// Element i of the vector comes from v[i - 1], as the array counts from zero.
DVector vec(const V3& v) {
    DVector out(1, 3);
    for (long i = 1; i <= 3; ++i) out[i] = v[static_cast<std::size_t>(i - 1)];
    return out;
}

// One row per point, in list order, so torsion receives four rows and val_ang three, with the
// vertex second.
DMatrix points(const std::vector<V3>& rows) {
    DMatrix m(1, static_cast<long>(rows.size()), 1, 3);
    for (long i = 1; i <= m.rows(); ++i)
        for (long k = 1; k <= 3; ++k) m[i][k] = rows[static_cast<std::size_t>(i - 1)][k - 1];
    return m;
}

constexpr testsupport::Tolerance kTight{1e-12, 1e-12};

TEST(VecMat, AnglesBetweenVectorsAndTheirSigns) {
    struct Case {
        V3 a, b, ref;
        double magang, vec_ang;
    };
    // The dot product is -2 + 2 + 1.5 = 1.5 and the lengths multiply to sqrt(73.5), about 8.57,
    // which gives an angle near 79.9 degrees.
    const double general =
        std::acos((1 * -2 + 2 * 1 + 3 * 0.5) / (std::sqrt(14.0) * std::sqrt(5.25))) * 180.0 / kPi;
    // The sign of vec_ang is that of (a x b) . ref. For the general pair a x b = (-2, -6.5, 5), so
    // ref (-1, 0, 0) gives +2 and a positive angle, while (1, 0, 0) gives -2 and a negative one. A
    // vector of length 1e-8 counts as zero, its dot product is then zero, and the angle comes out
    // as 90.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 90, -90},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 90, 90},
        {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}, 45, 45},
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0, 0},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, 180, 180},  // zero triple product: positive
        {{1e-8, 0, 0}, {1, 0, 0}, {0, 0, -1}, 90, 90},  // zero vector
        {{1, 2, 3}, {-2, 1, 0.5}, {-1, 0, 0}, general, general},
        {{1, 2, 3}, {-2, 1, 0.5}, {1, 0, 0}, general, -general},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "a=(" << c.a[0] << "," << c.a[1] << "," << c.a[2] << ") b=(" << c.b[0]
                     << "," << c.b[1] << "," << c.b[2] << ")");
        EXPECT_TRUE(close_to(c.magang, magang(vec(c.a), vec(c.b)), {1e-10, 1e-12}));
        EXPECT_TRUE(close_to(c.vec_ang, vec_ang(vec(c.a), vec(c.b), vec(c.ref)), {1e-10, 1e-12}));
    }
}

// Dihedral angle by the atan2 formula, independent of the routine under test.
double dihedral(const std::vector<V3>& p) {
    auto sub = [](V3 a, V3 b) { return V3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](V3 a, V3 b) {
        return V3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // The three bonds from point to point; b2 is the axis the dihedral turns about.
    const V3 b1 = sub(p[1], p[0]), b2 = sub(p[2], p[1]), b3 = sub(p[3], p[2]);
    // The length of b2 puts y on the same scale as the second argument of atan2. In the first case
    // below, b1 = (-1, 0, 0) and b2 x b3 = (1, 0, 0), so y = -1 against 0 and the angle is -90.
    const double y = std::sqrt(dot(b2, b2)) * dot(b1, cross(b2, b3));
    return std::atan2(y, dot(cross(b1, b2), cross(b2, b3))) * 180.0 / kPi;
}

TEST(VecMat, TorsionFollowsTheDihedralConvention) {
    const std::vector<std::vector<V3>> cases = {
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 1, -1}},
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}},  // trans
        {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},   // cis
        {{0.3, -1.2, 2.0}, {1.1, 0.4, 0.2}, {2.5, 0.1, -0.7}, {3.0, 1.9, 0.5}},
        {{-2.0, 0.5, 1.5}, {-0.4, -0.8, 0.9}, {0.9, 0.2, 1.7}, {0.1, 1.6, 3.2}},
    };
    // Two signs are fixed as plain numbers first, because the loop below would not notice if
    // dihedral and torsion shared the opposite convention.
    EXPECT_TRUE(close_to(-90.0, torsion(points(cases[0])), kTight));
    EXPECT_TRUE(close_to(90.0, torsion(points(cases[1])), kTight));
    for (const auto& c : cases) EXPECT_TRUE(close_to(dihedral(c), torsion(points(c)), {1e-9, 0}));
}

TEST(VecMat, ValenceAngleAtTheMiddlePoint) {
    EXPECT_TRUE(close_to(90.0, val_ang(points({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}})), kTight));
    // The vertex is away from the origin, so it has to be subtracted first: (2, 0, 0) and (1, 1,
    // 0) enclose 45 degrees.
    EXPECT_TRUE(close_to(45.0, val_ang(points({{3, 1, 1}, {1, 1, 1}, {2, 2, 1}})), kTight));
}

TEST(VecMat, ElementaryRotationsAreRightHanded) {
    struct Case {
        // A function pointer lets the rotations about the three axes share one loop.
        void (*rot)(DMatrix&, double);
        V3 in, out;
    };
    const Case cases[] = {
        {rotz, {1, 0, 0}, {0, 1, 0}},  {rotz, {0, 1, 0}, {-1, 0, 0}}, {rotx, {0, 1, 0}, {0, 0, 1}},
        {rotx, {0, 0, 1}, {0, -1, 0}}, {roty, {0, 0, 1}, {1, 0, 0}},  {roty, {1, 0, 0}, {0, 0, -1}},
    };
    DMatrix r(1, 3, 1, 3);
    for (const Case& c : cases) {
        // The same r serves every case, so each rotation has to overwrite all nine entries,
        // including those left by another axis.
        c.rot(r, 90.0);
        for (long i = 1; i <= 3; ++i) {
            double v = 0.0;
            // The matrix multiplies a column vector, which fixes the direction: rotz by 90 takes x
            // to y, where its transpose would take x to -y.
            for (long j = 1; j <= 3; ++j) v += r[i][j] * c.in[static_cast<std::size_t>(j - 1)];
            EXPECT_TRUE(close_to(c.out[static_cast<std::size_t>(i - 1)], v, {1e-15, 0}));
        }
    }
    // Any angle: R R' = I.
    rotx(r, 33.3);
    DMatrix rt(1, 3, 1, 3), p(1, 3, 1, 3);
    tr_dmatrix(rt, r, 3, 3);
    mul_dmatrix(p, r, rt, 3, 3, 3, 3);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_TRUE(close_to(i == j, p[i][j], {1e-15, 0}));
}

TEST(VecMat, NormalisationDropsVectorsAtMostTenToTheMinusSeven) {
    struct Case {
        V3 in, out;
    };
    // The limit itself still counts as zero: 1e-7 gives the zero vector, while 2e-7 is divided by
    // its length and becomes a unit vector.
    const Case cases[] = {
        {{1e-8, 0, 0}, {0, 0, 0}},  {{1e-7, 0, 0}, {0, 0, 0}}, {{2e-7, 0, 0}, {1, 0, 0}},
        {{3, 4, 0}, {0.6, 0.8, 0}}, {{0, -2, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        DVector v = vec(c.in);
        norm_dvector(v, v, 3);  // in place
        for (long i = 1; i <= 3; ++i)
            EXPECT_TRUE(close_to(c.out[static_cast<std::size_t>(i - 1)], v[i], kTight));
    }
    DVector o(1, 3);
    // The part of the first vector along the second is removed and the rest scaled to length one:
    // (1, 1, 0) less (0, 1, 0) leaves (1, 0, 0). The second vector has length 2, which must not
    // affect the result.
    vec_orth(o, vec({1, 1, 0}), vec({0, 2, 0}));
    EXPECT_TRUE(close_to(1.0, o[1], kTight));
    EXPECT_TRUE(close_to(0.0, o[2], kTight));
    EXPECT_TRUE(close_to(5.0, dist_ab(3.0, 4.0), kTight));
}

TEST(VecMat, ProductsSumInOrderAndMayOverwriteAnOperand) {
    DMatrix a(1, 2, 1, 3), b(1, 3, 1, 2), o(1, 2, 1, 2);
    for (long i = 1; i <= 2; ++i)
        for (long k = 1; k <= 3; ++k) {
            // The shapes are transposes of each other, so one loop fills both. For example o[1][1]
            // = 3 x 0 + 5 x 1 + 7 x 2 = 19.
            a[i][k] = static_cast<double>(i + 2 * k);
            b[k][i] = static_cast<double>(k - i);
        }
    mul_dmatrix(o, a, b, 2, 3, 3, 2);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) {
            double sum = 0.0;
            for (long k = 1; k <= 3; ++k) sum += (i + 2 * k) * (k - j);
            EXPECT_EQ(sum, o[i][j]);
        }

    // o may be a: the square of [[1, 2], [3, 4]].
    DMatrix s(1, 2, 1, 2);
    s[1][1] = 1, s[1][2] = 2, s[2][1] = 3, s[2][2] = 4;
    // Writing into s while still reading it would fail here: once 7 replaced s[1][1], the next
    // element would be 7 x 2 + 2 x 4 = 22 and not 1 x 2 + 2 x 4 = 10.
    mul_dmatrix(s, s, s, 2, 2, 2, 2);
    EXPECT_EQ(7.0, s[1][1]);
    EXPECT_EQ(10.0, s[1][2]);
    EXPECT_EQ(15.0, s[2][1]);
    EXPECT_EQ(22.0, s[2][2]);

    // Row vector times matrix.
    DVector v(1, 2), r(1, 3);
    v[1] = 1, v[2] = 2;
    dvec_x_dmtx(r, v, a, 2, 2, 3);
    // Element i is 1 x a[1][i] + 2 x a[2][i]; for i = 1 that is 3 + 2 x 4 = 11.
    for (long i = 1; i <= 3; ++i) EXPECT_EQ((1 + 2 * i) + 2 * (2 + 2 * i), r[i]);

    // Transpose.
    DMatrix t(1, 3, 1, 2);
    tr_dmatrix(t, a, 2, 3);
    EXPECT_EQ(a[2][3], t[3][2]);
    EXPECT_EQ(a[1][2], t[2][1]);
}

TEST(VecMatErrors, NonConformingProductsStop) {
    DMatrix a(1, 2, 1, 3), b(1, 2, 1, 3), o(1, 2, 1, 3);
    // The inner dimensions disagree: a has three columns and b has two rows.
    EXPECT_EQ(structure_error([&] { mul_dmatrix(o, a, b, 2, 3, 2, 3); }),
              "Matrices a and b do NOT conform!");
    DVector v(1, 3), r(1, 3);
    EXPECT_EQ(structure_error([&] { dvec_x_dmtx(r, v, a, 3, 2, 3); }),
              "Elements # in <a> does not match # of row in b");
}

TEST(VecMat, ColumnStatisticsAndBoundedExtremes) {
    DMatrix m(1, 4, 1, 2);
    const double col1[] = {1, 2, 3, 6}, col2[] = {-1, -1, -1, -1};
    for (long i = 1; i <= 4; ++i) m[i][1] = col1[i - 1], m[i][2] = col2[i - 1];
    DVector mean(1, 2), sd(1, 2);
    mean_dmatrix(mean, m, 4, 2);
    std_dmatrix(sd, m, 4, 2);
    EXPECT_EQ(3.0, mean[1]);
    EXPECT_EQ(-1.0, mean[2]);
    // The deviations from the mean 3 are -2, -1, 0 and 3, and their squares are divided by n - 1 =
    // 3, not by n.
    EXPECT_TRUE(close_to(std::sqrt((4.0 + 1.0 + 0.0 + 9.0) / 3.0), sd[1], kTight));
    EXPECT_EQ(0.0, sd[2]);

    DVector single(1, 1);
    single[1] = 4.0;
    // One sample passes the count check, but its deviation is 0 / 0, so the result is not a
    // number. Callers have to expect that value.
    EXPECT_TRUE(std::isnan(std_dvector(single, 1)));
    EXPECT_EQ(4.0, mean_dvector(single, 1));

    // The extremes start from their bounds, not from the first element.
    DVector neg(1, 3), big(1, 2);
    neg[1] = -5, neg[2] = -1, neg[3] = -7;
    big[1] = 2e10, big[2] = 3e10;
    // None of the three elements exceeds the start value 1e-10, so it is returned although it is
    // not in the vector.
    EXPECT_EQ(1e-10, max_dvector(neg, 3));
    EXPECT_EQ(-7.0, min_dvector(neg, 3));
    EXPECT_EQ(1e10, min_dvector(big, 2));
    EXPECT_EQ(3e10, max_dvector(big, 2));
    // With a count of zero no element is read and the start values come back.
    EXPECT_EQ(1e-10, max_dvector(neg, 0));
    EXPECT_EQ(1e10, min_dvector(neg, 0));
}

TEST(VecMatErrors, StandardDeviationNeedsOneSample) {
    DVector v(1, 1);
    DMatrix m(1, 1, 1, 2);
    DVector o(1, 2);
    // The count argument decides, not the size of the vector, which holds one element here.
    EXPECT_EQ(structure_error([&] { std_dvector(v, 0); }), "Number of samples < 1");
    EXPECT_EQ(structure_error([&] { std_dmatrix(o, m, 0, 2); }), "Number of samples < 1");
}

TEST(VecMat, CircularShift) {
    struct Case {
        long shift;
        std::vector<long> out;
    };
    // Element i moves to place i + shift, wrapping around: with shift 2 the 1 lands in place 3.
    // Shifts outside the length are reduced modulo 5, so -6 acts as -1, 12 as 2, and 4 gives the
    // same order as -1.
    const Case cases[] = {
        {2, {4, 5, 1, 2, 3}},  {-1, {2, 3, 4, 5, 1}}, {0, {1, 2, 3, 4, 5}},  {4, {2, 3, 4, 5, 1}},
        {-4, {5, 1, 2, 3, 4}}, {5, {1, 2, 3, 4, 5}},  {-6, {2, 3, 4, 5, 1}}, {12, {4, 5, 1, 2, 3}},
    };
    LVector v(1, 5), o(1, 5);
    for (long i = 1; i <= 5; ++i) v[i] = i;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        // The input v is read again for every case, so the shift must leave it as 1 to 5.
        cirshift(o, v, 5, c.shift);
        for (long i = 1; i <= 5; ++i) EXPECT_EQ(c.out[static_cast<std::size_t>(i - 1)], o[i]);
    }
}

TEST(VecMat, IntegerUtilities) {
    LVector v(1, 5), o(1, 5);
    const long in[] = {3, 0, 7, 7, 0};
    for (long i = 1; i <= 5; ++i) v[i] = in[i - 1];
    // Entry i is v[i + 1] - v[i], so five values give four differences and o[5] is not checked.
    i_diff(o, v, 5);
    EXPECT_EQ(-3, o[1]);
    EXPECT_EQ(7, o[2]);
    EXPECT_EQ(0, o[3]);
    EXPECT_EQ(-7, o[4]);
    logical_not(o, v, 5);
    EXPECT_EQ((std::vector<long>{0, 1, 0, 0, 1}), std::vector<long>(o.data(), o.data() + 5));
}

TEST(VecMat, HeapSortsAscending) {
    // The fixed seed keeps the generator's sequence the same from run to run, so a failure can be
    // repeated.
    std::mt19937 gen(7);
    for (long n : {2L, 3L, 10L, 101L}) {
        LVector li(1, n);
        DVector dv(1, n);
        std::vector<long> lref;
        std::vector<double> dref;
        for (long i = 1; i <= n; ++i) {
            // The cast comes before the subtraction: the generator yields unsigned values, and
            // taking 6 from a smaller one would wrap around. The results run from -6 to 6.
            li[i] = static_cast<long>(gen() % 13) - 6;  // many ties
            dv[i] = std::uniform_real_distribution<double>(-1, 1)(gen);
            lref.push_back(li[i]);
            dref.push_back(dv[i]);
        }
        std::sort(lref.begin(), lref.end());
        std::sort(dref.begin(), dref.end());
        isort(n, li);
        dsort(n, dv);
        EXPECT_EQ(lref, std::vector<long>(li.data(), li.data() + n));
        EXPECT_EQ(dref, std::vector<double>(dv.data(), dv.data() + n));
    }
    LVector one(1, 1);
    one[1] = 9;
    isort(1, one);
    EXPECT_EQ(9, one[1]);
}

TEST(VecMat, UpperTouchesOnlyTheFirstCharacters) {
    char text[] = "acgt-b";
    // The count stops the change after the t; running on to the terminator would also turn the
    // final b into B.
    upper(text, 4);
    EXPECT_STREQ("ACGT-b", text);
}

}  // namespace
