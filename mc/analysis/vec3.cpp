/*
 * Diagonalises a symmetric 3 x 3 matrix by repeated plane rotations. A working copy is driven
 * towards diagonal form while the same rotations are gathered in a second matrix, whose columns
 * become the eigenvectors. The sort comes last, since the rotations leave the diagonal in no
 * particular order.
 */
#include "mc/analysis/vec3.hpp"

#include <utility>

namespace mc {

SymmetricEigen3 symmetric_eigen3(const std::array<Vec3, 3>& m) {
    double a[3][3];
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        // The test is relative to the diagonal, so scaling the whole matrix does not change when
        // the sweeps stop.
        if (off <= 1e-30 * diag || off == 0.0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                // An entry that is already zero needs no rotation, and theta would divide by it.
                if (a[p][q] == 0.0) continue;
                // Rotation in the (p, q) plane that zeroes a[p][q].
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
                // The smaller root for the tangent keeps |t| <= 1, a turn of at most 45 degrees.
                // For a block with 2 on the diagonal and 1 beside it, theta = 0 and t = 1, giving
                // the values 1 and 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) /
                                 (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                // The rows are turned after the columns, on the values just updated; both passes
                // together keep a symmetric and its eigenvalues unchanged.
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    // Indices are sorted rather than values, so each column of v stays with its eigenvalue: a
    // diagonal of 5, 1, 3 gives the order 1, 2, 0.
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (a[order[j]][order[j]] < a[order[i]][order[i]]) std::swap(order[i], order[j]);
    SymmetricEigen3 e;
    for (int k = 0; k < 3; ++k) {
        const int c = order[k];
        e.values[k] = a[c][c];
        e.vectors[k] = unit(Vec3{v[0][c], v[1][c], v[2][c]});
    }
    return e;
}

}  // namespace mc
