/*
 * Plain loops over 1-based vectors and matrices whose sizes come in as arguments, so the caller
 * must supply storage that covers them. Where an output may also be an input, results gather in a
 * scratch table or in locals and are copied out last. The angle routines build on each other:
 * torsion forms two plane normals for vec_ang, which takes its size from magang and its sign from
 * a cross product, and magang rests on norm_dvector and dot_dvector. No state is kept between
 * calls.
 */
#include "structure/numerics/vecmat.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace structure {

// ---- Fill and copy ------------------------------------------------------

void zero_dmatrix(DMatrix& a, long nr, long nc) {
    for (long i = 1; i <= nr; ++i)
        for (long j = 1; j <= nc; ++j) a[i][j] = 0.0;
}

void one_dmatrix(DMatrix& a, long nr, long nc) {
    for (long i = 1; i <= nr; ++i)
        for (long j = 1; j <= nc; ++j) a[i][j] = 1.0;
}

void identity_dmatrix(DMatrix& a, long n) {
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) a[i][j] = (i == j) ? 1.0 : 0.0;
}

void zero_dvector(DRef v, long n) {
    for (long i = 1; i <= n; ++i) v[i] = 0.0;
}

void zero_lvector(LRef v, long n) {
    for (long i = 1; i <= n; ++i) v[i] = 0;
}

void duplicate_dmtx(DMatrix& dst, const DMatrix& src, long nr, long nc) {
    for (long i = 1; i <= nr; ++i)
        for (long j = 1; j <= nc; ++j) dst[i][j] = src[i][j];
}

void tr_dmatrix(DMatrix& dst, const DMatrix& src, long nr, long nc) {
    // Transpose through a scratch copy so that dst may be src.
    DMatrix t(1, nc, 1, nr);
    // The scratch matrix has the swapped shape: a 2 x 3 source fills a 3 x 2 one, with src[2][3]
    // landing in t[3][2]. dst therefore needs room for nc rows and nr columns.
    for (long i = 1; i <= nc; ++i)
        for (long j = 1; j <= nr; ++j) t[i][j] = src[j][i];
    duplicate_dmtx(dst, t, nc, nr);
}

// ---- Products ----------------------------------------------------------

void mul_dmatrix(DMatrix& o, const DMatrix& a, const DMatrix& b, long nra, long nca, long nrb,
                 long ncb) {
    if (nca != nrb) nrerror("Matrices a and b do NOT conform!");

    // Sum every element in ascending k into a scratch matrix (o may alias a or b).
    DMatrix t(1, nra, 1, ncb);
    for (long i = 1; i <= nra; ++i)
        for (long j = 1; j <= ncb; ++j) {
            double sum = 0.0;
            for (long k = 1; k <= nca; ++k) sum += a[i][k] * b[k][j];
            t[i][j] = sum;
        }
    duplicate_dmtx(o, t, nra, ncb);
}

void dvec_x_dmtx(DRef o, DCRef v, const DMatrix& b, long n, long nrb, long ncb) {
    if (n != nrb) nrerror("Elements # in <a> does not match # of row in b");

    DVector t(1, ncb);
    for (long i = 1; i <= ncb; ++i) {
        double sum = 0.0;
        // With v = (1, 2) and b of rows (1, 0) and (3, 4) the result is (1 + 6, 0 + 8) = (7, 8).
        // Passing a transposed rotation R' as b yields R v, which is how local_frames turns a
        // displacement.
        for (long j = 1; j <= n; ++j) sum += b[j][i] * v[j];
        t[i] = sum;
    }
    // Copied only after the last sum, because writing o[1] earlier would change v[1] for the
    // remaining columns when o is v.
    for (long i = 1; i <= ncb; ++i) o[i] = t[i];
}

// ---- Vectors in space --------------------------------------------------

double dot_dvector(DCRef a, DCRef b, long n) {
    double sum = 0.0;
    for (long i = 1; i <= n; ++i) sum += a[i] * b[i];
    return sum;
}

void cross_dvector(DRef o, DCRef a, DCRef b) {
    // The three components are complete before o is written. vec_orth depends on this when it
    // passes t as both input and output.
    const double x = a[2] * b[3] - a[3] * b[2];
    const double y = a[3] * b[1] - a[1] * b[3];
    const double z = a[1] * b[2] - a[2] * b[1];
    o[1] = x;
    o[2] = y;
    o[3] = z;
}

double mag_dvector(DCRef v, long n) {
    return std::sqrt(dot_dvector(v, v, n));
}

void norm_dvector(DRef o, DCRef v, long n) {
    const double length = mag_dvector(v, n);
    // The cutoff avoids dividing by a vanishing length. Callers get no error, only a zero vector,
    // which magang then turns into 90 degrees.
    if (length <= 1.0e-7) {
        zero_dvector(o, n);
        return;
    }
    for (long i = 1; i <= n; ++i) o[i] = v[i] / length;
}

double dist_ab(double a, double b) {
    return std::sqrt(a * a + b * b);
}

// ---- Angles ------------------------------------------------------------

namespace {

// A 3-vector on the stack, seen as a 1-based library vector.
struct Local3 {
    // Element 1 lives in e[0]. The conversions hand out views of this array, so a view must not
    // outlive its Local3.
    double e[3] = {0.0, 0.0, 0.0};
    operator DRef() { return {e, 1, 3}; }
    operator DCRef() const { return {e, 1, 3}; }
    double& operator[](long i) { return e[i - 1]; }
};

}  // namespace

double deg2rad(double angle) {
    return angle * kPi / 180.0;
}
double rad2deg(double angle) {
    return angle * 180.0 / kPi;
}

double magang(DCRef a, DCRef b) {
    Local3 ua, ub;
    norm_dvector(ua, a, 3);
    norm_dvector(ub, b, 3);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp. A zero vector gives c = 0 and so 90 degrees.
    const double c = std::clamp(dot_dvector(ua, ub, 3), -1.0, 1.0);
    return rad2deg(std::acos(c));
}

double vec_ang(DCRef a, DCRef b, DCRef ref) {
    const double angle = magang(a, b);
    Local3 c;
    cross_dvector(c, a, b);
    // For a = (1, 0, 0) and b = (0, 1, 0) the cross product is (0, 0, 1), so ref = (0, 0, 1) gives
    // 90 and ref = (0, 0, -1) gives -90. A dot product of exactly zero keeps the positive sign.
    return dot_dvector(c, ref, 3) < 0.0 ? -angle : angle;
}

double val_ang(const DMatrix& xyz) {
    Local3 a, b;
    // Both vectors start at point 2, so three points in a straight line with 2 in the middle give
    // 180, not 0.
    for (long i = 1; i <= 3; ++i) {
        a[i] = xyz[1][i] - xyz[2][i];
        b[i] = xyz[3][i] - xyz[2][i];
    }
    return magang(a, b);
}

double torsion(const DMatrix& xyz) {
    // Bond vectors, then the angle between the normals of the two planes about b2.
    Local3 b1, b2, b3, n1, n2;
    for (long i = 1; i <= 3; ++i) {
        b1[i] = xyz[2][i] - xyz[1][i];
        b2[i] = xyz[3][i] - xyz[2][i];
        b3[i] = xyz[4][i] - xyz[3][i];
    }
    // Both normals are perpendicular to b2, so their cross product lies along it and b2 can serve
    // as the sign reference. Points (1,0,0), (0,0,0), (0,0,1), (0,1,1) give n1 = (0,1,0), n2 =
    // (-1,0,0) and a torsion of +90. Three collinear points make a normal zero, and the result is
    // then 90.
    cross_dvector(n1, b1, b2);
    cross_dvector(n2, b2, b3);
    return vec_ang(n1, n2, b2);
}

void vec_orth(DRef o, DCRef a, DCRef ref) {
    Local3 r, t;
    // With r of unit length, r x (a x r) equals a minus its part along r, so ref must be
    // normalised first. For a = (1, 2, 3) and ref = (0, 0, 5) this leaves (1, 2, 0) before the
    // final scaling. An a parallel to ref ends as the zero vector.
    norm_dvector(r, ref, 3);
    cross_dvector(t, a, r);
    cross_dvector(t, r, t);
    norm_dvector(o, t, 3);
}

// ---- Rotations ---------------------------------------------------------

namespace {

void set_rows(DMatrix& r, double a11, double a12, double a13, double a21, double a22, double a23,
              double a31, double a32, double a33) {
    r[1][1] = a11, r[1][2] = a12, r[1][3] = a13;
    r[2][1] = a21, r[2][2] = a22, r[2][3] = a23;
    r[3][1] = a31, r[3][2] = a32, r[3][3] = a33;
}

}  // namespace

void rotx(DMatrix& r, double angle) {
    const double c = std::cos(deg2rad(angle)), s = std::sin(deg2rad(angle));
    // The images of the axes are the columns: at 90 degrees y goes to z.
    set_rows(r, 1.0, 0.0, 0.0, 0.0, c, -s, 0.0, s, c);
}

void roty(DMatrix& r, double angle) {
    const double c = std::cos(deg2rad(angle)), s = std::sin(deg2rad(angle));
    // The minus sign sits in row 3 here, unlike in rotx and rotz, because the right-handed turn
    // about y carries z to x.
    set_rows(r, c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c);
}

void rotz(DMatrix& r, double angle) {
    const double c = std::cos(deg2rad(angle)), s = std::sin(deg2rad(angle));
    set_rows(r, c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0);
}

// ---- Statistics --------------------------------------------------------

void mean_dmatrix(DRef o, const DMatrix& a, long nr, long nc) {
    for (long j = 1; j <= nc; ++j) {
        double sum = 0.0;
        for (long i = 1; i <= nr; ++i) sum += a[i][j];
        o[j] = sum / static_cast<double>(nr);
    }
}

void std_dmatrix(DRef o, const DMatrix& a, long nr, long nc) {
    if (nr < 1) nrerror("Number of samples < 1");
    DVector mean(1, nc);
    mean_dmatrix(mean, a, nr, nc);
    for (long j = 1; j <= nc; ++j) {
        // Second pass, about the means found first: a column 2, 4, 6 has mean 4 and squares
        // summing to 8, so 8 / 2 = 4 and the deviation is 2.
        double sum = 0.0;
        for (long i = 1; i <= nr; ++i) {
            const double d = a[i][j] - mean[j];
            sum += d * d;
        }
        o[j] = std::sqrt(sum / static_cast<double>(nr - 1));
    }
}

double mean_dvector(DCRef v, long n) {
    double sum = 0.0;
    for (long i = 1; i <= n; ++i) sum += v[i];
    return sum / static_cast<double>(n);
}

double std_dvector(DCRef v, long n) {
    if (n < 1) nrerror("Number of samples < 1");
    const double mean = mean_dvector(v, n);
    double sum = 0.0;
    for (long i = 1; i <= n; ++i) {
        const double d = v[i] - mean;
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(n - 1));
}

double max_dvector(DCRef v, long n) {
    double m = 1.0e-10;
    for (long i = 1; i <= n; ++i) m = std::max(m, v[i]);
    return m;
}

double min_dvector(DCRef v, long n) {
    double m = 1.0e10;
    for (long i = 1; i <= n; ++i) m = std::min(m, v[i]);
    return m;
}

// ---- Integer vectors and text ------------------------------------------

void i_diff(LRef o, LCRef v, long n) {
    // The last element of o is left untouched: 4, 7, 9 gives 3, 2. Each v[i] has had its last use
    // when o[i] is written, so o may be v.
    for (long i = 1; i < n; ++i) o[i] = v[i + 1] - v[i];
}

void logical_not(LRef o, LCRef v, long n) {
    for (long i = 1; i <= n; ++i) o[i] = (v[i] == 0) ? 1 : 0;
}

void cirshift(LRef o, LCRef v, long n, long shift) {
    if (n < 1) return;
    // The remainder keeps the sign of shift and lies inside (-n, n), so one correction is enough
    // below. With n = 5, a shift of -7 becomes -2 and element 1 goes from -1 to 4; a shift of 7
    // becomes 2 and element 4 goes from 6 to 1.
    shift %= n;
    for (long i = 1; i <= n; ++i) {
        long j = i + shift;
        if (j < 1)
            j += n;
        else if (j > n)
            j %= n;
        o[j] = v[i];
    }
}

namespace {

// Heap sort of v[1..n] (the published heapsort of Numerical Recipes): the heap
// is built from position n/2 + 1 downwards, then the top moves to the end.
template <class Ref>
void heap_sort(long n, Ref v) {
    // A single element must leave here, since ir would step from 1 to 0 and miss the end test
    // below.
    if (n < 2) return;
    long l = n / 2 + 1;
    long ir = n;
    for (;;) {
        auto value = v[1];
        if (l > 1) {
            value = v[--l];
        } else {
            // The heap is built, so its largest value moves to position ir and the heap shrinks by
            // one. For 2, 3, 1 the heap is 3, 2, 1, and the passes then give 2, 1, 3 and 1, 2, 3.
            value = v[ir];
            v[ir] = v[1];
            if (--ir == 1) {
                v[1] = value;
                return;
            }
        }
        // Sift the value down from position l.
        long i = l;
        long j = l + l;
        while (j <= ir) {
            // Picks the larger child; the test j < ir keeps v[j + 1] out of the part already
            // sorted.
            if (j < ir && v[j] < v[j + 1]) ++j;
            if (value < v[j]) {
                v[i] = v[j];
                i = j;
                j += j;
            } else {
                j = ir + 1;
            }
        }
        v[i] = value;
    }
}

}  // namespace

void isort(long n, LRef v) {
    heap_sort(n, v);
}
void dsort(long n, DRef v) {
    heap_sort(n, v);
}

// toupper is defined only for unsigned char values and EOF, so a plain char that may be negative
// is cast first.
void upper(char* text, long n) {
    for (long i = 0; i < n; ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

void upper(std::string& text) {
    upper(text.data(), static_cast<long>(text.size()));
}

}  // namespace structure
