#include "mc/engine/body_tree.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mc::fast {

namespace {

// A sphere holding spheres s[0 .. n - 1] (1 <= n <= 4): the centre of their
// bounding box, the radius that reaches the far side of each. Only a bound
// (the node spheres decide which block pairs the kernels visit, never an
// energy or a decision), with slack for its rounding.
#if defined(__SSE2__)
inline Sphere enclosing(const Sphere* s, int n) {
    static_assert(sizeof(Sphere) == 4 * sizeof(double));
    // Lanes (x, y) and (z, r) of each sphere (the first again where there
    // are fewer than four); the box from x - r to x + r.
    __m128d xy[4], zr[4], rr[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const Sphere& c = s[i < n ? i : 0];
        xy[i] = _mm_loadu_pd(&c.x);
        zr[i] = _mm_loadu_pd(&c.z);
        rr[i] = _mm_unpackhi_pd(zr[i], zr[i]);
    }
    __m128d lo_xy = _mm_sub_pd(xy[0], rr[0]), hi_xy = _mm_add_pd(xy[0], rr[0]);
    __m128d lo_z = _mm_sub_sd(zr[0], rr[0]), hi_z = _mm_add_sd(zr[0], rr[0]);
#pragma GCC unroll 4
    for (int i = 1; i < 4; ++i) {
        lo_xy = _mm_min_pd(lo_xy, _mm_sub_pd(xy[i], rr[i]));
        hi_xy = _mm_max_pd(hi_xy, _mm_add_pd(xy[i], rr[i]));
        lo_z = _mm_min_sd(lo_z, _mm_sub_sd(zr[i], rr[i]));
        hi_z = _mm_max_sd(hi_z, _mm_add_sd(zr[i], rr[i]));
    }
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d c_xy = _mm_mul_pd(half, _mm_add_pd(lo_xy, hi_xy));
    const __m128d c_z = _mm_mul_sd(half, _mm_add_sd(lo_z, hi_z));
    // The far side of each sphere, two a vector.
    __m128d d2[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        const __m128d dxy = _mm_sub_pd(xy[i], c_xy);
        const __m128d dz = _mm_sub_sd(zr[i], c_z);
        const __m128d sq = _mm_mul_pd(dxy, dxy);
        d2[i] = _mm_add_sd(_mm_add_sd(sq, _mm_unpackhi_pd(sq, sq)), _mm_mul_sd(dz, dz));
    }
    const __m128d far01 = _mm_add_pd(_mm_sqrt_pd(_mm_unpacklo_pd(d2[0], d2[1])),
                                     _mm_unpacklo_pd(rr[0], rr[1]));
    const __m128d far23 = _mm_add_pd(_mm_sqrt_pd(_mm_unpacklo_pd(d2[2], d2[3])),
                                     _mm_unpacklo_pd(rr[2], rr[3]));
    const __m128d far2 = _mm_max_pd(far01, far23);
    const double far = std::max(0.0, std::max(_mm_cvtsd_f64(far2),
                                              _mm_cvtsd_f64(_mm_unpackhi_pd(far2, far2))));
    Sphere out;
    out.x = _mm_cvtsd_f64(c_xy);
    out.y = _mm_cvtsd_f64(_mm_unpackhi_pd(c_xy, c_xy));
    out.z = _mm_cvtsd_f64(c_z);
    out.r = far * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return out;
}
#else
inline Sphere enclosing(const Sphere* s, int n) {
    double lo[3] = {s[0].x - s[0].r, s[0].y - s[0].r, s[0].z - s[0].r};
    double hi[3] = {s[0].x + s[0].r, s[0].y + s[0].r, s[0].z + s[0].r};
    for (int i = 1; i < n; ++i) {
        lo[0] = std::min(lo[0], s[i].x - s[i].r), hi[0] = std::max(hi[0], s[i].x + s[i].r);
        lo[1] = std::min(lo[1], s[i].y - s[i].r), hi[1] = std::max(hi[1], s[i].y + s[i].r);
        lo[2] = std::min(lo[2], s[i].z - s[i].r), hi[2] = std::max(hi[2], s[i].z + s[i].r);
    }
    Sphere out{0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]), 0.0};
    double far = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = s[i].x - out.x;
        const double dy = s[i].y - out.y;
        const double dz = s[i].z - out.z;
        far = std::max(far, std::sqrt(dx * dx + dy * dy + dz * dz) + s[i].r);
    }
    out.r = far * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return out;
}
#endif

}  // namespace

#if defined(__x86_64__)
// The AVX2 build of enclosing() (body_tree_avx2.cpp): the same bits.
Sphere enclosing_avx2(const Sphere* s, int n);
#endif

void BodyTree::use_avx2(bool on) {
#if defined(__x86_64__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    avx2_ = on && has_avx2;
#else
    (void)on;
#endif
}

void BodyTree::build(const BodySet& set) {
    count_.clear();
    offset_.clear();
    std::int64_t total = 0;
    int n = std::max(set.groups(), 1);
    while (true) {
        count_.push_back(n);
        offset_.push_back(total);
        total += n;
        if (n == 1) break;
        n = (n + 3) / 4;
    }
    // Far away until fitted: an empty set culls everything.
    const Sphere far{BodySet::kFarAway, BodySet::kFarAway, BodySet::kFarAway, 0.0};
    trial_.assign(static_cast<std::size_t>(total), far);
    accepted_.assign(static_cast<std::size_t>(total), far);
    trial_from_ = 0;
    stale_from_ = kNone;
    refit(set, 0);
    accepted_ = trial_;
    trial_from_ = kNone;
}

void BodyTree::fit_node(int level, int n) {
    const int first = 4 * n;
    const int end = std::min(first + 4, count_[level - 1]);
    const Sphere* children = &trial_[at(level - 1, first)];
#if defined(__x86_64__)
    if (avx2_) {
        trial_[at(level, n)] = enclosing_avx2(children, end - first);
        return;
    }
#endif
    trial_[at(level, n)] = enclosing(children, end - first);
}

void BodyTree::refit(const BodySet& set, int first_body) {
    first_body = std::max(first_body, 0);
    // The trial nodes that accept() left behind and this refit does not
    // rewrite: those of the accepted state.
    if (stale_from_ < first_body) {
        for (int level = 0; level < levels(); ++level) {
            const std::size_t end = at(level, count_[level]);
            const std::size_t from =
                std::min(end, at(level, static_cast<int>(stale_from_ / span(level))));
            const std::size_t to =
                std::min(end, at(level, static_cast<int>(first_body / span(level))));
            if (from < to) {
                std::copy(accepted_.begin() + static_cast<std::ptrdiff_t>(from),
                          accepted_.begin() + static_cast<std::ptrdiff_t>(to),
                          trial_.begin() + static_cast<std::ptrdiff_t>(from));
            }
        }
    }
    stale_from_ = kNone;
    trial_from_ = std::min<std::int64_t>(trial_from_, first_body);
    for (int g = first_body / BodySet::kLanes; g < set.groups(); ++g) {
        trial_[static_cast<std::size_t>(g)] = set.sphere(g);
    }
    for (int level = 1; level < levels(); ++level) {
        for (int n = static_cast<int>(first_body / span(level)); n < count_[level]; ++n) {
            fit_node(level, n);
        }
    }
}

void BodyTree::accept() {
    // The trial's spheres become the accepted ones by exchanging the two;
    // the old accepted ones, now the trial's, differ from the state from
    // the first body refitted on, until the next refit brings them up to
    // date (copying only the nodes it does not rewrite).
    if (trial_from_ == kNone) return;
    trial_.swap(accepted_);
    stale_from_ = trial_from_;
    trial_from_ = kNone;
}

namespace {

// Spheres a and b lie within `reach` of each other (or may: the test
// rounds, and a sphere's radius has slack for that).
bool within(const Sphere& a, const Sphere& b, double reach) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    const double limit = a.r + b.r + reach;
    return dx * dx + dy * dy + dz * dz <= limit * limit;
}

#if defined(__SSE2__)
// Four spheres s[0 .. count - 1] (the last again where there are fewer),
// two a vector: lanes of spheres (0, 1) and (2, 3).
struct Lanes {
    __m128d x[2], y[2], z[2], r[2];
};
inline Lanes lanes_of(const Sphere* s, int count) {
    Lanes l;
    for (int h = 0; h < 2; ++h) {
        const Sphere& a = s[std::min(2 * h, count - 1)];
        const Sphere& b = s[std::min(2 * h + 1, count - 1)];
        l.x[h] = _mm_set_pd(b.x, a.x), l.y[h] = _mm_set_pd(b.y, a.y);
        l.z[h] = _mm_set_pd(b.z, a.z), l.r[h] = _mm_set_pd(b.r, a.r);
    }
    return l;
}
// within() of each of the four spheres of `l` and c: bit i for sphere i.
// The same operations as within() (a sum or a product of two operands in
// either order has the same bits, and a difference's negation the same
// square), so the same answers.
inline unsigned within_lanes(const Lanes& l, const Sphere& c, double reach) {
    const __m128d cx = _mm_set1_pd(c.x), cy = _mm_set1_pd(c.y), cz = _mm_set1_pd(c.z);
    const __m128d cr = _mm_set1_pd(c.r), reach2 = _mm_set1_pd(reach);
    int bits = 0;
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m128d dx = _mm_sub_pd(l.x[h], cx);
        const __m128d dy = _mm_sub_pd(l.y[h], cy);
        const __m128d dz = _mm_sub_pd(l.z[h], cz);
        const __m128d d2 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)),
                                      _mm_mul_pd(dz, dz));
        const __m128d limit = _mm_add_pd(_mm_add_pd(l.r[h], cr), reach2);
        bits |= _mm_movemask_pd(_mm_cmple_pd(d2, _mm_mul_pd(limit, limit))) << (2 * h);
    }
    return static_cast<unsigned>(bits);
}
#endif

// Of the children first .. first + count - 1 (count <= 4) of one node at
// `level` of `tree`, those whose trial spheres lie within `reach` of
// `trial` or whose accepted spheres lie within it of `accepted`: bit c for
// child first + c.
unsigned near_children(const BodyTree& tree, int level, int first, int count,
                       const Sphere& trial, const Sphere& accepted, double reach) {
#if defined(__SSE2__)
    const unsigned bits = within_lanes(lanes_of(&tree.trial(level, first), count), trial, reach) |
                          within_lanes(lanes_of(&tree.accepted(level, first), count), accepted,
                                       reach);
    return bits & ((1u << count) - 1);
#else
    unsigned bits = 0;
    for (int c = 0; c < count; ++c) {
        if (within(tree.trial(level, first + c), trial, reach) ||
            within(tree.accepted(level, first + c), accepted, reach)) {
            bits |= 1u << c;
        }
    }
    return bits;
#endif
}

// The pairs `found` in `out` in ascending order: ordered by row node,
// stably, by counting. The traversal finds the blocks of one row node in
// ascending order already (two pairs with the same row node part where a
// column node is split, and its children are visited in order), so the
// order by row node is the order of the pairs.
void sort_by_row_node(const std::vector<NearBlock>& found, std::vector<NearBlock>& out,
                      std::vector<std::int32_t>& counts) {
    out.resize(found.size());
    if (found.empty()) return;
    std::int32_t lo = found.front().row_node, hi = lo;
    for (const NearBlock& f : found) lo = std::min(lo, f.row_node), hi = std::max(hi, f.row_node);
    counts.assign(static_cast<std::size_t>(hi - lo + 1), 0);
    for (const NearBlock& f : found) ++counts[static_cast<std::size_t>(f.row_node - lo)];
    // Each row node's first place.
    std::int32_t place = 0;
    for (std::int32_t& c : counts) {
        const std::int32_t n = c;
        c = place;
        place += n;
    }
    for (const NearBlock& f : found) {
        out[static_cast<std::size_t>(counts[static_cast<std::size_t>(f.row_node - lo)]++)] = f;
    }
}

}  // namespace

int near_blocks(const BodyTree& rows, int r0, int r1, const BodyTree& cols, int c0, int c1,
                double reach, bool symmetric, std::vector<NearBlock>& out,
                NearBlocksScratch& scratch) {
    out.clear();
    const int row_leaf_level = std::min(kRowLeafLevel, rows.levels() - 1);
    if (r0 >= r1 || c0 >= c1) return row_leaf_level;
    // A node pair with bodies in the task's rows and columns (for a
    // symmetric class, with some column after some row).
    const auto inside = [&](const NodePair& p) {
        const std::int64_t rs = BodyTree::span(p.row_level);
        const std::int64_t cs = BodyTree::span(p.col_level);
        const std::int64_t a0 = std::max<std::int64_t>(rs * p.row_node, r0);
        const std::int64_t a1 = std::min<std::int64_t>(rs * (p.row_node + 1), r1);
        const std::int64_t b0 = std::max<std::int64_t>(cs * p.col_node, c0);
        const std::int64_t b1 = std::min<std::int64_t>(cs * (p.col_node + 1), c1);
        return a0 < a1 && b0 < b1 && !(symmetric && b1 - 1 <= a0);
    };
    // The stack holds node pairs inside the task and within reach: the
    // children of a split node are tested, four at once, before they are
    // pushed (last first).
    std::vector<NodePair>& stack = scratch.stack;
    std::vector<NearBlock>& found = scratch.found;
    stack.clear();
    found.clear();
    const NodePair top{rows.levels() - 1, 0, cols.levels() - 1, 0};
    if (inside(top) && (within(rows.trial(top.row_level, 0), cols.trial(top.col_level, 0), reach) ||
                        within(rows.accepted(top.row_level, 0), cols.accepted(top.col_level, 0),
                               reach))) {
        stack.push_back(top);
    }
    while (!stack.empty()) {
        const NodePair p = stack.back();
        stack.pop_back();
        const bool row_leaf = p.row_level == row_leaf_level;
        const bool col_leaf = p.col_level == 1 || (p.col_level == 0);
        if (row_leaf && col_leaf) {
            found.push_back({p.row_node, p.col_level == 1 ? p.col_node : p.col_node / 4});
            continue;
        }
        // Split the larger node (a leaf never).
        const Sphere& a = rows.trial(p.row_level, p.row_node);
        const Sphere& b = cols.trial(p.col_level, p.col_node);
        const bool split_cols = !col_leaf && (row_leaf || b.r >= a.r);
        if (split_cols) {
            const int first = 4 * p.col_node;
            const int count = std::min(4, cols.nodes(p.col_level - 1) - first);
            const unsigned near =
                near_children(cols, p.col_level - 1, first, count, a,
                              rows.accepted(p.row_level, p.row_node), reach);
            for (int c = count - 1; c >= 0; --c) {
                const NodePair q{p.row_level, p.row_node, p.col_level - 1, first + c};
                if (((near >> c) & 1u) != 0 && inside(q)) stack.push_back(q);
            }
        } else {
            const int first = 4 * p.row_node;
            const int count = std::min(4, rows.nodes(p.row_level - 1) - first);
            const unsigned near =
                near_children(rows, p.row_level - 1, first, count, b,
                              cols.accepted(p.col_level, p.col_node), reach);
            for (int c = count - 1; c >= 0; --c) {
                const NodePair q{p.row_level - 1, first + c, p.col_level, p.col_node};
                if (((near >> c) & 1u) != 0 && inside(q)) stack.push_back(q);
            }
        }
    }
    sort_by_row_node(found, out, scratch.counts);
    return row_leaf_level;
}

void near_row_groups(const BodyTree& rows, int row_node, const BodyTree& cols,
                     const std::int32_t* blocks, int n, double reach, std::uint8_t* near) {
    static_assert(kRowLeafLevel == 1, "row leaves are the parents of the row groups");
    if (rows.levels() <= kRowLeafLevel || cols.levels() < 2) {
        std::fill(near, near + n, std::uint8_t{0xF});
        return;
    }
    const int first = 4 * row_node;
    const int count = std::min(4, rows.nodes(0) - first);
    const unsigned present = (1u << count) - 1;
#if defined(__SSE2__)
    // within() for the four row groups at once, two a vector.
    const Lanes trial = lanes_of(&rows.trial(0, first), count);
    const Lanes accepted = lanes_of(&rows.accepted(0, first), count);
    for (int k = 0; k < n; ++k) {
        const unsigned bits = within_lanes(trial, cols.trial(1, blocks[k]), reach) |
                              within_lanes(accepted, cols.accepted(1, blocks[k]), reach);
        near[k] = static_cast<std::uint8_t>(bits & present);
    }
#else
    for (int k = 0; k < n; ++k) {
        const Sphere& b = cols.trial(1, blocks[k]);
        const Sphere& b_accepted = cols.accepted(1, blocks[k]);
        unsigned bits = 0;
        for (int g = 0; g < count; ++g) {
            if (within(rows.trial(0, first + g), b, reach) ||
                within(rows.accepted(0, first + g), b_accepted, reach)) {
                bits |= 1u << g;
            }
        }
        near[k] = static_cast<std::uint8_t>(bits & present);
    }
#endif
}

}  // namespace mc::fast
