// The AVX-512 build of the pair kernels, chosen at run time on processors
// that have AVX-512 (F and VL); it gives the bits of the baseline build.
// AVX-512 has fused multiply-adds, so the kernels are compiled without
// contracting a product and a sum into one (fp-contract=off): every
// operation rounds as in the other builds. The standard and project headers
// are included first, so that only the kernels below are compiled for
// AVX-512; they have internal linkage (mc/engine/pair_kernels_impl.hpp).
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

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
#define MC_SIMD_AVX2 1
#define MC_SIMD_AVX512 1
#include "mc/base/simd.hpp"
#include "mc/engine/pair_kernels_impl.hpp"
#pragma GCC pop_options

namespace mc::fast {

RowKernel avx512_kernel(PairKind kind, bool trees) {
    return kernel_of(kind, trees);
}

}  // namespace mc::fast

#endif
