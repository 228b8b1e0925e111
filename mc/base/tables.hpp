// Owning tables of the Monte Carlo model: 0-based two- and three-dimensional
// arrays of doubles, ints and fixed-width character slots, each stored as one
// contiguous row-major data block behind row pointers, so that t[i][j] and
// t[i][j][k] index them as in the model's formulas.
//
// Every table releases itself; callers never free by hand. The allocation
// routines dbl_aloc2d ... dbl_aloc3d return tables whose elements start at
// zero (a run never reads memory it did not write).
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace mc {

/// A rows x cols table in one allocation: the row pointers followed by the
/// rows x cols elements, row i starting i x cols elements into the data.
template <class T>
class Table2 {
public:
    Table2() = default;
    /// Allocates and zero-fills; throws mc::Error on negative extents or
    /// exhausted memory.
    Table2(int rows, int cols);
    Table2(const Table2& other);
    Table2& operator=(const Table2& other);
    Table2(Table2&& other) noexcept { swap(other); }
    Table2& operator=(Table2&& other) noexcept {
        Table2 moved(std::move(other));
        swap(moved);
        return *this;
    }
    void swap(Table2& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(row_, other.row_);
        std::swap(data_, other.data_);
        std::swap(rows_, other.rows_);
        std::swap(cols_, other.cols_);
    }

    T* operator[](int i) {
        assert(i >= 0 && i < rows_);
        return row_[i];
    }
    const T* operator[](int i) const {
        assert(i >= 0 && i < rows_);
        return row_[i];
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool empty() const { return rows_ == 0 || cols_ == 0; }
    /// The contiguous data block, rows x cols elements in row order.
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::span<T> flat() { return {data_, static_cast<std::size_t>(rows_) * cols_}; }
    std::span<const T> flat() const { return {data_, static_cast<std::size_t>(rows_) * cols_}; }
    /// Row pointers, for kernels written against T** arrays.
    T* const* row_pointers() { return row_; }
    const T* const* row_pointers() const { return row_; }

    /// Sets every element to T{} (0 for numbers, '\0' for characters).
    void fill_zero();

private:
    void point_rows();

    std::unique_ptr<std::byte[]> block_;
    T** row_ = nullptr;
    T* data_ = nullptr;
    int rows_ = 0;
    int cols_ = 0;
};

/// An L x M x N table: one data block of L x M x N elements in [i][j][k]
/// order (element [i][j][k] at (i x M + j) x N + k), with L x M row pointers
/// and L plane pointers into it.
template <class T>
class Table3 {
public:
    Table3() = default;
    Table3(int l, int m, int n);
    Table3(const Table3& other);
    Table3& operator=(const Table3& other);
    Table3(Table3&& other) noexcept { swap(other); }
    Table3& operator=(Table3&& other) noexcept {
        Table3 moved(std::move(other));
        swap(moved);
        return *this;
    }
    void swap(Table3& other) noexcept {
        data_.swap(other.data_);
        row_.swap(other.row_);
        plane_.swap(other.plane_);
        std::swap(l_, other.l_);
        std::swap(m_, other.m_);
        std::swap(n_, other.n_);
    }

    T* const* operator[](int i) {
        assert(i >= 0 && i < l_);
        return plane_[i];
    }
    const T* const* operator[](int i) const {
        assert(i >= 0 && i < l_);
        return plane_[i];
    }

    int extent0() const { return l_; }
    int extent1() const { return m_; }
    int extent2() const { return n_; }
    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    std::span<T> flat() { return data_; }
    std::span<const T> flat() const { return data_; }

    void fill_zero();

private:
    void point_rows();

    std::vector<T> data_;
    std::vector<T*> row_;
    std::vector<T**> plane_;
    int l_ = 0;
    int m_ = 0;
    int n_ = 0;
};

extern template class Table2<double>;
extern template class Table2<int>;
extern template class Table2<char>;
extern template class Table3<double>;

using DoubleTable = Table2<double>;
using IntTable = Table2<int>;
/// Text slots: one fixed-width, NUL-terminated slot per row.
using CharTable = Table2<char>;
using DoubleTable3 = Table3<double>;

// Allocation routines of the model. Extents are element counts; a table with
// zero rows is valid.
DoubleTable dbl_aloc2d(int rows, int cols);
IntTable int_aloc2d(int rows, int cols);
/// `slot_length` characters per row: a slot holds a text of at most
/// slot_length - 1 characters and its terminator.
CharTable char_aloc2d(int rows, int slot_length);
DoubleTable3 dbl_aloc3d(int l, int m, int n);

}  // namespace mc
