/*
 * Holds the products of a chain's step transforms in a heap-ordered binary tree, so that changing
 * one step recomputes one path instead of the whole chain. build() fills the leaves and combines
 * them upward; propose() forms the changed path in path_, reading the untouched siblings from
 * nodes_; commit() copies that path into the tree. A proposal that is not committed needs no undo,
 * as the next one overwrites path_.
 */
#include "mc/chain/end_tree.hpp"

#include <algorithm>

#include "mc/base/errors.hpp"
#include "mc/base/table_checks.hpp"
#include "mc/chain/chain.hpp"

namespace mc {

namespace {

constexpr double kIdentity[12] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};

// The transform of step k of `helpars`: (B_k, A_k d_k).
void step_transform(const DoubleTable& helpars, int k, double* out) {
    double mid[9];
    step_rotations(step_angles(helpars[3][k], helpars[4][k], helpars[5][k]), mid, out);
    const double d[3] = {helpars[0][k], helpars[1][k], helpars[2][k]};
    for (int i = 0; i < 3; ++i) {
        out[9 + i] = sum3(mid[3 * i], mid[3 * i + 1], mid[3 * i + 2], d[0], d[1], d[2]);
    }
}

// out = a b: (R_a R_b, t_a + R_a t_b); out is neither a nor b.
void compose(const double* a, const double* b, double* out) {
    mat_mult3(out, a, b);
    for (int i = 0; i < 3; ++i) {
        out[9 + i] = a[9 + i] + sum3(a[3 * i], a[3 * i + 1], a[3 * i + 2], b[9], b[10], b[11]);
    }
}

}  // namespace

ChainEndTree::ChainEndTree(int steps) : steps_(steps), leaves_(1) {
    if (steps < 0) throw Error("ChainEndTree: a negative number of steps");
    while (leaves_ < steps) leaves_ *= 2;
    // Slot 0 stays unused, so node i has children 2i and 2i + 1. Five steps give 8 leaves and a
    // path of 4 transforms; the 3 spare leaves stay the identity and change no product.
    nodes_.resize(kNode * 2 * static_cast<std::size_t>(leaves_));
    for (int i = 1; i < 2 * leaves_; ++i) std::copy(kIdentity, kIdentity + kNode, node(i));
    int depth = 0;
    for (int n = leaves_; n > 1; n /= 2) ++depth;
    path_.resize(kNode * static_cast<std::size_t>(depth + 1));
}

void ChainEndTree::build(const DoubleTable& helpars) {
    checks::require_helpars(helpars, steps_, "ChainEndTree::build", "helpars");
    for (int k = 0; k < steps_; ++k) step_transform(helpars, k, node(leaves_ + k));
    for (int i = leaves_ - 1; i >= 1; --i) compose(node(2 * i), node(2 * i + 1), node(i));
    // A pending path was composed with siblings that are now replaced, so it must not be
    // committed.
    proposed_ = -1;
}

std::array<double, 3> ChainEndTree::end() const {
    const double* root = node(1);
    return {root[9], root[10], root[11]};
}

std::array<double, 3> ChainEndTree::propose(int k, const DoubleTable& helpars) {
    if (k < 0 || k >= steps_) throw Error("ChainEndTree::propose: step outside the chain");
    // The leaf, then each node up to the root from its two children, one of
    // them the node just formed.
    double* current = path_.data();
    step_transform(helpars, k, current);
    for (int i = leaves_ + k; i > 1; i /= 2) {
        double* parent = current + kNode;
        // Composition does not commute: an even node is a left child and goes first. With 8 leaves
        // and k = 2, i runs 10, 5, 2, joined with nodes 11, 4 and 3.
        if (i % 2 == 0) {
            compose(current, node(i + 1), parent);
        } else {
            compose(node(i - 1), current, parent);
        }
        current = parent;
    }
    proposed_ = k;
    return {current[9], current[10], current[11]};
}

void ChainEndTree::commit() {
    if (proposed_ < 0) throw Error("ChainEndTree::commit: no proposal to commit");
    const double* from = path_.data();
    // Visits the nodes in the order propose() stored them, leaf first.
    for (int i = leaves_ + proposed_; i >= 1; i /= 2, from += kNode) {
        std::copy(from, from + kNode, node(i));
    }
    proposed_ = -1;
}

}  // namespace mc
