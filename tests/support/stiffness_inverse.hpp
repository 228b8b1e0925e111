// The covariance that a step's stiffness implies, computed independently of
// the model code: the inverse of the symmetric matrix that the step energy
// reads (the diagonal and the upper triangle), by Gauss-Jordan elimination.
#pragma once

#include <array>

namespace testsupport {

using Matrix6 = std::array<std::array<double, 6>, 6>;

/// Inverse of the symmetric matrix with k's diagonal and upper triangle on
/// both sides, by Gauss-Jordan elimination with partial pivoting.
Matrix6 inverse_of_upper(const double* const* k);

}  // namespace testsupport
