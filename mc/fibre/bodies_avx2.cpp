// The AVX2 build of the reduced beads' phosphate placement
// (mc/fibre/phosphate_chunk.hpp, four steps in one register), chosen at run
// time on processors that have AVX2; it gives the bits of the baseline
// build. The standard and project headers come first, so that only the
// placement is compiled for AVX2.
#if defined(__x86_64__)

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "mc/base/tables.hpp"
#include "mc/chain/chain.hpp"
#include "mc/fibre/bodies.hpp"

// The target pragma does not define __AVX__ for C++: say so to the helpers.
#pragma GCC push_options
#pragma GCC target("avx2")
#define MC_SIMD_AVX2 1
#include "mc/base/simd.hpp"
#include "mc/fibre/phosphate_chunk.hpp"
#pragma GCC pop_options

namespace mc {

void reduced_phosphate_chunk_avx2(int n, int m0, int stride, double radius,
                                  const DoubleTable& bp_pos, const DoubleTable3& bp_orient,
                                  DoubleTable& ph_xyz);

#pragma GCC push_options
#pragma GCC target("avx2")
void reduced_phosphate_chunk_avx2(int n, int m0, int stride, double radius,
                                  const DoubleTable& bp_pos, const DoubleTable3& bp_orient,
                                  DoubleTable& ph_xyz) {
    const PhosphateGeometry geometry(radius);
    place_phosphate_chunk<4>(n, ReducedSteps{m0, stride}, geometry, nullptr, ReducedOrigins{bp_pos},
                             bp_orient, ph_xyz);
}
#pragma GCC pop_options

}  // namespace mc

#endif
