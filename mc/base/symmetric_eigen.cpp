#include "mc/base/symmetric_eigen.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace mc {

namespace {

// One Jacobi rotation of the pair (x, y).
inline void rotate(double& x, double& y, double s, double tau) {
    const double g = x;
    const double h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
}

// Annihilates a(p, q) by one rotation and applies it to a, d, z and v.
void rotation(MatrixView a, long n, double* d, double* z, MatrixView v, long p, long q, double g) {
    double h = d[q] - d[p];
    double t;
    if (std::fabs(h) + g == std::fabs(h)) {
        t = a(p, q) / h;
    } else {
        const double theta = 0.5 * h / a(p, q);
        t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        if (theta < 0.0) t = -t;
    }
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = t * c;
    const double tau = s / (1.0 + c);
    h = t * a(p, q);
    z[p] -= h;
    z[q] += h;
    d[p] -= h;
    d[q] += h;
    a(p, q) = 0.0;

    // Rotate the upper triangle of a and the eigenvector columns.
    for (long j = 0; j < p; ++j) rotate(a(j, p), a(j, q), s, tau);
    for (long j = p + 1; j < q; ++j) rotate(a(p, j), a(j, q), s, tau);
    for (long j = q + 1; j < n; ++j) rotate(a(p, j), a(q, j), s, tau);
    for (long j = 0; j < n; ++j) rotate(v(j, p), v(j, q), s, tau);
}

}  // namespace

bool jacobi_eigen(MatrixView a, long n, double* d, MatrixView v, long& rotations) {
    // Start from the identity and the diagonal; b holds the diagonal as of
    // the last sweep, z the corrections of the current one.
    std::vector<double> b(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n), 0.0);
    for (long i = 0; i < n; ++i)
        for (long j = 0; j < n; ++j) v(i, j) = (i == j) ? 1.0 : 0.0;
    for (long p = 0; p < n; ++p) b[static_cast<std::size_t>(p)] = d[p] = a(p, p);
    rotations = 0;

    for (long sweep = 1; sweep <= 50; ++sweep) {
        // Converged when the off-diagonal sum is exactly zero.
        double sm = 0.0;
        for (long p = 0; p < n - 1; ++p)
            for (long q = p + 1; q < n; ++q) sm += std::fabs(a(p, q));
        if (sm == 0.0) return true;

        const double threshold =
            (sweep < 4) ? 0.2 * sm / (static_cast<double>(n) * static_cast<double>(n)) : 0.0;
        for (long p = 0; p < n - 1; ++p)
            for (long q = p + 1; q < n; ++q) {
                const double g = 100.0 * std::fabs(a(p, q));
                if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) &&
                    std::fabs(d[q]) + g == std::fabs(d[q])) {
                    a(p, q) = 0.0;
                } else if (std::fabs(a(p, q)) > threshold) {
                    rotation(a, n, d, z.data(), v, p, q, g);
                    ++rotations;
                }
            }

        // Fold the accumulated corrections into the eigenvalues.
        for (long p = 0; p < n; ++p) {
            const auto k = static_cast<std::size_t>(p);
            b[k] += z[k];
            d[p] = b[k];
            z[k] = 0.0;
        }
    }
    return false;
}

SymmetricEigen3 symmetric_eigen3(const std::array<std::array<double, 3>, 3>& m) {
    double a[3][3], v[3][3], d[3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
    long rotations = 0;
    jacobi_eigen({&a[0][0], 3}, 3, d, {&v[0][0], 3}, rotations);

    // Ascending values, the vectors with them, each of unit length.
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (d[order[j]] < d[order[i]]) std::swap(order[i], order[j]);
    SymmetricEigen3 e;
    for (int k = 0; k < 3; ++k) {
        const int c = order[k];
        e.values[k] = d[c];
        const double x = v[0][c], y = v[1][c], w = v[2][c];
        const double length = std::sqrt(x * x + y * y + w * w);
        const double scale = length > 0.0 ? 1.0 / length : 1.0;
        e.vectors[k] = {scale * x, scale * y, scale * w};
    }
    return e;
}

}  // namespace mc
