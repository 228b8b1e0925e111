// The end of a chain under changes of one step at a time, in O(log n) per
// change: a balanced binary tree over the steps' rigid transforms.
//
// Step k takes the frame (r, o) of base pair k to that of base pair k + 1:
// r' = r B_k, o' = o + r (A_k d_k), with the rotations A_k, B_k and the
// translation d_k of step_rotations and advance_frame (chain.hpp). As a
// transform T_k = (B_k, A_k d_k) acting by (r, o) -> (r R, o + r t), a run
// of steps composes as (R1, t1) (R2, t2) = (R1 R2, t1 + R1 t2). Each node of
// the tree holds the composition of the steps below it, so the root's t is
// the origin of the last base pair (base pair 0 at the origin with the
// identity frame) and its R the last frame. A change of one step recomposes
// the nodes on its path to the root. Every node is formed anew from its
// children, so no rounding accumulates over a run; the result agrees with
// the sequential build (build_chain) to rounding, not bit for bit.
#pragma once

#include <array>
#include <vector>

#include "mc/base/tables.hpp"

namespace mc {

class ChainEndTree {
  public:
    /// A tree for a chain of `steps` steps, every step the identity until
    /// build() (a chain of no steps ends at the origin). Throws mc::Error
    /// for a negative count.
    explicit ChainEndTree(int steps);

    int steps() const { return steps_; }

    /// Every step from columns 0 .. steps() - 1 of `helpars` (shift, slide,
    /// rise in angstrom; tilt, roll, twist in degrees). Throws mc::Error
    /// when the table has fewer columns or not six rows.
    void build(const DoubleTable& helpars);

    /// The origin of the last base pair as the tree stands (angstrom).
    std::array<double, 3> end() const;

    /// The end (angstrom) that the chain would have with step k's
    /// parameters from column k of `helpars` and every other step as it
    /// stands; the tree is not changed until commit(). Allocates nothing.
    /// Throws mc::Error for k outside 0 .. steps() - 1.
    std::array<double, 3> propose(int k, const DoubleTable& helpars);

    /// The step of the last proposal takes its proposed parameters. Throws
    /// mc::Error when there is no proposal to commit (none made since the
    /// last build() or commit()).
    void commit();

  private:
    static constexpr int kNode = 12;  // R (9, row order), then t (3)
    double* node(int i) { return nodes_.data() + kNode * static_cast<std::size_t>(i); }
    const double* node(int i) const {
        return nodes_.data() + kNode * static_cast<std::size_t>(i);
    }

    int steps_;
    int leaves_;  // a power of two, at least steps_
    std::vector<double> nodes_;  // heap order: node 1 the root, leaves from leaves_
    std::vector<double> path_;   // the proposal's nodes from its leaf to the root
    int proposed_ = -1;          // the leaf of the last proposal, or -1
};

}  // namespace mc
