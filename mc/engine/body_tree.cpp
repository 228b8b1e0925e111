#include "mc/engine/body_tree.hpp"

#include <algorithm>
#include <cmath>

#include "mc/base/simd.hpp"

namespace mc::fast {

namespace {

// Slack added to a computed radius, as for the group spheres.
constexpr double kRadiusSlackRel = 1e-12;
constexpr double kRadiusSlackAbs = 1e-9;

using Pack = simd::Lanes<4>::Pack;

MC_SIMD_INLINE double min_of(Pack v) {
    return std::min(std::min(v[0], v[1]), std::min(v[2], v[3]));
}
MC_SIMD_INLINE double max_of(Pack v) {
    return std::max(std::max(v[0], v[1]), std::max(v[2], v[3]));
}

// A sphere holding spheres s[0 .. n - 1] (1 <= n <= 4): the centre of their
// bounding box, the radius that reaches the far side of each. The four
// lanes hold the spheres (the first again where there are fewer).
Sphere enclosing(const Sphere* s, int n) {
    Pack x, y, z, r;
    for (int l = 0; l < 4; ++l) {
        const Sphere& c = s[l < n ? l : 0];
        x[l] = c.x, y[l] = c.y, z[l] = c.z, r[l] = c.r;
    }
    Sphere out;
    out.x = 0.5 * (min_of(x - r) + max_of(x + r));
    out.y = 0.5 * (min_of(y - r) + max_of(y + r));
    out.z = 0.5 * (min_of(z - r) + max_of(z + r));
    const Pack dx = x - out.x;
    const Pack dy = y - out.y;
    const Pack dz = z - out.z;
    const double far = max_of(simd::sqrt(dx * dx + dy * dy + dz * dz) + r);
    out.r = std::max(0.0, far) * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
    return out;
}

}  // namespace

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
    refit(set, 0);
    accept();
}

void BodyTree::fit_node(int level, int n) {
    const int first = 4 * n;
    const int end = std::min(first + 4, count_[level - 1]);
    trial_[at(level, n)] = enclosing(&trial_[at(level - 1, first)], end - first);
}

void BodyTree::refit(const BodySet& set, int first_body) {
    first_body = std::max(first_body, 0);
    trial_from_ = std::min(trial_from_, first_body);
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
    for (int level = 0; level < levels(); ++level) {
        const std::size_t end = at(level, count_[level]);
        const std::size_t first =
            std::min(end, at(level, 0) + static_cast<std::size_t>(trial_from_ / span(level)));
        std::copy(trial_.begin() + static_cast<std::ptrdiff_t>(first),
                  trial_.begin() + static_cast<std::ptrdiff_t>(end),
                  accepted_.begin() + static_cast<std::ptrdiff_t>(first));
    }
    trial_from_ = 1 << 30;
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

}  // namespace

int near_blocks(const BodyTree& rows, int r0, int r1, const BodyTree& cols, int c0, int c1,
                double reach, bool symmetric, std::int64_t col_blocks,
                std::vector<BlockPairKey>& out, std::vector<NodePair>& stack) {
    const std::size_t first_out = out.size();
    const int row_leaf_level = std::min(kRowLeafLevel, rows.levels() - 1);
    if (r0 >= r1 || c0 >= c1) return row_leaf_level;
    stack.clear();
    stack.push_back({rows.levels() - 1, 0, cols.levels() - 1, 0});
    while (!stack.empty()) {
        const NodePair p = stack.back();
        stack.pop_back();
        // Index ranges of both nodes within the task's.
        const std::int64_t rs = BodyTree::span(p.row_level);
        const std::int64_t cs = BodyTree::span(p.col_level);
        const std::int64_t a0 = std::max<std::int64_t>(rs * p.row_node, r0);
        const std::int64_t a1 = std::min<std::int64_t>(rs * (p.row_node + 1), r1);
        const std::int64_t b0 = std::max<std::int64_t>(cs * p.col_node, c0);
        const std::int64_t b1 = std::min<std::int64_t>(cs * (p.col_node + 1), c1);
        if (a0 >= a1 || b0 >= b1) continue;
        if (symmetric && b1 - 1 <= a0) continue;  // no column after a row

        const Sphere& a = rows.trial(p.row_level, p.row_node);
        const Sphere& b = cols.trial(p.col_level, p.col_node);
        if (!within(a, b, reach) &&
            !within(rows.accepted(p.row_level, p.row_node), cols.accepted(p.col_level, p.col_node),
                    reach)) {
            continue;
        }

        const bool row_leaf = p.row_level == row_leaf_level;
        const bool col_leaf = p.col_level == 1 || (p.col_level == 0);
        if (row_leaf && col_leaf) {
            const std::int64_t block = p.col_level == 1 ? p.col_node : p.col_node / 4;
            out.push_back(p.row_node * col_blocks + block);
            continue;
        }
        // Split the larger node (a leaf never); children pushed last first.
        const bool split_cols = !col_leaf && (row_leaf || b.r >= a.r);
        if (split_cols) {
            for (int c = 3; c >= 0; --c) {
                const int child = 4 * p.col_node + c;
                if (child < cols.nodes(p.col_level - 1)) {
                    stack.push_back({p.row_level, p.row_node, p.col_level - 1, child});
                }
            }
        } else {
            for (int c = 3; c >= 0; --c) {
                const int child = 4 * p.row_node + c;
                if (child < rows.nodes(p.row_level - 1)) {
                    stack.push_back({p.row_level - 1, child, p.col_level, p.col_node});
                }
            }
        }
    }
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first_out), out.end());
    return row_leaf_level;
}

}  // namespace mc::fast
