// Index-ranged vectors and matrices of the structure library.
//
// A vector covers the indices lo..hi, a matrix the rows rl..rh and the columns
// cl..ch, with any lowest index (the library uses 1 throughout; text rows use
// column 0). The elements lie in one contiguous block in row order: element
// [r][c] of a matrix is (r - rl) x cols + (c - cl) elements after element
// [rl][cl]. An empty range (hi = lo - 1) is a valid object. Every object owns
// its memory and releases it when it goes out of scope; objects are copyable
// (deep copies) and movable. Elements start at zero.
//
// Routines take vectors through the non-owning VectorRef, so a vector and a
// row of a matrix serve alike: m[r] is the row r as a VectorRef over the
// column range.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "structure/numerics/structure_error.hpp"

namespace structure {

static_assert(sizeof(long) == 8, "the structure library needs a 64-bit long");

/// A non-owning view of index-ranged elements lo..hi (a vector or a matrix row).
template <class T>
class VectorRef {
  public:
    VectorRef() = default;
    VectorRef(T* first, long lo, long hi) : first_(first), lo_(lo), hi_(hi) {}
    /// A view of const elements from a view of mutable ones.
    template <class U, class = std::enable_if_t<std::is_same_v<const U, T>>>
    VectorRef(VectorRef<U> other) : first_(other.data()), lo_(other.lo()), hi_(other.hi()) {}

    T& operator[](long i) const {
        assert(i >= lo_ && i <= hi_);
        return first_[i - lo_];
    }
    long lo() const { return lo_; }
    long hi() const { return hi_; }
    long size() const { return hi_ - lo_ + 1; }
    /// The element with the lowest index; for a text row starting at column
    /// 0 this is the C text.
    T* data() const { return first_; }

  private:
    T* first_ = nullptr;
    long lo_ = 1;
    long hi_ = 0;
};

/// An owning vector of elements lo..hi.
template <class T>
class Vector {
  public:
    Vector() = default;
    /// Elements lo..hi, zero-filled; hi = lo - 1 gives an empty vector.
    /// Calls nrerror with `failure_text` when the range is invalid or the
    /// memory can't be obtained.
    Vector(long lo, long hi, const char* failure_text = "allocation failure in vector()");

    T& operator[](long i) {
        assert(i >= lo_ && i <= hi_);
        return data_[static_cast<std::size_t>(i - lo_)];
    }
    const T& operator[](long i) const {
        assert(i >= lo_ && i <= hi_);
        return data_[static_cast<std::size_t>(i - lo_)];
    }
    operator VectorRef<T>() { return {data_.data(), lo_, hi_}; }
    operator VectorRef<const T>() const { return {data_.data(), lo_, hi_}; }

    long lo() const { return lo_; }
    long hi() const { return hi_; }
    long size() const { return hi_ - lo_ + 1; }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    /// Releases the memory; the vector becomes empty.
    void reset() {
        data_ = {};
        lo_ = 1;
        hi_ = 0;
    }

  private:
    std::vector<T> data_;
    long lo_ = 1;
    long hi_ = 0;
};

/// An owning matrix of rows rl..rh and columns cl..ch in one contiguous block.
template <class T>
class Matrix {
  public:
    Matrix() = default;
    /// Zero-filled; empty row or column ranges are allowed. Calls nrerror
    /// with "allocation failure 2 in matrix()" when the ranges are invalid or
    /// the memory can't be obtained.
    Matrix(long rl, long rh, long cl, long ch);

    VectorRef<T> operator[](long r) {
        assert(r >= rl_ && r <= rh_);
        return {data_.data() + (r - rl_) * cols(), cl_, ch_};
    }
    VectorRef<const T> operator[](long r) const {
        assert(r >= rl_ && r <= rh_);
        return {data_.data() + (r - rl_) * cols(), cl_, ch_};
    }

    long row_lo() const { return rl_; }
    long row_hi() const { return rh_; }
    long col_lo() const { return cl_; }
    long col_hi() const { return ch_; }
    long rows() const { return rh_ - rl_ + 1; }
    long cols() const { return ch_ - cl_ + 1; }
    /// Element [rl][cl]; the whole matrix follows it in row order.
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    /// Releases the memory; the matrix becomes empty.
    void reset() {
        data_ = {};
        rl_ = cl_ = 1;
        rh_ = ch_ = 0;
    }

  private:
    std::vector<T> data_;
    long rl_ = 1;
    long rh_ = 0;
    long cl_ = 1;
    long ch_ = 0;
};

extern template class Vector<double>;
extern template class Vector<long>;
extern template class Vector<char>;
extern template class Matrix<double>;
extern template class Matrix<long>;
extern template class Matrix<char>;

using DVector = Vector<double>;
using LVector = Vector<long>;
using CVector = Vector<char>;
using DMatrix = Matrix<double>;
using LMatrix = Matrix<long>;
using CMatrix = Matrix<char>;

using DRef = VectorRef<double>;
using DCRef = VectorRef<const double>;
using LRef = VectorRef<long>;
using LCRef = VectorRef<const long>;
using CRef = VectorRef<char>;
using CCRef = VectorRef<const char>;

/// Vectors with elements lo..hi. Report "allocation failure in dvector()"
/// (lvector(), cvector()) through nrerror when the memory can't be obtained
/// or hi < lo - 1.
DVector dvector(long lo, long hi);
LVector lvector(long lo, long hi);
CVector cvector(long lo, long hi);

/// Matrices of rows rl..rh and columns cl..ch. Report "allocation failure 2
/// in matrix()" through nrerror when the memory can't be obtained or a range
/// ends more than one below its start.
DMatrix dmatrix(long rl, long rh, long cl, long ch);
LMatrix lmatrix(long rl, long rh, long cl, long ch);
CMatrix cmatrix(long rl, long rh, long cl, long ch);

/// Early release. Objects release themselves at the end of their scope, so
/// these are never needed; the bounds are accepted for the familiar call
/// form and not used.
void free_dvector(DVector& v, long lo, long hi);
void free_lvector(LVector& v, long lo, long hi);
void free_cvector(CVector& v, long lo, long hi);
void free_dmatrix(DMatrix& m, long rl, long rh, long cl, long ch);
void free_lmatrix(LMatrix& m, long rl, long rh, long cl, long ch);
void free_cmatrix(CMatrix& m, long rl, long rh, long cl, long ch);

}  // namespace structure
