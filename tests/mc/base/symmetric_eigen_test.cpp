// The Jacobi eigen-solver against matrices built from a known rotation and
// spectrum, A = R diag(lambda) R^T, including degenerate spectra.
#include "mc/base/symmetric_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/tolerance.hpp"

namespace {

using testsupport::close_to;
using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// The rotation by `angle` (radians) about the unit axis u (Rodrigues).
Matrix3 rotation(Vector3 u, double angle) {
    const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (double& x : u) x /= n;
    const double c = std::cos(angle), s = std::sin(angle);
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = (1 - c) * u[i] * u[j] + (i == j ? c : 0.0);
    r[0][1] -= s * u[2], r[1][0] += s * u[2];
    r[0][2] += s * u[1], r[2][0] -= s * u[1];
    r[1][2] -= s * u[0], r[2][1] += s * u[0];
    return r;
}

Matrix3 with_spectrum(const Matrix3& r, const Vector3& lambda) {
    Matrix3 a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) a[i][j] += r[i][k] * lambda[k] * r[j][k];
    return a;
}

double dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 column(const Matrix3& r, int k) {
    return {r[0][k], r[1][k], r[2][k]};
}

TEST(SymmetricEigen3, RecoversTheSpectrumAndTheRotationsAxes) {
    const Matrix3 r = rotation({1.0, -2.0, 0.5}, 0.7);
    // Spectra in any order; their ascending order and the column of each.
    const std::vector<Vector3> spectra = {{3, 1, 2}, {-5, 7, 0.5}, {1e6, 1e-6, 1}, {0, -1e-3, 4}};
    for (const Vector3& lambda : spectra) {
        SCOPED_TRACE(lambda[0]);
        const double scale =
            std::max({std::fabs(lambda[0]), std::fabs(lambda[1]), std::fabs(lambda[2])});
        const mc::SymmetricEigen3 e = mc::symmetric_eigen3(with_spectrum(r, lambda));
        std::array<int, 3> order{0, 1, 2};
        std::sort(order.begin(), order.end(), [&](int a, int b) { return lambda[a] < lambda[b]; });
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(close_to(lambda[order[k]], e.values[k], {1e-14 * scale, 0}));
            // The eigenvector is the rotation's column, up to its sign.
            EXPECT_TRUE(
                close_to(1.0, std::fabs(dot(e.vectors[k], column(r, order[k]))), {1e-12, 0}));
            EXPECT_TRUE(close_to(1.0, dot(e.vectors[k], e.vectors[k]), {1e-15, 0}));
        }
    }
}

TEST(SymmetricEigen3, DegenerateSpectraGiveAnOrthonormalBasisOfEachEigenspace) {
    const Matrix3 r = rotation({0.3, 0.4, -1.2}, 2.1);
    // A double eigenvalue: the single one keeps its axis, the pair spans the
    // plane orthogonal to it.
    const Matrix3 a = with_spectrum(r, {2, 5, 2});
    const mc::SymmetricEigen3 e = mc::symmetric_eigen3(a);
    EXPECT_TRUE(close_to(2.0, e.values[0], {1e-14, 0}));
    EXPECT_TRUE(close_to(2.0, e.values[1], {1e-14, 0}));
    EXPECT_TRUE(close_to(5.0, e.values[2], {1e-14, 0}));
    EXPECT_TRUE(close_to(1.0, std::fabs(dot(e.vectors[2], column(r, 1))), {1e-13, 0}));
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l)
            EXPECT_TRUE(close_to(k == l ? 1.0 : 0.0, dot(e.vectors[k], e.vectors[l]), {1e-14, 0}));
        // A v = lambda v.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(
                close_to(e.values[k] * e.vectors[k][i], dot(a[i], e.vectors[k]), {1e-13, 0}));
    }

    // A multiple of the identity (and zero) makes no rotation at all.
    for (const double lambda : {4.0, 0.0}) {
        const mc::SymmetricEigen3 f =
            mc::symmetric_eigen3({{{lambda, 0, 0}, {0, lambda, 0}, {0, 0, lambda}}});
        EXPECT_EQ(f.values, (Vector3{lambda, lambda, lambda}));
        EXPECT_EQ(f.vectors, (Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    }
}

TEST(JacobiEigen, SolvesLargerMatricesInPlaceAndSaysWhenItDidNotConverge) {
    // A symmetric 6 x 6 matrix inside rows of 8: the part above the diagonal
    // is used up, the diagonal, the part below and the margin stay.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-2, 2);
    constexpr long n = 6, stride = 8;
    std::vector<double> a(n * stride), v(n * stride, -7.0);
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < stride; ++j) a[i * stride + j] = j < n ? 0.0 : 99.0;
    for (long i = 0; i < n; ++i)
        for (long j = i; j < n; ++j) a[i * stride + j] = a[j * stride + i] = u(gen);
    const std::vector<double> original = a;
    double d[n];
    long rotations = 0;
    ASSERT_TRUE(mc::jacobi_eigen({a.data(), stride}, n, d, {v.data(), stride}, rotations));
    EXPECT_GT(rotations, 0);
    for (long i = 0; i < n; ++i) {
        for (long j = 0; j < stride; ++j) {
            const bool above = j > i && j < n;
            EXPECT_EQ(a[i * stride + j], above ? 0.0 : original[i * stride + j]);
            if (j >= n) {
                EXPECT_EQ(v[i * stride + j], -7.0);
            }
        }
    }
    // A v_k = d_k v_k, and the columns are orthonormal.
    for (long k = 0; k < n; ++k) {
        for (long i = 0; i < n; ++i) {
            double av = 0.0;
            for (long j = 0; j < n; ++j) av += original[i * stride + j] * v[j * stride + k];
            EXPECT_TRUE(close_to(d[k] * v[i * stride + k], av, {1e-12, 0}));
        }
        for (long l = 0; l < n; ++l) {
            double vv = 0.0;
            for (long i = 0; i < n; ++i) vv += v[i * stride + k] * v[i * stride + l];
            EXPECT_TRUE(close_to(k == l ? 1.0 : 0.0, vv, {1e-13, 0}));
        }
    }

    // A diagonal matrix needs no rotation; one that is not finite never
    // converges.
    double diagonal[9] = {3, 0, 0, 0, -1, 0, 0, 0, 2}, w[9], e[3];
    EXPECT_TRUE(mc::jacobi_eigen({diagonal, 3}, 3, e, {w, 3}, rotations));
    EXPECT_EQ(rotations, 0);
    EXPECT_EQ(e[0], 3.0);
    EXPECT_EQ(e[1], -1.0);
    EXPECT_EQ(e[2], 2.0);
    double broken[9] = {1, std::nan(""), 0, std::nan(""), 1, 0, 0, 0, 1};
    EXPECT_FALSE(mc::jacobi_eigen({broken, 3}, 3, e, {w, 3}, rotations));
}

}  // namespace
