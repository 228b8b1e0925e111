// The AVX2 build of the pair kernels (the four lanes in one register),
// chosen at run time on processors that have AVX2; it gives the bits of the
// baseline build. The standard and project headers are included
// first, so that only the kernels below are compiled for AVX2; they have
// internal linkage (mc/engine/pair_kernels_impl.hpp).
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "mc/engine/pair_kernels.hpp"

// The target pragma does not define __AVX__ for C++: say so to the helpers.
#pragma GCC push_options
#pragma GCC target("avx2")
#define MC_SIMD_AVX2 1
#include "mc/base/simd.hpp"
#include "mc/engine/pair_kernels_impl.hpp"
#pragma GCC pop_options

namespace mc::fast {

RowKernel avx2_kernel(PairKind kind, bool trees) {
    return kernel_of(kind, trees);
}

}  // namespace mc::fast

#endif
