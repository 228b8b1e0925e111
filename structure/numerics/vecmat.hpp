// Small numerical kernels of the structure library: filling, copying,
// transposing and multiplying matrices, three-dimensional vector algebra,
// angles in degrees, the elementary rotation matrices, column statistics and
// a few utilities on integer vectors and text.
//
// Every vector and matrix is indexed from 1: a vector of length n uses
// elements 1..n, an r x c matrix elements [1..r][1..c]. Vectors are taken as
// VectorRef, so a matrix row m[i] serves as well as a vector. Angles are in
// degrees; matrices act on column vectors (R v).
#pragma once

#include <string>

#include "structure/numerics/nrutil.hpp"

namespace structure {

/// The value of pi used for every angle conversion.
inline constexpr double kPi = 3.141592653589793;

// ---- Fill and copy ------------------------------------------------------

/// Sets a[1..nr][1..nc] to 0.0.
void zero_dmatrix(DMatrix& a, long nr, long nc);
/// Sets a[1..nr][1..nc] to 1.0.
void one_dmatrix(DMatrix& a, long nr, long nc);
/// Makes a[1..n][1..n] the n x n identity.
void identity_dmatrix(DMatrix& a, long n);
/// Sets v[1..n] to 0.0.
void zero_dvector(DRef v, long n);
/// Sets v[1..n] to 0.
void zero_lvector(LRef v, long n);
/// Copies src[1..nr][1..nc] into dst.
void duplicate_dmtx(DMatrix& dst, const DMatrix& src, long nr, long nc);
/// dst[i][j] = src[j][i] for the nr x nc source; dst may be src.
void tr_dmatrix(DMatrix& dst, const DMatrix& src, long nr, long nc);

// ---- Products ----------------------------------------------------------

/// o = a b for an nra x nca matrix a and an nrb x ncb matrix b; each element
/// is summed in ascending k from 0.0. o may be a or b. Stops through nrerror
/// with "Matrices a and b do NOT conform!" when nca != nrb.
void mul_dmatrix(DMatrix& o, const DMatrix& a, const DMatrix& b, long nra, long nca, long nrb,
                 long ncb);
/// o[i] = sum over j of b[j][i] v[j], i = 1..ncb (the row vector v times b);
/// o may be v. Stops through nrerror with "Elements # in <a> does not match
/// # of row in b" when n != nrb.
void dvec_x_dmtx(DRef o, DCRef v, const DMatrix& b, long n, long nrb, long ncb);

// ---- Vectors in space --------------------------------------------------

/// Sum of a[i] b[i], i = 1..n in ascending order.
double dot_dvector(DCRef a, DCRef b, long n);
/// o = a x b for 3-vectors; o may be a or b.
void cross_dvector(DRef o, DCRef a, DCRef b);
/// Length of v[1..n].
double mag_dvector(DCRef v, long n);
/// o = v / |v|, or the zero vector when |v| <= 1e-7; o may be v.
void norm_dvector(DRef o, DCRef v, long n);
/// sqrt(a a + b b).
double dist_ab(double a, double b);

// ---- Angles (degrees) --------------------------------------------------

/// Degrees to radians (angle x pi / 180).
double deg2rad(double angle);
/// Radians to degrees (angle x 180 / pi).
double rad2deg(double angle);
/// Angle between a and b in [0, 180]; 90 when either is shorter than 1e-7.
double magang(DCRef a, DCRef b);
/// magang(a, b), negative when (a x b) . ref < 0; in [-180, 180].
double vec_ang(DCRef a, DCRef b, DCRef ref);
/// Angle at point 2 between the directions to points 1 and 3 (rows 1..3).
double val_ang(const DMatrix& xyz);
/// Dihedral angle of the points in rows 1..4, in [-180, 180], with the sign
/// of b1 . (b2 x b3) (b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3).
double torsion(const DMatrix& xyz);
/// o = the normalised part of a perpendicular to ref; o may be a.
void vec_orth(DRef o, DCRef a, DCRef ref);

// ---- Rotations ---------------------------------------------------------

/// Right-handed rotation by `angle` degrees about x, y or z, into rows and
/// columns 1..3 of r.
void rotx(DMatrix& r, double angle);
void roty(DMatrix& r, double angle);
void rotz(DMatrix& r, double angle);

// ---- Statistics (rows are samples, columns variables) ------------------

/// o[j] = mean of column j of a[1..nr][1..nc].
void mean_dmatrix(DRef o, const DMatrix& a, long nr, long nc);
/// o[j] = sample standard deviation (divisor nr - 1) of column j. Stops
/// through nrerror with "Number of samples < 1" when nr < 1.
void std_dmatrix(DRef o, const DMatrix& a, long nr, long nc);
/// Mean of v[1..n].
double mean_dvector(DCRef v, long n);
/// Sample standard deviation of v[1..n] (divisor n - 1); "Number of samples
/// < 1" through nrerror when n < 1.
double std_dvector(DCRef v, long n);
/// The largest of 1e-10 and v[1..n].
double max_dvector(DCRef v, long n);
/// The smallest of 1e10 and v[1..n].
double min_dvector(DCRef v, long n);

// ---- Integer vectors and text ------------------------------------------

/// o[i] = v[i + 1] - v[i], i = 1..n-1.
void i_diff(LRef o, LCRef v, long n);
/// o[i] = 1 where v[i] is 0, else 0.
void logical_not(LRef o, LCRef v, long n);
/// Circular shift: element i of v goes to position i + shift, wrapped into
/// 1..n. A shift outside (-n, n) is reduced modulo n first. o must not be v.
void cirshift(LRef o, LCRef v, long n, long shift);
/// Heap sort of v[1..n] into ascending order; n < 2 leaves v as it is.
void isort(long n, LRef v);
/// Heap sort of v[1..n] into ascending order; n < 2 leaves v as it is.
void dsort(long n, DRef v);
/// Upper-cases the first n characters of text (the running locale's rules).
void upper(char* text, long n);
/// Upper-cases the whole string.
void upper(std::string& text);

}  // namespace structure
