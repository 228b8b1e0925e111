/*
 * Turns index bounds into zeroed storage for the vector and matrix classes. Each constructor has
 * range_count check its bounds and passes the element count to allocate, where a bad range and
 * exhausted memory end in the same nrerror text. The template constructors are defined here, out
 * of the header, so another element type needs its own instantiation below.
 */
#include "structure/numerics/nrutil.hpp"

#include <new>
#include <stdexcept>

namespace structure {

namespace {

// Element count of the range lo..hi, or -1 when the range is invalid.
long range_count(long lo, long hi) {
    long count = 0;
    // The empty range 1..0 gives -1 and passes as 0 elements; 1..3 gives 2, hence 3. A difference
    // equal to the largest long is refused because adding 1 would overflow.
    if (__builtin_sub_overflow(hi, lo, &count) || count < -1 || count == __LONG_MAX__) return -1;
    return count + 1;
}

// Resizes the storage to `count` zeroed elements, reporting failure through nrerror.
template <class T>
void allocate(std::vector<T>& data, long count, const char* failure_text) {
    if (count < 0) nrerror(failure_text);
    try {
        data.assign(static_cast<std::size_t>(count), T{});
    } catch (const std::bad_alloc&) {
        nrerror(failure_text);
    } catch (const std::length_error&) {
        // A count above the vector's max_size raises length_error, not bad_alloc, so both need
        // catching.
        nrerror(failure_text);
    }
}

}  // namespace

template <class T>
Vector<T>::Vector(long lo, long hi, const char* failure_text) : lo_(lo), hi_(hi) {
    allocate(data_, range_count(lo, hi), failure_text);
}

template <class T>
Matrix<T>::Matrix(long rl, long rh, long cl, long ch) : rl_(rl), rh_(rh), cl_(cl), ch_(ch) {
    const char* text = "allocation failure 2 in matrix()";
    const long rows = range_count(rl, rh);
    const long cols = range_count(cl, ch);
    long count = 0;
    // The signs are tested before the product: two invalid ranges would give -1 x -1 = 1 and pass
    // as a one-element matrix.
    if (rows < 0 || cols < 0 || __builtin_mul_overflow(rows, cols, &count)) nrerror(text);
    allocate(data_, count, text);
}

template class Vector<double>;
template class Vector<long>;
template class Vector<char>;
template class Matrix<double>;
template class Matrix<long>;
template class Matrix<char>;

DVector dvector(long lo, long hi) {
    return DVector(lo, hi, "allocation failure in dvector()");
}
LVector lvector(long lo, long hi) {
    return LVector(lo, hi, "allocation failure in lvector()");
}
CVector cvector(long lo, long hi) {
    return CVector(lo, hi, "allocation failure in cvector()");
}

DMatrix dmatrix(long rl, long rh, long cl, long ch) {
    return DMatrix(rl, rh, cl, ch);
}
LMatrix lmatrix(long rl, long rh, long cl, long ch) {
    return LMatrix(rl, rh, cl, ch);
}
CMatrix cmatrix(long rl, long rh, long cl, long ch) {
    return CMatrix(rl, rh, cl, ch);
}

void free_dvector(DVector& v, long, long) {
    v.reset();
}
void free_lvector(LVector& v, long, long) {
    v.reset();
}
void free_cvector(CVector& v, long, long) {
    v.reset();
}
void free_dmatrix(DMatrix& m, long, long, long, long) {
    m.reset();
}
void free_lmatrix(LMatrix& m, long, long, long, long) {
    m.reset();
}
void free_cmatrix(CMatrix& m, long, long, long, long) {
    m.reset();
}

}  // namespace structure
