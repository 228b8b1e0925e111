// The row kernels of mc/pair_kernels.hpp as templates, for the two
// translation units that compile them: mc/pair_kernels.cpp (two lanes, the
// x86-64 baseline) and mc/pair_kernels_avx2.cpp (four lanes, AVX2).
// Everything here has internal linkage, so each unit keeps its own build.
// Include mc/fast_simd.hpp before this header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mc/pair_kernels.hpp"

namespace mc::fast {
namespace {

// How a column body gives its distance: one point, or the nearer of its two
// phosphates (the half-sum form of the phosphate pairs, the plain minimum of
// the nucleosome-phosphate pairs; both are the smaller root).
enum class Geometry { point, nearer_half_sum, nearer_min };
enum class Potential { lennard_jones, debye_hueckel };

constexpr Geometry geometry_of(PairKind kind) {
    switch (kind) {
        case PairKind::phosphate_dh:
            return Geometry::nearer_half_sum;
        case PairKind::nucl_phosphate_dh:
            return Geometry::nearer_min;
        default:
            return Geometry::point;
    }
}

constexpr Potential potential_of(PairKind kind) {
    return kind == PairKind::bead_lj || kind == PairKind::nucl_bead_lj || kind == PairKind::nucl_lj
               ? Potential::lennard_jones
               : Potential::debye_hueckel;
}

// Each statement of a kernel step runs over the U packs of the step, so that
// their long dependency chains (square root, exponential, division) overlap.
#define MC_EACH(u) _Pragma("GCC unroll 4") for (int u = 0; u < U; ++u)

#ifndef MC_KERNEL_INTERLEAVE
#define MC_KERNEL_INTERLEAVE 2
#endif
inline constexpr int kInterleave = MC_KERNEL_INTERLEAVE;

// One row against runs of columns, U x W at a time: the constants in
// registers, the overlap lanes gathered over the row.
template <Geometry G, Potential P, int NT, int W>
struct RowScanner {
    static constexpr int U = kInterleave;  // packs per step
    static constexpr int kStep = U * W;
    using Pack = typename simd::Lanes<W>::Pack;
    using Mask = typename simd::Lanes<W>::Mask;

    MC_SIMD_INLINE RowScanner(const PairSpec& s, const KernelConstants& kc, int row, double* o,
                              int origin, RowFlags& f, std::vector<PairRef>& n)
        : spec(s), k(kc), i(row), out(o), out_origin(origin), flags(f), near(n) {
        const BodySet& r = *spec.rows;
        const BodySet& c = *spec.cols;
        cx = c.x.data(), cy = c.y.data(), cz = c.z.data();
        cx2 = c.x2.data(), cy2 = c.y2.data(), cz2 = c.z2.data();
        cq = c.q.data(), cq2 = c.q2.data();
        px = simd::splat<W>(r.x[i]), py = simd::splat<W>(r.y[i]), pz = simd::splat<W>(r.z[i]);
        for (int t = 0; t < NT; ++t) {
            lo[t] = simd::splat<W>(k.band_lo[t]);
            hi[t] = simd::splat<W>(k.band_hi[t]);
        }
        lower2 = k.lower2, upper2 = k.upper2, overlap2 = k.overlap2, unset2 = k.unset2;
        sigma2 = k.sigma2, four_eps = k.four_eps, kappa = spec.dh.kappa;
        coulomb_q = k.coulomb * r.q[i];
        test_overlap = spec.overlap > 0.0;
        exempt = spec.neighbours_exempt ? i + 1 : -1;
        overlap = Mask{} & 0;
    }

    // Columns j .. j + kStep - 1, of which those in a .. b - 1 count (all of
    // them when Full).
    template <bool Full>
    MC_SIMD_INLINE void step(int j, int a, int b, Pack& acc, double& exact_sum) {
        Mask valid[U];
        MC_EACH(u) {
            if (Full) {
                valid[u] = simd::all_lanes<W>();
            } else {
                const Mask index = simd::lane_index<W>() + static_cast<std::int64_t>(j + u * W);
                valid[u] = (index >= static_cast<std::int64_t>(a)) &
                           (index < static_cast<std::int64_t>(b));
            }
        }
        Pack x[U];
        Mask first[U];
        squared_distances(j, x, first);

        // A pair in a watch band is decided with its exact distance.
        Mask band = Mask{} & 0;
        MC_EACH(u) {
            Mask m = (x[u] > lo[0]) & (x[u] < hi[0]);
            for (int t = 1; t < NT; ++t) m |= (x[u] > lo[t]) & (x[u] < hi[t]);
            band |= m & valid[u];
        }
        if (simd::any(band)) [[unlikely]] {
            for (int c = std::max(j, a); c < std::min(j + kStep, b); ++c) exact(c, exact_sum);
            return;
        }

        // The pair energies inside the window (none when every pair of the
        // step lies outside it).
        Mask in[U];
        Mask any_in = Mask{} & 0;
        MC_EACH(u) {
            in[u] = (x[u] > lower2) & (x[u] < upper2) & valid[u];
            any_in |= in[u];
        }
        Pack e[U];
        if (simd::any(any_in)) {
            energies(j, x, first, e);
        } else {
            MC_EACH(u) e[u] = simd::splat<W>(0.0);
        }
        MC_EACH(u) {
            e[u] = simd::select(in[u], e[u], simd::splat<W>(0.0));
            double* to = out + (j + u * W - out_origin);
            if (Full) {
                simd::store(to, e[u]);
            } else {
                for (int l = 0; l < W; ++l) {
                    if (valid[u][l]) to[l] = e[u][l];
                }
            }
            acc += e[u];
        }
        check_overlap(j, x, valid);
    }

    // Squared distances of columns j .. j + kStep - 1 (the smaller of two for
    // phosphate beads, `first` where the first phosphate is the nearer).
    MC_SIMD_INLINE void squared_distances(int j, Pack (&x)[U], Mask (&first)[U]) {
        MC_EACH(u) {
            const int c = j + u * W;
            const Pack dx = px - simd::load<W>(cx + c);
            const Pack dy = py - simd::load<W>(cy + c);
            const Pack dz = pz - simd::load<W>(cz + c);
            x[u] = dx * dx + dy * dy + dz * dz;
            first[u] = simd::all_lanes<W>();
        }
        if constexpr (G != Geometry::point) {
            MC_EACH(u) {
                const int c = j + u * W;
                const Pack ex = px - simd::load<W>(cx2 + c);
                const Pack ey = py - simd::load<W>(cy2 + c);
                const Pack ez = pz - simd::load<W>(cz2 + c);
                const Pack x2 = ex * ex + ey * ey + ez * ez;
                first[u] = x[u] < x2;
                x[u] = simd::select(first[u], x[u], x2);
            }
        }
    }

    // Pair energies of columns j .. j + kStep - 1 (lanes outside the window
    // hold anything; the caller clears them).
    MC_SIMD_INLINE void energies(int j, const Pack (&x)[U], const Mask (&first)[U], Pack (&e)[U]) {
        if constexpr (P == Potential::lennard_jones) {
            MC_EACH(u) {
                const Pack s2 = sigma2 / x[u];
                const Pack s6 = s2 * s2 * s2;
                e[u] = four_eps * (s6 * s6 - s6);
            }
        } else {
            Pack d[U];
            Pack q[U];
            MC_EACH(u) d[u] = simd::sqrt(x[u]);
            MC_EACH(u) e[u] = -kappa * d[u];
            exp_neg_all(e);
            MC_EACH(u) {
                q[u] = simd::load<W>(cq + j + u * W);
                if constexpr (G != Geometry::point) {
                    q[u] = simd::select(first[u], q[u], simd::load<W>(cq2 + j + u * W));
                }
            }
            MC_EACH(u) e[u] = coulomb_q * q[u] * e[u] / d[u];
        }
        static_cast<void>(first);
    }

    // Overlap: strict, unset entries ignored, neighbours exempt.
    MC_SIMD_INLINE void check_overlap(int j, const Pack (&x)[U], const Mask (&valid)[U]) {
        if (!test_overlap) return;
        MC_EACH(u) {
            Mask ov = (x[u] > unset2) & (x[u] < overlap2) & valid[u];
            const int lane = exempt - (j + u * W);
            if (lane >= 0 && lane < W) ov[lane] = 0;
            overlap |= ov;
        }
    }

    // e = e^e for every pack.
    MC_SIMD_INLINE void exp_neg_all(Pack (&e)[U]) { MC_EACH(u) e[u] = simd::exp_neg<W>(e[u]); }

    // One pair decided with its exact distance.
    MC_SIMD_INLINE void exact(int c, double& exact_sum) {
        const ExactPair p = exact_pair(spec, k, i, c);
        out[c - out_origin] = p.e;
        exact_sum += p.e;
        flags.overlap = flags.overlap || p.overlap;
        if (p.near) {
            flags.near = true;
            near.push_back({i, c});
        }
    }

    const PairSpec& spec;
    const KernelConstants& k;
    const int i;
    double* const out;
    const int out_origin;
    RowFlags& flags;
    std::vector<PairRef>& near;
    const double *cx, *cy, *cz, *cx2, *cy2, *cz2, *cq, *cq2;
    Pack px, py, pz;
    Pack lo[NT], hi[NT];
    double lower2, upper2, overlap2, unset2, sigma2, four_eps, kappa, coulomb_q;
    bool test_overlap;
    int exempt;
    Mask overlap;
};

template <Geometry G, Potential P, int NT, int W>
MC_SIMD_INLINE void scan_row_body(const PairSpec& spec, const KernelConstants& k, int i, int j0,
                                  int j1, int cb_first, const std::uint8_t* skip, double* out,
                                  int out_origin, double* sums, RowFlags& flags,
                                  std::vector<PairRef>& near) {
    using Scanner = RowScanner<G, P, NT, W>;
    using Pack = typename Scanner::Pack;
    Scanner row(spec, k, i, out, out_origin, flags, near);
    const int block = spec.cols->block();
    for (int cb = j0 / block; cb * block < j1; ++cb) {
        const int kb = cb - cb_first;
        if (skip[kb]) continue;
        const int start = cb * block;
        const int a = std::max(j0, start);
        const int b = std::min(j1, start + block);
        Pack acc = simd::splat<W>(0.0);
        double exact_sum = 0.0;
        // Steps aligned on the block start; the partial ones masked.
        for (int j = start + (a - start) / Scanner::kStep * Scanner::kStep; j < b;
             j += Scanner::kStep) {
            if (j >= a && j + Scanner::kStep <= b) {
                row.template step<true>(j, a, b, acc, exact_sum);
            } else {
                row.template step<false>(j, a, b, acc, exact_sum);
            }
        }
        sums[kb] += simd::sum(acc) + exact_sum;
    }
    flags.overlap = flags.overlap || simd::any(row.overlap);
}

// A row kernel of W lanes.
template <Geometry G, Potential P, int NT, int W>
void scan_row_lanes(const PairSpec& spec, const KernelConstants& k, int i, int j0, int j1,
                    int cb_first, const std::uint8_t* skip, double* out, int out_origin,
                    double* sums, RowFlags& flags, std::vector<PairRef>& near) {
    scan_row_body<G, P, NT, W>(spec, k, i, j0, j1, cb_first, skip, out, out_origin, sums, flags,
                               near);
}

// The kernel of a class: Lennard-Jones classes decide at 0.1, the cut-off
// and the overlap threshold, Debye-Hueckel classes at 0.1 and the cut-off.
template <int W>
RowKernel kernel_of(PairKind kind) {
    switch (kind) {
        case PairKind::bead_lj:
        case PairKind::nucl_bead_lj:
        case PairKind::nucl_lj:
            return scan_row_lanes<Geometry::point, Potential::lennard_jones, 3, W>;
        case PairKind::nucl_dh:
            return scan_row_lanes<Geometry::point, Potential::debye_hueckel, 2, W>;
        case PairKind::phosphate_dh:
            return scan_row_lanes<Geometry::nearer_half_sum, Potential::debye_hueckel, 2, W>;
        case PairKind::nucl_phosphate_dh:
            return scan_row_lanes<Geometry::nearer_min, Potential::debye_hueckel, 2, W>;
    }
    return nullptr;
}

}  // namespace
}  // namespace mc::fast
