// The Cholesky factorisation of a symmetric 6 x 6 matrix, S = L L^T with L
// lower triangular: the test that a step's stiffness is positive definite
// and the factor from which thermal draws of its parameters are made.
#pragma once

#include <array>

namespace mc {

using Matrix6x6 = std::array<std::array<double, 6>, 6>;

/// The factor of a Cholesky factorisation, or where it failed.
struct Cholesky6 {
    /// L, zero above the diagonal; rows from failed_row on are zero.
    Matrix6x6 l{};
    /// -1 when S is positive definite; otherwise the first row whose pivot
    /// is not positive and finite.
    int failed_row = -1;

    bool positive_definite() const { return failed_row < 0; }
};

/// Factors the symmetric matrix s (read on and below the diagonal only) row
/// by row (the Cholesky-Banachiewicz order): for j <= i, the sum s[i][j] -
/// l[i][0] l[j][0] - ... - l[i][j-1] l[j][j-1], subtracted in that order, is
/// divided by l[j][j], or on the diagonal (the pivot) its square root is
/// taken. A pivot that is not positive and finite (S not positive definite,
/// or not finite) stops the factorisation at its row, named in failed_row.
Cholesky6 cholesky6(const Matrix6x6& s);

}  // namespace mc
