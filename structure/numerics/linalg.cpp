#include "structure/numerics/linalg.hpp"

#include <cmath>

#include "mc/base/symmetric_eigen.hpp"
#include "structure/numerics/vecmat.hpp"

namespace structure {

void cov_dmatrix(DMatrix& cov, const DMatrix& data, long nr, long nc) {
    // P = X'X.
    DMatrix xt(1, nc, 1, nr), p(1, nc, 1, nc);
    tr_dmatrix(xt, data, nr, nc);
    mul_dmatrix(p, xt, data, nc, nr, nr, nc);

    // Q = (X'u)(u'X) / nr, u the column of ones.
    DMatrix u(1, nr, 1, 1), ut(1, 1, 1, nr), xtu(1, nc, 1, 1), utx(1, 1, 1, nc);
    DMatrix q(1, nc, 1, nc);
    one_dmatrix(u, nr, 1);
    one_dmatrix(ut, 1, nr);
    mul_dmatrix(xtu, xt, u, nc, nr, nr, 1);
    mul_dmatrix(utx, ut, data, 1, nr, nr, nc);
    mul_dmatrix(q, xtu, utx, nc, 1, 1, nc);
    for (long i = 1; i <= nc; ++i)
        for (long j = 1; j <= nc; ++j) q[i][j] /= static_cast<double>(nr);

    // Covariance = (P - Q) / (nr - 1).
    for (long i = 1; i <= nc; ++i)
        for (long j = 1; j <= nc; ++j)
            cov[i][j] = (p[i][j] - q[i][j]) / static_cast<double>(nr - 1);
}

void jacobi(DMatrix& a, long n, DRef d, DMatrix& v, long& nrot) {
    nrot = 0;
    if (n <= 0) return;
    const mc::MatrixView matrix{&a[1][1], a.cols()}, vectors{&v[1][1], v.cols()};
    if (!mc::jacobi_eigen(matrix, n, &d[1], vectors, nrot))
        nrerror("Too many iterations in routine jacobi");
}

void eigsrt(DRef d, DMatrix& v, long n) {
    for (long i = 1; i < n; ++i) {
        // The largest value among i..n, the later position on ties.
        long k = i;
        double p = d[i];
        for (long j = i + 1; j <= n; ++j)
            if (d[j] >= p) p = d[k = j];
        if (k == i) continue;
        d[k] = d[i];
        d[i] = p;
        for (long j = 1; j <= n; ++j) {
            const double t = v[j][i];
            v[j][i] = v[j][k];
            v[j][k] = t;
        }
    }
}

void dludcmp(DMatrix& a, long n, LRef indx, double& parity) {
    // Implicit scaling of every row.
    DVector scale(1, n);
    parity = 1.0;
    for (long i = 1; i <= n; ++i) {
        double big = 0.0;
        for (long j = 1; j <= n; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        if (big == 0.0) nrerror("Singular matrix in routine ludcmp");
        scale[i] = 1.0 / big;
    }

    for (long j = 1; j <= n; ++j) {
        // Upper part of column j.
        for (long i = 1; i < j; ++i) {
            double sum = a[i][j];
            for (long k = 1; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }

        // Lower part and the pivot search (the later row on ties).
        double big = 0.0;
        long imax = j;
        for (long i = j; i <= n; ++i) {
            double sum = a[i][j];
            for (long k = 1; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double merit = scale[i] * std::fabs(sum);
            if (merit >= big) {
                big = merit;
                imax = i;
            }
        }

        // Interchange rows when the pivot lies below.
        if (imax != j) {
            for (long k = 1; k <= n; ++k) {
                const double t = a[imax][k];
                a[imax][k] = a[j][k];
                a[j][k] = t;
            }
            parity = -parity;
            scale[imax] = scale[j];
        }
        indx[j] = imax;
        if (a[j][j] == 0.0) a[j][j] = 1.0e-20;

        // Divide by the pivot.
        if (j != n) {
            const double inverse = 1.0 / a[j][j];
            for (long i = j + 1; i <= n; ++i) a[i][j] *= inverse;
        }
    }
}

void dlubksb(const DMatrix& a, long n, LCRef indx, DRef b) {
    // Forward substitution, unscrambling the permutation; leading zeros skipped.
    long first = 0;
    for (long i = 1; i <= n; ++i) {
        const long ip = indx[i];
        double sum = b[ip];
        b[ip] = b[i];
        if (first != 0) {
            for (long j = first; j <= i - 1; ++j) sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }

    // Back substitution.
    for (long i = n; i >= 1; --i) {
        double sum = b[i];
        for (long j = i + 1; j <= n; ++j) sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}

void dinverse(DMatrix& a, long n, DMatrix& inv) {
    LVector indx(1, n);
    DVector col(1, n);
    double parity = 0.0;
    dludcmp(a, n, indx, parity);
    for (long j = 1; j <= n; ++j) {
        zero_dvector(col, n);
        col[j] = 1.0;
        dlubksb(a, n, indx, col);
        for (long i = 1; i <= n; ++i) inv[i][j] = col[i];
    }
}

namespace {

// Covariance of the points, its eigenvalues in descending order and the
// eigenvectors as columns of v.
void principal_axes(const DMatrix& xyz, long n, DVector& d, DMatrix& v) {
    DMatrix cov(1, 3, 1, 3);
    long nrot = 0;
    cov_dmatrix(cov, xyz, n, 3);
    jacobi(cov, 3, d, v, nrot);
    eigsrt(d, v, 3);
}

// Copies column `col` of v into o; (0, 0, 1) when the spread of the
// eigenvalues is at most 1e-7, else turned so that its z part is not negative.
void oriented_axis(DRef o, const DVector& d, const DMatrix& v, long col) {
    if (d[1] - d[3] <= 1.0e-7) {
        o[1] = 0.0, o[2] = 0.0, o[3] = 1.0;
        return;
    }
    const double sign = (v[3][col] < 0.0) ? -1.0 : 1.0;
    for (long i = 1; i <= 3; ++i) o[i] = sign * v[i][col];
}

}  // namespace

void lsplane(DRef normal, double& offset, DRef deviations, const DMatrix& xyz, long n) {
    // The normal is the direction of least spread.
    DVector d(1, 3), centroid(1, 3);
    DMatrix v(1, 3, 1, 3);
    principal_axes(xyz, n, d, v);
    oriented_axis(normal, d, v, 3);

    // Offset of the plane and the signed distances of the points.
    mean_dmatrix(centroid, xyz, n, 3);
    offset = dot_dvector(centroid, normal, 3);
    for (long i = 1; i <= n; ++i) deviations[i] = dot_dvector(normal, xyz[i], 3) - offset;
}

void lsline(DRef direction, DRef centroid, DRef distances, const DMatrix& xyz, long n) {
    // The direction is that of largest spread.
    DVector d(1, 3), rel(1, 3), perp(1, 3);
    DMatrix v(1, 3, 1, 3);
    principal_axes(xyz, n, d, v);
    oriented_axis(direction, d, v, 1);

    // Distances of the points from the line through the centroid.
    mean_dmatrix(centroid, xyz, n, 3);
    for (long i = 1; i <= n; ++i) {
        for (long k = 1; k <= 3; ++k) rel[k] = xyz[i][k] - centroid[k];
        cross_dvector(perp, rel, direction);
        distances[i] = mag_dvector(perp, 3);
    }
}

}  // namespace structure
