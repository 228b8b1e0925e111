// A zero-filled array of a trivially copyable type whose memory the system
// provides on first touch: a large table of which only some parts are ever
// written costs resident memory only for the pages of those parts.
#pragma once

#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace mc {

template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>, "a zeroed array holds plain values");

  public:
    /// `count` zeros in place of the array's entries (the old ones released).
    void reset(std::size_t count) {
        data_.reset();
        size_ = 0;
        if (count == 0) return;
        data_.reset(static_cast<T*>(std::calloc(count, sizeof(T))));
        if (!data_) throw std::bad_alloc();
        size_ = count;
    }

    std::size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

  private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

}  // namespace mc
