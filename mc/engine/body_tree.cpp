#include "mc/engine/body_tree.hpp"

#include <algorithm>
#include <cmath>

namespace mc::fast {

namespace {

// Slack added to a computed radius, as for the group spheres.
constexpr double kRadiusSlackRel = 1e-12;
constexpr double kRadiusSlackAbs = 1e-9;

// A sphere holding spheres s[0 .. n - 1]: the centre of their bounding box,
// the radius that reaches the far side of each.
Sphere enclosing(const Sphere* s, int n) {
    double lo[3] = {s[0].x - s[0].r, s[0].y - s[0].r, s[0].z - s[0].r};
    double hi[3] = {s[0].x + s[0].r, s[0].y + s[0].r, s[0].z + s[0].r};
    for (int i = 1; i < n; ++i) {
        lo[0] = std::min(lo[0], s[i].x - s[i].r), hi[0] = std::max(hi[0], s[i].x + s[i].r);
        lo[1] = std::min(lo[1], s[i].y - s[i].r), hi[1] = std::max(hi[1], s[i].y + s[i].r);
        lo[2] = std::min(lo[2], s[i].z - s[i].r), hi[2] = std::max(hi[2], s[i].z + s[i].r);
    }
    Sphere out;
    out.x = 0.5 * (lo[0] + hi[0]);
    out.y = 0.5 * (lo[1] + hi[1]);
    out.z = 0.5 * (lo[2] + hi[2]);
    double r = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = s[i].x - out.x;
        const double dy = s[i].y - out.y;
        const double dz = s[i].z - out.z;
        r = std::max(r, std::sqrt(dx * dx + dy * dy + dz * dz) + s[i].r);
    }
    out.r = r * (1.0 + kRadiusSlackRel) + kRadiusSlackAbs;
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
    for (std::vector<double>* v : {&tx_, &ty_, &tz_, &tr_, &ax_, &ay_, &az_, &ar_, &ux_, &uy_,
                                   &uz_, &ur_}) {
        v->assign(static_cast<std::size_t>(total), 0.0);
    }
    // Far away until fitted: an empty set culls everything.
    for (std::vector<double>* v : {&tx_, &ty_, &tz_, &ax_, &ay_, &az_, &ux_, &uy_, &uz_}) {
        std::fill(v->begin(), v->end(), BodySet::kFarAway);
    }
    refit(set, 0);
    accept();
}

void BodyTree::fit_node(int level, int n) {
    const std::size_t at = static_cast<std::size_t>(offset_[level] + n);
    if (level > 0) {
        Sphere children[4];
        int k = 0;
        const int first = 4 * n;
        const int end = std::min(first + 4, count_[level - 1]);
        for (int c = first; c < end; ++c) {
            const std::size_t i = static_cast<std::size_t>(offset_[level - 1] + c);
            children[k++] = {tx_[i], ty_[i], tz_[i], tr_[i]};
        }
        const Sphere s = enclosing(children, k);
        tx_[at] = s.x, ty_[at] = s.y, tz_[at] = s.z, tr_[at] = s.r;
    }
    // The reach sphere: about the trial's centre, out to the far side of the
    // accepted sphere.
    const double dx = ax_[at] - tx_[at];
    const double dy = ay_[at] - ty_[at];
    const double dz = az_[at] - tz_[at];
    const double r =
        std::max(tr_[at], std::sqrt(dx * dx + dy * dy + dz * dz) + ar_[at]) * (1.0 + kRadiusSlackRel) +
        kRadiusSlackAbs;
    ux_[at] = tx_[at], uy_[at] = ty_[at], uz_[at] = tz_[at], ur_[at] = r;
}

void BodyTree::refit(const BodySet& set, int first_body) {
    first_body = std::max(first_body, 0);
    trial_from_ = std::min(trial_from_, first_body);
    const int first_group = first_body / BodySet::kLanes;
    // near_blocks() stops at level 1 where there is one: the reach spheres
    // of level 0 are read only in a tree of one level.
    const bool leaf_reach = levels() == 1;
    for (int g = first_group; g < set.groups(); ++g) {
        const Sphere s = set.sphere(g);
        const std::size_t at = static_cast<std::size_t>(g);
        tx_[at] = s.x, ty_[at] = s.y, tz_[at] = s.z, tr_[at] = s.r;
        if (leaf_reach) fit_node(0, g);
    }
    for (int level = 1; level < levels(); ++level) {
        for (int n = static_cast<int>(first_body / span(level)); n < count_[level]; ++n) {
            fit_node(level, n);
        }
    }
}

void BodyTree::accept() {
    for (int level = 0; level < levels(); ++level) {
        const std::size_t end = static_cast<std::size_t>(offset_[level] + count_[level]);
        const std::size_t first = std::min(
            end, static_cast<std::size_t>(offset_[level] + trial_from_ / span(level)));
        std::copy(tx_.begin() + first, tx_.begin() + end, ax_.begin() + first);
        std::copy(ty_.begin() + first, ty_.begin() + end, ay_.begin() + first);
        std::copy(tz_.begin() + first, tz_.begin() + end, az_.begin() + first);
        std::copy(tr_.begin() + first, tr_.begin() + end, ar_.begin() + first);
        std::copy(tx_.begin() + first, tx_.begin() + end, ux_.begin() + first);
        std::copy(ty_.begin() + first, ty_.begin() + end, uy_.begin() + first);
        std::copy(tz_.begin() + first, tz_.begin() + end, uz_.begin() + first);
        std::copy(tr_.begin() + first, tr_.begin() + end, ur_.begin() + first);
    }
    trial_from_ = 1 << 30;
}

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

        const Sphere a = rows.reach(p.row_level, p.row_node);
        const Sphere b = cols.reach(p.col_level, p.col_node);
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        const double dz = a.z - b.z;
        const double limit = a.r + b.r + reach;
        if (dx * dx + dy * dy + dz * dz > limit * limit) continue;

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
