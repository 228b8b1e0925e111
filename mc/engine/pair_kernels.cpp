#include "mc/engine/pair_kernels.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "mc/fibre/distances.hpp"
#include "mc/base/errors.hpp"

// The vectors of mc/base/simd.hpp live only inside the inlined kernels,
// never across a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "mc/base/simd.hpp"
#include "mc/engine/pair_kernels_impl.hpp"

namespace mc::fast {

#if defined(__x86_64__)
/// The AVX2 and the AVX-512 build of a class's kernel
/// (mc/engine/pair_kernels_avx2.cpp, mc/engine/pair_kernels_avx512.cpp).
RowKernel avx2_kernel(PairKind kind, bool trees);
RowKernel avx512_kernel(PairKind kind, bool trees);
#endif

namespace {

inline double squared(double dx, double dy, double dz) {
    return dx * dx + dy * dy + dz * dz;
}

// Debye-Hueckel constant of dh(): e = coulomb q1 q2 exp(-kappa r) / r.
double coulomb_of(const DhParams& p) {
    const double charge = 1.6;
    const double scale = 1e-19;
    return (((charge * scale) * charge) * scale) / (p.k * p.eps_r) * 1e10 / (charge * scale);
}

RowKernel select_kernel(PairKind kind, KernelBuild build, bool trees, int n_thresholds) {
    const int kernel_thresholds = potential_of(kind) == Potential::lennard_jones ? 3 : 2;
    if (n_thresholds > kernel_thresholds) {
        throw Error("fast engine: a pair class decides at more distances than its kernel watches");
    }
    const std::span<const KernelBuild> builds = kernel_builds();
    if (std::find(builds.begin(), builds.end(), build) == builds.end()) {
        throw Error(std::string("fast engine: this processor does not run the ") +
                    kernel_build_name(build) + " build of the pair kernels");
    }
    switch (build) {
#if defined(__x86_64__)
        case KernelBuild::avx512:
            return avx512_kernel(kind, trees);
        case KernelBuild::avx2:
            return avx2_kernel(kind, trees);
#endif
        default:
            return kernel_of(kind, trees);
    }
}

// The kernels' pair energies at distance d, one lane.
double lj_energy(const KernelConstants& k, double d) {
    const double s2 = k.sigma2 / (d * d);
    const double s6 = s2 * s2 * s2;
    return k.four_eps * (s6 * s6 - s6);
}

double dh_energy(double kappa, double coulomb_q, double q, double d) {
    using One = simd::Lanes<1>::Pack;
    const One screening = simd::exp_neg<1>(One{-kappa * d});
    return coulomb_q * q * screening[0] * (1.0 / d);
}

}  // namespace

std::span<const KernelBuild> kernel_builds() {
    static const KernelBuild builds[] = {KernelBuild::baseline, KernelBuild::avx2,
                                         KernelBuild::avx512};
    static const std::size_t count = simd::has_avx512() ? 3 : simd::has_avx2() ? 2 : 1;
    return {builds, count};
}

const char* kernel_build_name(KernelBuild build) {
    switch (build) {
        case KernelBuild::avx2:
            return "avx2";
        case KernelBuild::avx512:
            return "avx512";
        default:
            return "baseline";
    }
}

KernelConstants::KernelConstants(const PairSpec& spec) {
    // Decision distances: the window, the overlap threshold, the unset bound.
    const auto add = [this](double t) {
        for (int i = 0; i < n_thresholds; ++i) {
            if (thresholds[i] == t) return;
        }
        thresholds[n_thresholds] = t;
        const double lo = std::max(t - kWatchBand, 0.0);
        band_lo[n_thresholds] = lo * lo;
        band_hi[n_thresholds] = (t + kWatchBand) * (t + kWatchBand);
        ++n_thresholds;
    };
    add(spec.lower);
    add(spec.upper);
    if (spec.overlap > 0.0) add(spec.overlap), add(kUnsetDistance);
    for (int i = n_thresholds; i < 4; ++i) band_lo[i] = band_hi[i] = -1.0;  // empty bands
    const double below_upper = std::max(spec.upper - kWatchBand, 0.0);
    upper_band_lo = below_upper * below_upper;
    upper_band_hi = (spec.upper + kWatchBand) * (spec.upper + kWatchBand);
    lower2 = spec.lower * spec.lower;
    upper2 = spec.upper * spec.upper;
    overlap2 = spec.overlap * spec.overlap;
    unset2 = kUnsetDistance * kUnsetDistance;
    sigma2 = spec.sigma * spec.sigma;
    four_eps = spec.epsilon * 4;
    coulomb = coulomb_of(spec.dh);

    // Culling: beyond every decision distance, or between the largest one
    // below the cut-off and the cut-off, each with its band and a margin
    // far above the rounding of the sphere test.
    const double margin = 1e-6;
    const double below =
        spec.overlap > 0.0 ? std::max({spec.lower, spec.overlap, kUnsetDistance}) : spec.lower;
    skip_beyond = *std::max_element(thresholds.begin(), thresholds.begin() + n_thresholds) +
                  kWatchBand + margin;
    inner = below + kWatchBand + margin;
    outer = spec.upper - kWatchBand - margin;
    kernel = select_kernel(spec.kind, spec.build, spec.row_tree != nullptr, n_thresholds);
}

ExactPair exact_pair(const PairSpec& spec, const KernelConstants& k, int i, int j) {
    const BodySet& r = *spec.rows;
    const BodySet& c = *spec.cols;
    const double px = r.x[i], py = r.y[i], pz = r.z[i];

    // The distance as the reference routine forms it.
    double d = std::sqrt(squared(px - c.x[j], py - c.y[j], pz - c.z[j]));
    bool first = true;
    if (geometry_of(spec.kind) != Geometry::point) {
        const double d1 = d;
        const double d2 = std::sqrt(squared(px - c.x2[j], py - c.y2[j], pz - c.z2[j]));
        first = d1 < d2;
        d = geometry_of(spec.kind) == Geometry::nearer_half_sum ? (d1 + d2 - std::fabs(d1 - d2)) / 2
                                                                : (first ? d1 : d2);
    }

    // The pair energy inside the window, by the kernels' formulas (without
    // the library's exponential and powers) at the reference's distance.
    ExactPair p;
    if (spec.lower < d && d < spec.upper) {
        if (potential_of(spec.kind) == Potential::lennard_jones) {
            p.e = lj_energy(k, d);
        } else {
            const double q = first || c.q2.empty() ? c.q[j] : c.q2[j];
            p.e = dh_energy(spec.dh.kappa, k.coulomb * r.q[i], q, d);
        }
    }
    p.overlap = spec.overlap > 0.0 && kUnsetDistance < d && d < spec.overlap &&
                !(spec.neighbours_exempt && j == i + 1);
    for (int t = 0; t < k.n_thresholds; ++t)
        p.near = p.near || std::fabs(d - k.thresholds[t]) < kWatchBand;
    return p;
}

}  // namespace mc::fast
