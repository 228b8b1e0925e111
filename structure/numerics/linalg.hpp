// Linear algebra of the structure library: the covariance matrix of a point
// set, eigenvalues and eigenvectors of a real symmetric matrix by cyclic
// Jacobi rotations, LU decomposition with partial pivoting (Crout's method
// with implicit row scaling), back-substitution and inversion, and the
// least-squares plane and line through points in space. The Jacobi and LU
// routines follow the published forms of Numerical Recipes in C (Press,
// Teukolsky, Vetterling, Flannery, 2nd ed., sections 11.1 and 2.3); the
// Jacobi rotations are those of mc::jacobi_eigen, which the fibre analysis
// uses as well.
//
// All vectors and matrices are 1-based library objects (nrutil.hpp); a set
// of n points is an n x 3 matrix, one point per row, in angstrom.
#pragma once

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// cov = the nc x nc sample covariance matrix of the nr x nc data matrix
/// (rows are samples), formed as (X'X - (X'u)(u'X)/nr) / (nr - 1) with u
/// the column of ones. A single sample divides by zero.
void cov_dmatrix(DMatrix& cov, const DMatrix& data, long nr, long nc);

/// Eigen-decomposition of the real symmetric n x n matrix a by the cyclic
/// Jacobi method: eigenvalues into d[1..n], normalised eigenvectors into the
/// columns of v, the number of rotations into nrot. The part of a above the
/// diagonal is destroyed. Stops through nrerror with "Too many iterations in
/// routine jacobi" when 50 sweeps do not converge.
void jacobi(DMatrix& a, long n, DRef d, DMatrix& v, long& nrot);

/// Sorts the eigenvalues d[1..n] into descending order and the columns of v
/// with them (the later position wins a tie).
void eigsrt(DRef d, DMatrix& v, long n);

/// Replaces a[1..n][1..n] by its LU decomposition with row pivoting: the
/// pivot rows into indx, +1 or -1 into parity for an even or odd number of
/// interchanges. A zero pivot becomes 1e-20; a row of zeros stops through
/// nrerror with "Singular matrix in routine ludcmp".
void dludcmp(DMatrix& a, long n, LRef indx, double& parity);

/// Solves a x = b for the decomposition of dludcmp; b is replaced by x.
void dlubksb(const DMatrix& a, long n, LCRef indx, DRef b);

/// inv = the inverse of a[1..n][1..n]; a is replaced by its decomposition.
void dinverse(DMatrix& a, long n, DMatrix& inv);

/// Least-squares plane through the points xyz[1..n]: unit normal (z
/// component not negative; (0, 0, 1) when no plane is preferred), offset =
/// centroid . normal, and each point's signed distance from the plane in
/// deviations[1..n].
void lsplane(DRef normal, double& offset, DRef deviations, const DMatrix& xyz, long n);

/// Least-squares line through the points xyz[1..n]: unit direction (z
/// component not negative; (0, 0, 1) when no direction is preferred), the
/// centroid, and each point's distance from the line in distances[1..n].
void lsline(DRef direction, DRef centroid, DRef distances, const DMatrix& xyz, long n);

}  // namespace structure
