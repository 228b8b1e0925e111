/*
 * Reduces a full copy of the matrix to the identity and applies the same row operations to inv,
 * which starts as the identity and ends as the inverse. The matrix must be invertible.
 */
#include "tests/support/stiffness_inverse.hpp"

#include <cmath>
#include <utility>

namespace testsupport {

Matrix6 inverse_of_upper(const double* const* k) {
    Matrix6 a{}, inv{};
    for (int i = 0; i < 6; ++i) {
        // Entries below the diagonal are mirrored: a[3][1] takes k[1][3].
        for (int j = 0; j < 6; ++j) a[i][j] = i <= j ? k[i][j] : k[j][i];
        inv[i][i] = 1.0;
    }
    for (int c = 0; c < 6; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 6; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        // Copied first, because the loop overwrites a[c][c] at j == c.
        const double d = a[c][c];
        for (int j = 0; j < 6; ++j) {
            a[c][j] /= d;
            inv[c][j] /= d;
        }
        for (int r = 0; r < 6; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int j = 0; j < 6; ++j) {
                a[r][j] -= f * a[c][j];
                inv[r][j] -= f * inv[c][j];
            }
        }
    }
    return inv;
}

}  // namespace testsupport
