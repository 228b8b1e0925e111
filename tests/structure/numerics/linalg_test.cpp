/*
 * Checks covariance, eigenvalue, linear-equation and least-squares routines on small inputs with
 * known answers. The helpers points and square turn nested vectors into the 1-based matrices the
 * routines take. Some calls form chains that share storage: jacobi fills the eigenvalues and
 * vectors that eigsrt then orders in place, and dludcmp leaves the factors and row order that
 * dlubksb needs.
 */
#include "structure/numerics/linalg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "structure/numerics/vecmat.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;
using testsupport::close_to;

using V3 = std::array<double, 3>;

DMatrix points(const std::vector<V3>& rows) {
    DMatrix m(1, static_cast<long>(rows.size()), 1, 3);
    for (long i = 1; i <= m.rows(); ++i)
        for (long k = 1; k <= 3; ++k) m[i][k] = rows[static_cast<std::size_t>(i - 1)][k - 1];
    return m;
}

DMatrix square(const std::vector<std::vector<double>>& rows) {
    const long n = static_cast<long>(rows.size());
    DMatrix m(1, n, 1, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j)
            m[i][j] = rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
    return m;
}

TEST(LinAlg, CovarianceIsTheSampleCovariance) {
    // For column 1 the mean is 3 and the deviations are -2, -1, 1 and 2, so the variance is 10 /
    // 3. The divisor is n - 1, not n.
    const DMatrix x = points({{1, 2, 0}, {2, 4, 1}, {4, 5, -1}, {5, 9, 4}});
    DMatrix cov(1, 3, 1, 3);
    cov_dmatrix(cov, x, 4, 3);
    for (long a = 1; a <= 3; ++a)
        for (long b = 1; b <= 3; ++b) {
            double ma = 0, mb = 0, s = 0;
            for (long i = 1; i <= 4; ++i) ma += x[i][a] / 4, mb += x[i][b] / 4;
            for (long i = 1; i <= 4; ++i) s += (x[i][a] - ma) * (x[i][b] - mb);
            EXPECT_TRUE(close_to(s / 3.0, cov[a][b], {1e-12, 1e-12}));
        }
}

TEST(LinAlg, JacobiOfADiagonalMatrixMakesNoRotation) {
    DMatrix a = square({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
    DVector d(1, 3);
    DMatrix v(1, 3, 1, 3);
    long nrot = -1;
    jacobi(a, 3, d, v, nrot);
    EXPECT_EQ(0, nrot);
    // The eigenvalues stay in diagonal order; sorting is left to eigsrt.
    EXPECT_EQ(3.0, d[1]);
    EXPECT_EQ(-1.0, d[2]);
    EXPECT_EQ(2.0, d[3]);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, v[i][j]);

    // A 1 x 1 matrix: its element and the eigenvector 1.
    DMatrix one = square({{4.5}});
    DVector d1(1, 1);
    DMatrix v1(1, 1, 1, 1);
    jacobi(one, 1, d1, v1, nrot);
    EXPECT_EQ(4.5, d1[1]);
    EXPECT_EQ(1.0, v1[1][1]);
}

TEST(LinAlg, JacobiThenEigsrtOfTheTwoByTwoExample) {
    DMatrix a = square({{2, 1}, {1, 2}});
    DVector d(1, 2);
    DMatrix v(1, 2, 1, 2);
    long nrot = 0;
    jacobi(a, 2, d, v, nrot);
    eigsrt(d, v, 2);
    // One rotation clears the single off-diagonal pair. Trace 4 and determinant 3 give the
    // eigenvalues 3 and 1.
    EXPECT_EQ(1, nrot);
    EXPECT_TRUE(close_to(3.0, d[1], {1e-14, 0}));
    EXPECT_TRUE(close_to(1.0, d[2], {1e-14, 0}));
    const double h = 1.0 / std::sqrt(2.0);
    // An eigenvector may come out with either sign, so the size of one component is tested, and
    // then how the other relates to it.
    EXPECT_TRUE(close_to(h, std::fabs(v[1][1]), {1e-14, 0}));
    EXPECT_TRUE(close_to(v[1][1], v[2][1], {1e-14, 0}));   // along (1, 1)
    EXPECT_TRUE(close_to(-v[1][2], v[2][2], {1e-14, 0}));  // along (1, -1)
    // The diagonal and the part below it are kept.
    EXPECT_EQ(2.0, a[1][1]);
    EXPECT_EQ(1.0, a[2][1]);
    EXPECT_EQ(2.0, a[2][2]);
}

TEST(LinAlg, JacobiDecomposesRandomSymmetricMatrices) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-2, 2);
    for (long n : {3L, 6L}) {
        DMatrix a(1, n, 1, n);
        for (long i = 1; i <= n; ++i)
            for (long j = i; j <= n; ++j) a[i][j] = a[j][i] = u(gen);
        // jacobi may overwrite elements above the diagonal, so the products below need the matrix
        // as it was.
        const DMatrix original = a;
        DVector d(1, n);
        DMatrix v(1, n, 1, n);
        long nrot = 0;
        jacobi(a, n, d, v, nrot);
        eigsrt(d, v, n);
        for (long k = 1; k < n; ++k) EXPECT_GE(d[k], d[k + 1]);
        // A v_k = d_k v_k and the columns are orthonormal.
        for (long k = 1; k <= n; ++k)
            for (long i = 1; i <= n; ++i) {
                double av = 0.0;
                for (long j = 1; j <= n; ++j) av += original[i][j] * v[j][k];
                EXPECT_TRUE(close_to(d[k] * v[i][k], av, {1e-12, 0}));
            }
        for (long k = 1; k <= n; ++k)
            for (long l = 1; l <= n; ++l) {
                double dot = 0.0;
                for (long i = 1; i <= n; ++i) dot += v[i][k] * v[i][l];
                EXPECT_TRUE(close_to(k == l ? 1.0 : 0.0, dot, {1e-12, 0}));
            }
    }
}

TEST(LinAlg, EigsrtTakesTheLaterPositionOnTies) {
    DVector d(1, 3);
    d[1] = 1.0, d[2] = 5.0, d[3] = 5.0;
    DMatrix v(1, 3, 1, 3);
    // With the identity, the 1 in a column shows where that column came from. Position 1 takes the
    // later of the two fives, at 3, and the exchange leaves 5, 5, 1 with columns 3, 2, 1.
    identity_dmatrix(v, 3);
    eigsrt(d, v, 3);
    // Position 3 moves first; then 2 and 3 tie again and swap back.
    EXPECT_EQ(5.0, d[1]);
    EXPECT_EQ(5.0, d[2]);
    EXPECT_EQ(1.0, d[3]);
    EXPECT_EQ(1.0, v[3][1]);  // column 1 is the old column 3
    EXPECT_EQ(1.0, v[2][2]);
    EXPECT_EQ(1.0, v[1][3]);
}

TEST(LinAlg, LuDecompositionParityAndSolution) {
    struct Case {
        std::vector<std::vector<double>> a;
        double parity;
    };
    // Parity is 1 after an even number of row interchanges and -1 after an odd number. The first
    // matrix has a zero in the leading position and needs one interchange.
    const Case cases[] = {
        {{{0, 1}, {1, 0}}, -1.0},
        {{{4, 1}, {1, 3}}, 1.0},
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}, 1.0},  // two interchanges
        {{{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, 1.0},
    };
    for (const Case& c : cases) {
        const long n = static_cast<long>(c.a.size());
        DMatrix a = square(c.a);
        LVector indx(1, n);
        double parity = 0.0;
        dludcmp(a, n, indx, parity);
        EXPECT_EQ(c.parity, parity);

        // Solve a x = b for b = A (1, 2, ..., n).
        DVector b(1, n);
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= n; ++j)
                b[i] += c.a[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] * j;
        dlubksb(a, n, indx, b);
        for (long i = 1; i <= n; ++i) EXPECT_TRUE(close_to(double(i), b[i], {1e-12, 1e-12}));
    }
}

TEST(LinAlg, InverseTimesMatrixIsIdentity) {
    const DMatrix a0 = square({{2, 1, 0.5}, {1, 3, -1}, {0.5, -1, 4}});
    // dinverse gets a copy, because the product needs the matrix as it was.
    DMatrix a = a0, inv(1, 3, 1, 3), p(1, 3, 1, 3);
    dinverse(a, 3, inv);
    mul_dmatrix(p, a0, inv, 3, 3, 3, 3);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_TRUE(close_to(i == j, p[i][j], {1e-14, 0}));
}

TEST(LinAlgErrors, SingularRowStopsTheDecomposition) {
    // A row of zeros has no largest element to scale by, so it is an error, unlike a pivot that
    // turns zero later.
    DMatrix a = square({{1, 2}, {0, 0}});
    LVector indx(1, 2);
    double parity = 0.0;
    EXPECT_EQ(structure_error([&] { dludcmp(a, 2, indx, parity); }),
              "Singular matrix in routine ludcmp");
}

TEST(LinAlg, ZeroPivotDuringEliminationIsReplaced) {
    // Rank one, but no zero row: the second pivot becomes 1e-20.
    DMatrix a = square({{1, 2}, {2, 4}});
    LVector indx(1, 2);
    double parity = 0.0;
    // Whichever row is taken first, the second pivot comes to exactly zero: 4 - 2 * 2 or 2 - 0.5 *
    // 4. The decomposition then goes on with a tiny value in its place.
    dludcmp(a, 2, indx, parity);
    EXPECT_EQ(1e-20, a[2][2]);
}

TEST(LinAlg, LeastSquaresPlanes) {
    struct Case {
        std::vector<V3> pts;
        V3 normal;
        double offset;
    };
    const std::vector<V3> square5 = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {1, 1, 5}};
    const std::vector<V3> square_m5 = {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}, {1, 1, -5}};
    std::vector<V3> cube;
    // The bits of i give the corner: 5 is 101 in binary, so x = 1, y = 0 and z = 1.
    for (int i = 0; i < 8; ++i)
        cube.push_back({double(i & 1), double((i >> 1) & 1), double(i >> 2)});
    // The normal keeps a positive z, so the plane below the origin has offset -5 and not a
    // reversed normal. A cube spreads equally in all directions and has no best plane; the test
    // fixes (0, 0, 1) as the answer, with 0.5 from the centroid.
    const Case cases[] = {
        {square5, {0, 0, 1}, 5.0},
        {square_m5, {0, 0, 1}, -5.0},
        {cube, {0, 0, 1}, 0.5},
    };
    for (const Case& c : cases) {
        const long n = static_cast<long>(c.pts.size());
        DVector normal(1, 3), dev(1, n);
        double offset = 0.0;
        lsplane(normal, offset, dev, points(c.pts), n);
        for (long k = 1; k <= 3; ++k)
            EXPECT_TRUE(close_to(c.normal[static_cast<std::size_t>(k - 1)], normal[k], {1e-12, 0}));
        EXPECT_TRUE(close_to(c.offset, offset, {1e-12, 0}));
        if (n == 4) {
            for (long i = 1; i <= n; ++i) EXPECT_TRUE(close_to(0.0, dev[i], {1e-12, 0}));
        }
    }

    // A tilted plane: the normal (1, 2, 2) / 3 through (0, 0, 3).
    const std::vector<V3> tilted = {{0, 0, 3}, {2, -1, 3}, {0, 3, 0}, {-2, 1, 3}, {1, 1, 1.5}};
    DVector normal(1, 3), dev(1, 5);
    double offset = 0.0;
    lsplane(normal, offset, dev, points(tilted), 5);
    const double expected[] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    for (long k = 1; k <= 3; ++k) EXPECT_TRUE(close_to(expected[k - 1], normal[k], {1e-12, 0}));
    EXPECT_TRUE(close_to(2.0, offset, {1e-12, 0}));

    // Deviations are signed distances from the plane.
    const std::vector<V3> rough = {{0, 0, 0.1}, {10, 0, -0.1}, {0, 10, -0.1}, {10, 10, 0.1}};
    DVector dev4(1, 4);
    lsplane(normal, offset, dev4, points(rough), 4);
    EXPECT_TRUE(close_to(1.0, normal[3], {1e-12, 0}));
    EXPECT_TRUE(close_to(0.0, offset, {1e-12, 0}));
    const double signs[] = {0.1, -0.1, -0.1, 0.1};
    for (long i = 1; i <= 4; ++i) EXPECT_TRUE(close_to(signs[i - 1], dev4[i], {1e-12, 0}));
}

TEST(LinAlg, LeastSquaresLine) {
    const std::vector<V3> down = {{0, 0, 0}, {0, 0, -1}, {0, 0, -2}, {0, 0, -3}};
    DVector dir(1, 3), centroid(1, 3), dist(1, 4);
    // The points run down the z axis, yet the direction comes back with positive z.
    lsline(dir, centroid, dist, points(down), 4);
    EXPECT_TRUE(close_to(0.0, dir[1], {1e-12, 0}));
    EXPECT_TRUE(close_to(1.0, dir[3], {1e-12, 0}));
    EXPECT_TRUE(close_to(-1.5, centroid[3], {1e-12, 0}));
    for (long i = 1; i <= 4; ++i) EXPECT_TRUE(close_to(0.0, dist[i], {1e-12, 0}));

    // Points off a line along (1, 1, 0)/sqrt 2: distances are the offsets along z.
    const std::vector<V3> off = {{0, 0, 1}, {1, 1, -1}, {2, 2, -1}, {3, 3, 1}};
    DVector dist2(1, 4);
    lsline(dir, centroid, dist2, points(off), 4);
    EXPECT_TRUE(close_to(1.0 / std::sqrt(2.0), std::fabs(dir[1]), {1e-12, 0}));
    for (long i = 1; i <= 4; ++i) EXPECT_TRUE(close_to(1.0, dist2[i], {1e-12, 0}));
}

}  // namespace
