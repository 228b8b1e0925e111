// The row kernels of mc/engine/pair_kernels.hpp as templates, for the three
// translation units that compile them: mc/engine/pair_kernels.cpp (the x86-64
// baseline, each vector as two SSE2 registers), mc/engine/pair_kernels_avx2.cpp
// (AVX2, one register) and mc/engine/pair_kernels_avx512.cpp (AVX-512: one
// register, and a step of two vectors as one register of eight lanes). All
// run four lanes a vector with the same operations in the same order.
// Everything here has internal linkage, so each unit keeps its own build.
// Include mc/base/simd.hpp before this header.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "mc/engine/pair_kernels.hpp"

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

// Each statement of a kernel step runs over the U vectors of the step, so
// that their long dependency chains (square root, exponential, division)
// overlap.
#define MC_EACH(u) _Pragma("GCC unroll 2") for (int u = 0; u < U; ++u)

constexpr int W = kKernelLanes;
using Pack = simd::Lanes<W>::Pack;
using Mask = simd::Lanes<W>::Mask;
// Registers of 2W lanes: a step of two vectors in one (the AVX-512 build).
using Wide = simd::Lanes<2 * W>::Pack;
using WideMask = simd::Lanes<2 * W>::Mask;
#if defined(MC_SIMD_AVX512)
constexpr bool kWideSteps = true;
#else
constexpr bool kWideSteps = false;
#endif

// One row against its columns: the constants in registers, the sums and the
// overlap lanes gathered over the row, and one vector of each kind waiting
// for a second one to share a step. TreeCulled (classes culled by trees,
// whose commit gives emptied blocks back): vectors decided lane by lane
// whose energies stay as they were are not written or logged, and the
// blocks of vectors that became zeros are listed.
template <Geometry G, Potential P, int NT, bool TreeCulled>
struct RowScanner {
    MC_SIMD_INLINE RowScanner(const PairSpec& s, const KernelConstants& kc, const RowTask& t,
                              RowWork& w)
        : spec(s), k(kc), task(t), work(w) {
        const BodySet& r = *spec.rows;
        const BodySet& c = *spec.cols;
        cx = c.x.data(), cy = c.y.data(), cz = c.z.data();
        cx2 = c.x2.data(), cy2 = c.y2.data(), cz2 = c.z2.data();
        cq = c.q.data();
        gx = c.gx.data(), gy = c.gy.data(), gz = c.gz.data(), gr = c.gr.data();
        px = simd::splat<W>(r.x[t.i]), py = simd::splat<W>(r.y[t.i]);
        pz = simd::splat<W>(r.z[t.i]);
        for (int n = 0; n < NT; ++n) {
            lo[n] = simd::splat<W>(k.band_lo[n]);
            hi[n] = simd::splat<W>(k.band_hi[n]);
        }
        upper_lo = simd::splat<W>(k.upper_band_lo);
        upper_hi = simd::splat<W>(k.upper_band_hi);
        coulomb_q = simd::splat<W>(k.coulomb * r.q[t.i]);
        if constexpr (kWideSteps) {
            wide_row = {simd::splat<2 * W>(r.x[t.i]), simd::splat<2 * W>(r.y[t.i]),
                        simd::splat<2 * W>(r.z[t.i]), simd::splat<2 * W>(k.coulomb * r.q[t.i])};
        }
        pool = work.pool;
        row_slot = block_entry(t.i, 0, work.row_blocks, TreeCulled);
        row_blocks = work.blocks + row_slot;
        owner = work.owner;
        free_blocks = work.free_blocks;
        free_count = work.free_count;
        next_block = work.next_block;
        undo = work.undo;
        used = work.undo_used;
        emptied = work.emptied;
        emptied_used = work.emptied_used;
        exempt = spec.neighbours_exempt ? t.i + 1 : -1;
        // Whole vectors: inside j0 .. j1, clear of the excluded columns.
        whole_first = (t.j0 + W - 1) / W;
        whole_end = t.j1 / W;
        cut_first = t.x0 < t.x1 ? t.x0 / W : 0;
        cut_end = t.x0 < t.x1 ? (t.x1 + W - 1) / W : 0;
        acc_old = acc_new = simd::splat<W>(0.0);
        overlap = Mask{} & 0;
    }

    // The culling test of vectors q .. q + 3 against the row body: bit l of
    // `skip` (beyond the cut-off), of `beyond` (beyond every decision
    // distance below the cut-off, with its band) and of `inside` (beyond
    // those and inside the window, off its band).
    MC_SIMD_INLINE void classify(int q, int& skip, int& beyond, int& inside) const {
        const Pack zero = simd::splat<W>(0.0);
        const Pack dx = px - simd::load<W>(gx + q);
        const Pack dy = py - simd::load<W>(gy + q);
        const Pack dz = pz - simd::load<W>(gz + q);
        const Pack d2 = dx * dx + dy * dy + dz * dz;
        const Pack r = simd::load<W>(gr + q);
        const Pack far = k.skip_beyond + r;
        const Pack near_edge = k.inner + r;
        Pack far_edge = k.outer - r;
        far_edge = simd::select(far_edge < zero, zero, far_edge);
        const Mask past_inner = d2 > near_edge * near_edge;
        skip = simd::lane_bits(d2 > far * far);
        beyond = simd::lane_bits(past_inner);
        inside = simd::lane_bits(past_inner & (d2 < far_edge * far_edge));
    }

    // The cached energies of the next row's block q / kBlockVectors, most
    // likely visited next (the rows of a row group share their blocks; the
    // entry is in the cache line of this row's).
    MC_SIMD_INLINE void prefetch_next_row(int q) const {
        if (task.i % kTileRows == kTileRows - 1) return;
        const std::int32_t block =
            row_blocks[static_cast<unsigned>(q) / kBlockVectors * kStride + 1];
        if (block == 0) return;
        const double* e = pool + kBlockEntries * block;
        __builtin_prefetch(e);
        __builtin_prefetch(e + kBlockEntries / 2);
        __builtin_prefetch(e + kBlockEntries - 1);
    }

    // The cached energies of vector p (zeros for a block without storage).
    MC_SIMD_INLINE const double* cached(int p) const {
        const unsigned v = static_cast<unsigned>(p);
        return pool + kBlockEntries * row_blocks[v / kBlockVectors * kStride] +
               W * (v % kBlockVectors);
    }

    // Some cached energy of block q / kBlockVectors (vectors q .. q + 3) is
    // not zero; a block whose energies are all zero gives its storage back.
    MC_SIMD_INLINE bool holds_energy(int q) {
        std::int32_t& block = row_blocks[static_cast<unsigned>(q) / kBlockVectors * kStride];
        if (block == 0) return false;
        const double* e = pool + kBlockEntries * block;
        Mask m = simd::load<W>(e) != 0.0;
        m |= simd::load<W>(e + W) != 0.0;
        m |= simd::load<W>(e + 2 * W) != 0.0;
        m |= simd::load<W>(e + 3 * W) != 0.0;
        if (simd::any(m)) return true;
        free_blocks[free_count++] = block;
        block = 0;
        return false;
    }

    MC_SIMD_INLINE bool whole(int p) const {
        return p >= whole_first && p < whole_end && (p < cut_first || p >= cut_end);
    }

    // Lanes of vector p (columns W p ..) that belong to the task.
    MC_SIMD_INLINE Mask valid_lanes(int p) const {
        const Mask index = simd::lane_index<W>() + static_cast<std::int64_t>(W * p);
        const Mask inside = (index >= static_cast<std::int64_t>(task.j0)) &
                            (index < static_cast<std::int64_t>(task.j1));
        const Mask excluded = (index >= static_cast<std::int64_t>(task.x0)) &
                              (index < static_cast<std::int64_t>(task.x1));
        return inside & ~excluded;
    }

    // The vector's new energies replace its cached ones; the old are logged.
    // A block without storage gets some when an energy is not zero. With
    // Skip, a vector whose energies stay as they were is neither written
    // nor logged (for vectors that may lie beyond the cut-off: zeros stay).
    template <bool Skip = false>
    MC_SIMD_INLINE void write(int p, Pack old, Pack e) {
        const unsigned v = static_cast<unsigned>(p);
        std::int32_t& block = row_blocks[v / kBlockVectors * kStride];
        if (block == 0) {
            if (!simd::any(e != 0.0)) return;
            block = free_count > 0 ? free_blocks[--free_count] : next_block++;
            owner[block] = row_slot + v / kBlockVectors * kStride;
        } else if (Skip && !simd::any(e != old)) {
            return;
        }
        UndoEntry& u = undo[used++];
        simd::store(u.old, old);
        u.at = kBlockEntries * static_cast<std::int64_t>(block) + W * (v % kBlockVectors);
        simd::store(pool + u.at, e);
        if (TreeCulled && !simd::any(e != 0.0)) emptied[emptied_used++] = block;
    }

    // A vector beyond the cut-off: its task lanes become 0 where they are not.
    MC_SIMD_INLINE void clear(int p) {
        const Pack old = simd::load<W>(cached(p));
        if (!simd::any(old != 0.0)) return;
        const Mask valid = valid_lanes(p);
        acc_old += simd::select(valid, old, simd::splat<W>(0.0));
        write(p, old, simd::select(valid, simd::splat<W>(0.0), old));
    }

    // Vector p into a step of two of its kind; a part of a vector at once.
    MC_SIMD_INLINE void evaluate(int p, bool is_beyond, bool is_inside) {
        if (!whole(p)) {
            mixed_step<1, false, false>(&p);
        } else if (is_inside) {
            if (pair_up(waiting_inside, p)) inside_step<2>(two);
        } else if (is_beyond) {
            if (pair_up(waiting_outer, p)) mixed_step<2, true, true>(two);
        } else {
            if (pair_up(waiting_mixed, p)) mixed_step<2, true, false>(two);
        }
    }

    // Vector p waits for a second one of its kind, or the two make a step.
    MC_SIMD_INLINE bool pair_up(int& waiting, int p) {
        if (waiting < 0) {
            waiting = p;
            return false;
        }
        two[0] = waiting, two[1] = p;
        waiting = -1;
        return true;
    }

    // Block q / W (vectors q .. q + 3) of the row's vectors first .. end - 1.
    MC_SIMD_INLINE void visit(int q, int first, int end) {
        constexpr int all = (1 << W) - 1;
        int skip, beyond, inside;
        classify(q, skip, beyond, inside);
        int live = q + W <= end ? all : (1 << (end - q)) - 1;
        if (q < first) live &= ~((1 << (first - q)) - 1);
        tested += (0x4332322132212110LL >> (4 * live)) & 0xF;  // set bits
        skipped += (0x4332322132212110LL >> (4 * (skip & live))) & 0xF;
        if ((skip & live) == live && !holds_energy(q)) return;
        for (int l = 0; l < W; ++l) {
            const int p = q + l;
            if (!((live >> l) & 1)) continue;
            if (skip & (1 << l)) {
                clear(p);
            } else {
                evaluate(p, (beyond >> l) & 1, (inside >> l) & 1);
            }
        }
    }

    MC_SIMD_INLINE void finish() {
        if (waiting_inside >= 0) inside_step<1>(&waiting_inside);
        if (waiting_outer >= 0) mixed_step<1, true, true>(&waiting_outer);
        if (waiting_mixed >= 0) mixed_step<1, true, false>(&waiting_mixed);
        work.undo_used = used;
        work.emptied_used = emptied_used;
        work.free_count = free_count;
        work.next_block = next_block;
        work.old_sum += simd::sum(acc_old);
        work.new_sum += simd::sum(acc_new);
        work.overlap = work.overlap || simd::any(overlap);
    }

    // The lanes of a step of U vectors: with registers of 2W lanes (the
    // AVX-512 build) a step of two vectors is one register, its parts; else
    // each vector is a part. Every lane runs the same operations in the same
    // order either way.
    template <int U>
    static constexpr bool kJoined = kWideSteps && U == 2;
    template <int U>
    using Part = std::conditional_t<kJoined<U>, Wide, Pack>;
    template <int U>
    using PartMask = std::conditional_t<kJoined<U>, WideMask, Mask>;
    template <int U>
    static constexpr int kParts = kJoined<U> ? 1 : U;

#define MC_EACH_PART(u) _Pragma("GCC unroll 2") for (int u = 0; u < kParts<U>; ++u)

    // The step's parts of U vectors v[0 .. U - 1], and back.
    template <int U, class V, class T>
    MC_SIMD_INLINE static void join(const V (&v)[U], T (&out)[kParts<U>]) {
        if constexpr (kJoined<U>) {
            out[0] = __builtin_shufflevector(v[0], v[1], 0, 1, 2, 3, 4, 5, 6, 7);
        } else {
            MC_EACH(u) out[u] = v[u];
        }
    }
    template <int U, class T, class V>
    MC_SIMD_INLINE static void split(const T (&parts)[kParts<U>], V (&out)[U]) {
        if constexpr (kJoined<U>) {
            out[0] = __builtin_shufflevector(parts[0], parts[0], 0, 1, 2, 3);
            out[1] = __builtin_shufflevector(parts[0], parts[0], 4, 5, 6, 7);
        } else {
            MC_EACH(u) out[u] = parts[u];
        }
    }
    // Part u of column array a at vectors p[0 .. U - 1].
    template <int U>
    MC_SIMD_INLINE static Part<U> part_of(const double* a, const int* p, int u) {
        if constexpr (kJoined<U>) {
            return __builtin_shufflevector(simd::load<W>(a + W * p[0]), simd::load<W>(a + W * p[1]),
                                           0, 1, 2, 3, 4, 5, 6, 7);
        } else {
            return simd::load<W>(a + W * p[u]);
        }
    }
    // The row body's coordinates and Coulomb factor in the lanes of a part.
    template <class V>
    MC_SIMD_INLINE V row_lanes(const Pack& narrow, const Wide& wide) const {
        if constexpr (sizeof(V) == sizeof(Pack)) {
            return narrow;
        } else {
            return wide;
        }
    }

    // Squared distances of vectors p[0 .. U - 1] (the smaller of two for
    // phosphate beads).
    template <int U>
    MC_SIMD_INLINE void squared_distances(const int* p, Part<U> (&x)[kParts<U>]) const {
        using V = Part<U>;
        const V rx = row_lanes<V>(px, wide_row.x), ry = row_lanes<V>(py, wide_row.y);
        const V rz = row_lanes<V>(pz, wide_row.z);
        MC_EACH_PART(u) {
            const V dx = rx - part_of<U>(cx, p, u);
            const V dy = ry - part_of<U>(cy, p, u);
            const V dz = rz - part_of<U>(cz, p, u);
            x[u] = dx * dx + dy * dy + dz * dz;
        }
        if constexpr (G != Geometry::point) {
            MC_EACH_PART(u) {
                const V ex = rx - part_of<U>(cx2, p, u);
                const V ey = ry - part_of<U>(cy2, p, u);
                const V ez = rz - part_of<U>(cz2, p, u);
                const V x2 = ex * ex + ey * ey + ez * ez;
                x[u] = simd::select(x[u] < x2, x[u], x2);
            }
        }
    }

    // Pair energies at squared distances x (any value outside the window).
    // The two phosphates of a bead carry the same charge.
    template <int U>
    MC_SIMD_INLINE void energies(const int* p, const Part<U> (&x)[kParts<U>],
                                 Part<U> (&e)[kParts<U>]) const {
        using V = Part<U>;
        if constexpr (P == Potential::lennard_jones) {
            MC_EACH_PART(u) {
                const V s2 = k.sigma2 / x[u];
                const V s6 = s2 * s2 * s2;
                e[u] = k.four_eps * (s6 * s6 - s6);
            }
        } else {
            // 1 / d is formed beside the exponential, off its long chain.
            constexpr int lanes = sizeof(V) / sizeof(double);
            const V cq_row = row_lanes<V>(coulomb_q, wide_row.coulomb_q);
            V d[kParts<U>], inverse[kParts<U>];
            MC_EACH_PART(u) d[u] = simd::sqrt(x[u]);
            MC_EACH_PART(u) inverse[u] = 1.0 / d[u];
            MC_EACH_PART(u) e[u] = simd::exp_neg<lanes>(-spec.dh.kappa * d[u]);
            MC_EACH_PART(u) e[u] = cq_row * part_of<U>(cq, p, u) * e[u] * inverse[u];
        }
    }

    // Whole vectors inside the window, off every band: no test.
    template <int U>
    MC_SIMD_INLINE void inside_step(const int* p) {
        Part<U> x[kParts<U>];
        Part<U> e_parts[kParts<U>];
        squared_distances<U>(p, x);
        energies<U>(p, x, e_parts);
        Pack e[U];
        split<U>(e_parts, e);
        MC_EACH(u) {
            const Pack old = simd::load<W>(cached(p[u]));
            acc_old += old;
            acc_new += e[u];
            write(p[u], old, e[u]);
        }
    }

    // Vectors decided lane by lane (a pair in a watch band exactly); of the
    // task's lanes alone unless Whole; at the cut-off alone when Outer
    // (vectors beyond every lower decision distance). The band tests: that
    // of the cut-off, and unless Outer those of the lower decision distances.
    template <int U, bool Whole, bool Outer>
    MC_SIMD_INLINE void mixed_step(const int* p) {
        if constexpr (kJoined<U>) {
            joined_mixed_step<U, Whole, Outer>(p);
        } else {
            Mask valid[U];
            MC_EACH(u) valid[u] = Whole ? simd::all_lanes<W>() : valid_lanes(p[u]);
            Pack x[U];
            squared_distances<U>(p, x);
            Mask band = Mask{} & 0;
            MC_EACH(u) {
                Mask m = (x[u] > upper_lo) & (x[u] < upper_hi);
                if (!Outer) {
                    for (int n = 0; n < NT; ++n) m |= (x[u] > lo[n]) & (x[u] < hi[n]);
                }
                band |= Whole ? m : m & valid[u];
            }
            Pack e[U];
            if (simd::any(band)) [[unlikely]] {
                MC_EACH(u) e[u] = exact_lanes(p[u], valid[u]);
            } else {
                inside_window<U, Whole, Outer>(p, x, valid, e);
                if (!Outer) check_overlap<U, Whole>(p, x, valid);
            }
            MC_EACH(u) {
                const Pack old = simd::load<W>(cached(p[u]));
                acc_new += e[u];
                if (Whole) {
                    acc_old += old;
                    write<TreeCulled>(p[u], old, e[u]);
                } else {
                    acc_old += simd::select(valid[u], old, simd::splat<W>(0.0));
                    write<TreeCulled>(p[u], old, simd::select(valid[u], e[u], old));
                }
            }
        }
    }

    // mixed_step() of two vectors in one register.
    template <int U, bool Whole, bool Outer>
    MC_SIMD_INLINE void joined_mixed_step(const int* p) {
        static_assert(kJoined<U>);
        Mask valid[U];
        MC_EACH(u) valid[u] = Whole ? simd::all_lanes<W>() : valid_lanes(p[u]);
        WideMask valid_parts[1];
        join<U>(valid, valid_parts);
        Wide x[1];
        squared_distances<U>(p, x);
        WideMask band = (x[0] > k.upper_band_lo) & (x[0] < k.upper_band_hi);
        if (!Outer) {
            for (int n = 0; n < NT; ++n) band |= (x[0] > k.band_lo[n]) & (x[0] < k.band_hi[n]);
        }
        if (!Whole) band &= valid_parts[0];
        Pack e[U];
        if (simd::any(band)) [[unlikely]] {
            MC_EACH(u) e[u] = exact_lanes(p[u], valid[u]);
        } else {
            Wide e_parts[1];
            inside_window<U, Whole, Outer>(p, x, valid_parts, e_parts);
            split<U>(e_parts, e);
            if (!Outer) {
                Pack x_vectors[U];
                split<U>(x, x_vectors);
                check_overlap<U, Whole>(p, x_vectors, valid);
            }
        }
        MC_EACH(u) {
            const Pack old = simd::load<W>(cached(p[u]));
            acc_new += e[u];
            if (Whole) {
                acc_old += old;
                write<TreeCulled>(p[u], old, e[u]);
            } else {
                acc_old += simd::select(valid[u], old, simd::splat<W>(0.0));
                write<TreeCulled>(p[u], old, simd::select(valid[u], e[u], old));
            }
        }
    }

    // Energies of the valid lanes inside the window, 0 elsewhere.
    template <int U, bool Whole, bool Outer>
    MC_SIMD_INLINE void inside_window(const int* p, const Part<U> (&x)[kParts<U>],
                                      const PartMask<U> (&valid)[kParts<U>],
                                      Part<U> (&e)[kParts<U>]) const {
        using V = Part<U>;
        using M = PartMask<U>;
        M in[kParts<U>];
        M any_in = M{} & 0;
        MC_EACH_PART(u) {
            in[u] = Outer ? x[u] < k.upper2 : (x[u] > k.lower2) & (x[u] < k.upper2);
            if (!Whole) in[u] &= valid[u];
            any_in |= in[u];
        }
        const V zero = V{} * 0.0;
        if (!simd::any(any_in)) {
            MC_EACH_PART(u) e[u] = zero;
            return;
        }
        energies<U>(p, x, e);
        MC_EACH_PART(u) e[u] = simd::select(in[u], e[u], zero);
    }

#undef MC_EACH_PART

    // Overlap: strict, unset entries ignored, neighbours exempt.
    template <int U, bool Whole>
    MC_SIMD_INLINE void check_overlap(const int* p, const Pack (&x)[U], const Mask (&valid)[U]) {
        if (!(spec.overlap > 0.0)) return;
        MC_EACH(u) {
            Mask ov = (x[u] > k.unset2) & (x[u] < k.overlap2);
            if (!Whole) ov &= valid[u];
            const int lane = exempt - W * p[u];
            if (lane >= 0 && lane < W) ov[lane] = 0;
            overlap |= ov;
        }
    }

    // The valid lanes of vector p decided with their exact distances.
    MC_SIMD_INLINE Pack exact_lanes(int p, Mask valid) {
        double e[W] = {0.0, 0.0, 0.0, 0.0};
        for (int l = 0; l < W; ++l) {
            if (!valid[l]) continue;
            const int c = W * p + l;
            const ExactPair pair = exact_pair(spec, k, task.i, c);
            e[l] = pair.e;
            work.overlap = work.overlap || pair.overlap;
            if (pair.near) work.near->push_back({task.i, c});
        }
        return simd::load<W>(e);
    }

    const PairSpec& spec;
    const KernelConstants& k;
    const RowTask& task;
    RowWork& work;
    const double *cx, *cy, *cz, *cx2, *cy2, *cz2, *cq;
    const double *gx, *gy, *gz, *gr;
    // The row's coordinates and Coulomb factor in 2W lanes (set and read
    // only where kWideSteps).
    struct WideRow {
        Wide x, y, z, coulomb_q;
    } wide_row;
    Pack px, py, pz;
    Pack lo[NT], hi[NT];
    Pack upper_lo, upper_hi;
    Pack coulomb_q;
    double* pool;
    std::int32_t* row_blocks;
    std::int64_t row_slot;
    std::int64_t* owner;
    std::int32_t* free_blocks;
    std::int64_t free_count;
    std::int32_t next_block;
    UndoEntry* undo;
    std::int64_t used;
    std::int32_t* emptied;
    std::int64_t emptied_used;
    static constexpr unsigned kStride = block_stride(TreeCulled);
    int exempt;
    int whole_first, whole_end, cut_first, cut_end;
    int waiting_inside = -1, waiting_outer = -1, waiting_mixed = -1;
    int two[2] = {0, 0};
    Pack acc_old, acc_new;
    Mask overlap;
    long long tested = 0, skipped = 0;  // column groups
};

static_assert(kBlockVectors == W, "a culling block of four vectors is one cache block");

template <Geometry G, Potential P, int NT, bool TreeCulled>
void scan_row_lanes(const PairSpec& spec, const KernelConstants& k, const RowTask& task,
                    RowWork& work) {
    RowScanner<G, P, NT, TreeCulled> row(spec, k, task, work);
    const int first = task.j0 / W;
    const int end = (task.j1 - 1) / W + 1;

    // Blocks of four vectors (blocks of the cache), each culled as a whole
    // when all lie beyond the cut-off and hold no energy, else one by one.
    if (task.blocks == nullptr) {
        for (int q = first / W * W; q < end; q += W) row.visit(q, first, end);
    } else {
        // Only the listed blocks: the others lie beyond the cut-off and hold no energy.
        for (int n = 0; n < task.n_blocks; ++n) {
            const int q = W * task.blocks[n];
            if constexpr (TreeCulled) row.prefetch_next_row(q);
            if (q + W > first && q < end) row.visit(q, first, end);
        }
    }
    row.finish();
    work.groups += row.tested;
    work.groups_skipped += row.skipped;
}

// The kernel of a class: Lennard-Jones classes decide at 0.1, the cut-off
// and the overlap threshold, Debye-Hueckel classes at 0.1 and the cut-off.
template <bool TreeCulled>
RowKernel kernel_of(PairKind kind) {
    switch (kind) {
        case PairKind::bead_lj:
        case PairKind::nucl_bead_lj:
        case PairKind::nucl_lj:
            return scan_row_lanes<Geometry::point, Potential::lennard_jones, 3, TreeCulled>;
        case PairKind::nucl_dh:
            return scan_row_lanes<Geometry::point, Potential::debye_hueckel, 2, TreeCulled>;
        case PairKind::phosphate_dh:
            return scan_row_lanes<Geometry::nearer_half_sum, Potential::debye_hueckel, 2, TreeCulled>;
        case PairKind::nucl_phosphate_dh:
            return scan_row_lanes<Geometry::nearer_min, Potential::debye_hueckel, 2, TreeCulled>;
    }
    return nullptr;
}

RowKernel kernel_of(PairKind kind, bool trees) {
    return trees ? kernel_of<true>(kind) : kernel_of<false>(kind);
}

}  // namespace
}  // namespace mc::fast
