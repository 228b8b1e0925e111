/*
 * Builds, copies and clears the two- and three-dimensional tables. A constructor rejects negative
 * extents, obtains zeroed storage, then calls point_rows to aim the row pointers at it. Copies get
 * storage and pointers of their own, and copy assignment goes through a temporary that is moved
 * in. The allocation routines at the end only forward to the constructors.
 */
#include "mc/base/tables.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

// Runs before any size is computed, because a negative int converted to std::size_t would become a
// huge count. Zero passes.
void check_extents(const char* what, std::initializer_list<int> extents) {
    for (int e : extents) {
        if (e < 0) {
            throw Error(std::string(what) + ": negative table extent " + std::to_string(e));
        }
    }
}

[[noreturn]] void out_of_memory(const char* what, std::size_t elements) {
    throw Error(std::string(what) + ": out of memory for a table of " + std::to_string(elements) +
                " elements");
}

}  // namespace

// ---- Table2 ---------------------------------------------------------------

template <class T>
Table2<T>::Table2(int rows, int cols) : rows_(rows), cols_(cols) {
    check_extents("table", {rows, cols});
    // One block: the row pointers, then the data (pointer size keeps the
    // data aligned for every element type used here).
    static_assert(alignof(T) <= alignof(T*));
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    // For 2 x 3 doubles with 8-byte pointers this is 16 + 48 = 64 bytes, the data starting at byte
    // 16.
    const std::size_t bytes = rows * sizeof(T*) + count * sizeof(T);
    try {
        // make_unique value-initialises the bytes, which gives the zero fill. An empty table still
        // gets one byte.
        block_ = std::make_unique<std::byte[]>(bytes == 0 ? 1 : bytes);
    } catch (const std::bad_alloc&) {
        out_of_memory("table", count);
    }
    point_rows();
}

template <class T>
void Table2<T>::point_rows() {
    row_ = reinterpret_cast<T**>(block_.get());
    data_ = reinterpret_cast<T*>(block_.get() + rows_ * sizeof(T*));
    for (int i = 0; i < rows_; ++i) {
        row_[i] = data_ + static_cast<std::size_t>(i) * cols_;
    }
}

// Delegating gives the copy its own row pointers; copying the whole block would leave them aimed
// at the other table.
template <class T>
Table2<T>::Table2(const Table2& other) : Table2(other.rows_, other.cols_) {
    std::copy(other.flat().begin(), other.flat().end(), data_);
}

template <class T>
Table2<T>& Table2<T>::operator=(const Table2& other) {
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this table unchanged.
        Table2 copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <class T>
void Table2<T>::fill_zero() {
    std::fill(flat().begin(), flat().end(), T{});
}

// ---- Table3 ---------------------------------------------------------------

template <class T>
Table3<T>::Table3(int l, int m, int n) : l_(l), m_(m), n_(n) {
    check_extents("table", {l, m, n});
    const std::size_t count = static_cast<std::size_t>(l) * m * n;
    try {
        data_.assign(count, T{});
        row_.resize(static_cast<std::size_t>(l) * m);
        plane_.resize(static_cast<std::size_t>(l));
    } catch (const std::bad_alloc&) {
        out_of_memory("table", count);
    }
    point_rows();
}

template <class T>
void Table3<T>::point_rows() {
    for (int i = 0; i < l_; ++i) {
        plane_[i] = row_.data() + static_cast<std::size_t>(i) * m_;
        for (int j = 0; j < m_; ++j) {
            // In a 2 x 3 x 4 table, row [1][2] is row 1 x 3 + 2 = 5 and starts at element 20.
            plane_[i][j] = data_.data() + (static_cast<std::size_t>(i) * m_ + j) * n_;
        }
    }
}

// Only the elements are copied; the pointer vectors are merely sized, and point_rows fills them
// from this table's own data.
template <class T>
Table3<T>::Table3(const Table3& other)
    : data_(other.data_), row_(other.row_.size()), plane_(other.plane_.size()),
      l_(other.l_), m_(other.m_), n_(other.n_) {
    point_rows();
}

template <class T>
Table3<T>& Table3<T>::operator=(const Table3& other) {
    if (this != &other) {
        Table3 copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <class T>
void Table3<T>::fill_zero() {
    std::fill(data_.begin(), data_.end(), T{});
}

// The member templates are defined in this file, so each element type used elsewhere needs its
// instantiation here.
template class Table2<double>;
template class Table2<int>;
template class Table2<char>;
template class Table3<double>;

// ---- allocation routines --------------------------------------------------

DoubleTable dbl_aloc2d(int rows, int cols) { return DoubleTable(rows, cols); }
IntTable int_aloc2d(int rows, int cols) { return IntTable(rows, cols); }
CharTable char_aloc2d(int rows, int slot_length) { return CharTable(rows, slot_length); }
DoubleTable3 dbl_aloc3d(int l, int m, int n) { return DoubleTable3(l, m, n); }
}  // namespace mc
