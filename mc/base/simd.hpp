// Double vectors for the pair kernels of the fast fibre engine, of two, four
// or eight lanes, held in the SSE2 registers of the x86-64 baseline, or in
// AVX2 or AVX-512 registers in kernels compiled for those and chosen at run
// time: loads and stores, lane masks, the correctly rounded square root, and
// an exponential for the Debye-Hueckel screening factor.
//
// Everything here is forced inline, written with the compiler's generic
// vector operations and has internal linkage: a translation unit compiled
// for AVX2 or AVX-512 (mc/engine/pair_kernels_avx2.cpp, _avx512.cpp) gets its
// own copies, which never replace the baseline ones elsewhere. The
// arithmetic operators are IEEE operations lane by lane and no multiply is
// fused with an add (FMA is never enabled; a unit compiled for AVX-512,
// which has it, also turns off contraction), so a distance formed here from
// the same coordinates in the same order is bit for bit the one the scalar
// routines form, at any width. A unit compiled for AVX2 defines MC_SIMD_AVX2
// before including this, one compiled for AVX-512 MC_SIMD_AVX512 as well.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#define MC_SIMD_INLINE __attribute__((always_inline)) inline

// The vectors never cross a call (every function here is inlined).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace mc::simd {
namespace {

/// W lanes of doubles, their 64-bit lane masks (all ones or zero), raw bits.
template <int W>
struct Lanes {
    typedef double Pack __attribute__((vector_size(8 * W)));
    typedef std::int64_t Mask __attribute__((vector_size(8 * W)));
    typedef std::uint64_t Bits __attribute__((vector_size(8 * W)));
};

/// Whether the processor runs kernels compiled for AVX2.
inline bool has_avx2() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

/// Whether the processor runs code compiled for AVX-512 F and VL.
inline bool has_avx512() {
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

template <int W>
MC_SIMD_INLINE typename Lanes<W>::Pack splat(double x) {
    typename Lanes<W>::Pack v;
    for (int l = 0; l < W; ++l) v[l] = x;
    return v;
}

/// W doubles from p (any alignment).
template <int W>
MC_SIMD_INLINE typename Lanes<W>::Pack load(const double* p) {
    typename Lanes<W>::Pack v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// The lanes of v to p (doubles or 64-bit integers, any alignment).
template <class T, class P>
MC_SIMD_INLINE void store(T* p, P v) {
    static_assert(sizeof(T) == 8);
    std::memcpy(p, &v, sizeof v);
}

/// Lane-wise m ? b : c for a comparison mask m.
template <class M, class P>
MC_SIMD_INLINE P select(M m, P b, P c) {
    M bb;
    M cc;
    std::memcpy(&bb, &b, sizeof bb);
    std::memcpy(&cc, &c, sizeof cc);
    const M bits = (bb & m) | (cc & ~m);
    P out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

/// The mask with every lane set, and the one of the lanes below `count`.
template <int W>
MC_SIMD_INLINE typename Lanes<W>::Mask all_lanes() {
    typename Lanes<W>::Mask m;
    for (int l = 0; l < W; ++l) m[l] = -1;
    return m;
}

/// The lane numbers 0 .. W - 1.
template <int W>
MC_SIMD_INLINE typename Lanes<W>::Mask lane_index() {
    typename Lanes<W>::Mask m;
    for (int l = 0; l < W; ++l) m[l] = l;
    return m;
}

template <int W>
MC_SIMD_INLINE typename Lanes<W>::Mask first_lanes(int count) {
    typename Lanes<W>::Mask m;
    for (int l = 0; l < W; ++l) m[l] = l < count ? -1 : 0;
    return m;
}

/// Bit l set where lane l of the mask is set.
template <class M>
MC_SIMD_INLINE int lane_bits(M m) {
#if defined(__AVX512F__) || defined(MC_SIMD_AVX512)
    if constexpr (sizeof m == 64) {
        __m512i v;
        std::memcpy(&v, &m, sizeof v);
        return _mm512_test_epi64_mask(v, v);
    }
#endif
#if defined(__AVX__) || defined(MC_SIMD_AVX2)
    if constexpr (sizeof m == 32) {
        __m256d v;
        std::memcpy(&v, &m, sizeof v);
        return _mm256_movemask_pd(v);
    }
#endif
#if defined(__SSE2__)
    int bits = 0;
    for (std::size_t h = 0; h < sizeof m / 16; ++h) {
        __m128d part;
        std::memcpy(&part, reinterpret_cast<const char*>(&m) + 16 * h, sizeof part);
        bits |= _mm_movemask_pd(part) << (2 * h);
    }
    return bits;
#else
    int bits = 0;
    for (std::size_t l = 0; l < sizeof m / 8; ++l) bits |= (m[l] != 0 ? 1 : 0) << l;
    return bits;
#endif
}

/// True when some lane of the mask is set.
template <class M>
MC_SIMD_INLINE bool any(M m) {
    return lane_bits(m) != 0;
}

/// The lanes of v added in lane order, from 0.
template <class P>
MC_SIMD_INLINE double sum(P v) {
    double s = 0.0;
    for (std::size_t l = 0; l < sizeof v / 8; ++l) s += v[l];
    return s;
}

template <class P>
MC_SIMD_INLINE P abs(P x) {
    return select(x < 0.0, -x, x);
}

/// Correctly rounded square root, lane by lane (as std::sqrt).
template <class P>
MC_SIMD_INLINE P sqrt(P x) {
#if defined(__AVX512F__) || defined(MC_SIMD_AVX512)
    if constexpr (sizeof x == 64) {
        __m512d v;
        std::memcpy(&v, &x, sizeof v);
        v = _mm512_mask_sqrt_pd(v, 0xFF, v);  // every lane (no undefined source)
        std::memcpy(&x, &v, sizeof v);
        return x;
    }
#endif
#if defined(__AVX__) || defined(MC_SIMD_AVX2)
    if constexpr (sizeof x == 32) {
        __m256d v;
        std::memcpy(&v, &x, sizeof v);
        v = _mm256_sqrt_pd(v);
        std::memcpy(&x, &v, sizeof v);
        return x;
    }
#endif
#if defined(__SSE2__)
    P out;
    for (std::size_t h = 0; h < sizeof x / 16; ++h) {
        __m128d part;
        std::memcpy(&part, reinterpret_cast<const char*>(&x) + 16 * h, sizeof part);
        part = _mm_sqrt_pd(part);
        std::memcpy(reinterpret_cast<char*>(&out) + 16 * h, &part, sizeof part);
    }
    return out;
#else
    for (std::size_t l = 0; l < sizeof x / 8; ++l) x[l] = std::sqrt(x[l]);
    return x;
#endif
}

/// e^x for x <= 0 (the screening factors of the energies; below -700 it
/// returns e^-700), to a relative error of a few units in the last place:
/// x = n ln 2 + r with |r| <= ln 2 / 2 (Cody and Waite's split of ln 2), the
/// degree-12 Taylor polynomial of e^r by Estrin's scheme, and 2^n placed in
/// the exponent field.
template <int W>
MC_SIMD_INLINE typename Lanes<W>::Pack exp_neg(typename Lanes<W>::Pack x) {
    using P = typename Lanes<W>::Pack;
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;  // 32 significant bits
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kShifter = 6755399441055744.0;  // 1.5 x 2^52: rounds to an integer
    constexpr auto c = [] {
        std::array<double, 13> inverse{};
        double factorial = 1.0;
        for (int k = 0; k < 13; ++k) {
            if (k > 0) factorial *= k;
            inverse[k] = 1.0 / factorial;
        }
        return inverse;
    }();
    x = select(x < -700.0, splat<W>(-700.0), x);
    const P shifted = x * kLog2e + kShifter;
    const P n = shifted - kShifter;
    const P r = (x - n * kLn2Hi) - n * kLn2Lo;

    // e^r, the terms grouped in pairs, fours and eights.
    const P r2 = r * r;
    const P r4 = r2 * r2;
    const P r8 = r4 * r4;
    const P q0 = (c[0] + c[1] * r) + (c[2] + c[3] * r) * r2;
    const P q1 = (c[4] + c[5] * r) + (c[6] + c[7] * r) * r2;
    const P q2 = (c[8] + c[9] * r) + (c[10] + c[11] * r) * r2;
    const P p = (q0 + q1 * r4) + (q2 + c[12] * r4) * r8;

    // 2^n: the low bits of `shifted` hold n; move them into the exponent.
    typename Lanes<W>::Bits bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    bits = (bits << 52) + (static_cast<std::uint64_t>(1023) << 52);
    P scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

}  // namespace
}  // namespace mc::simd

#pragma GCC diagnostic pop
