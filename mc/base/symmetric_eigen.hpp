// Eigenvalues and eigenvectors of a real symmetric matrix by the cyclic
// Jacobi method, in the form published with Numerical Recipes in C (Press,
// Teukolsky, Vetterling, Flannery, 2nd ed., section 11.1): the one solver of
// both the structure library (base-pair planes, helix axes) and the fibre
// analysis (nucleosome and fibre axes).
#pragma once

#include <array>

namespace mc {

/// A dense row-major matrix that the solver reads and writes in place:
/// element [i][j] (0-based) at data[i * stride + j].
struct MatrixView {
    double* data;
    long stride;

    double& operator()(long i, long j) const { return data[i * stride + j]; }
};

/// Eigen-decomposition of the real symmetric n x n matrix `a` (only the part
/// above the diagonal is read besides the diagonal, and it is destroyed; the
/// diagonal and the part below stay): the eigenvalues into d[0 .. n-1], the
/// normalised eigenvectors into the columns of `v` (eigenvector k is column
/// k), unordered. Sweeps p < q in row order; a sweep rotates every element
/// above a threshold (0.2 x the sum of |a[p][q]| / n^2 in the first three
/// sweeps, 0 afterwards; from the fifth on an element too small to change
/// the diagonal is set to zero). `rotations` counts the rotations made.
/// Returns true when the part above the diagonal has become exactly zero,
/// false when 50 sweeps did not get there (d and v then hold the state of
/// the last sweep). n = 0 returns at once; n = 1 gives the element and the
/// eigenvector 1.
bool jacobi_eigen(MatrixView a, long n, double* d, MatrixView v, long& rotations);

/// Eigenvalues (ascending) and unit eigenvectors of a symmetric 3 x 3
/// matrix, by jacobi_eigen; vectors[k] belongs to values[k]. A matrix that
/// does not converge in 50 sweeps (one that is not finite) gives the values
/// and vectors as they stand.
struct SymmetricEigen3 {
    std::array<double, 3> values{};
    std::array<std::array<double, 3>, 3> vectors{};
};
SymmetricEigen3 symmetric_eigen3(const std::array<std::array<double, 3>, 3>& m);

}  // namespace mc
