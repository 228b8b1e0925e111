// Bounding spheres over aligned ranges of chain indices of a BodySet, for
// culling the pairs that cross a move without a test per row and column
// group. Level 0 holds the set's groups of BodySet::kLanes bodies; each level
// above joins four nodes of the one below (level 1: kBlockEntries bodies,
// one block of the pair caches), up to one node over every body.
//
// A move at fibre step k splits the chain into a prefix that stays and a
// suffix that moves rigidly; the crossing pairs are those of two index
// ranges, and each range is a union of O(log N) nodes, so that a traversal
// of both trees visits only node pairs whose spheres lie within reach of
// each other: work that grows with the pairs that can interact, not with
// the fibre's length.
//
// Each node keeps the sphere of its bodies as they stand (the trial) and
// the sphere of the state the pair caches were last committed in
// (accepted). A pair whose cached energy is not zero lay within its cut-off
// in the accepted state, and a pair that may interact now lies within it in
// the trial, so a node pair whose trial spheres lie beyond the cut-off of
// each other and whose accepted spheres do too holds neither. (One sphere
// holding both states would swell with the move: far along a long suffix a
// small turn carries the bodies hundreds of angstrom.)
#pragma once

#include <cstdint>
#include <vector>

#include "mc/engine/fast_bodies.hpp"

namespace mc::fast {

class BodyTree {
  public:
    BodyTree() { use_avx2(true); }
    /// Node spheres formed by the AVX2 build where `on` and the processor
    /// has it, else by the x86-64 baseline's (the same bits).
    void use_avx2(bool on);

    /// Sizes the tree for `set` and makes every sphere that of the set as it
    /// stands (accepted included).
    void build(const BodySet& set);

    /// The trial spheres of every node over bodies from `first_body` on,
    /// from the set's group spheres (updated before); those of the other
    /// nodes are the accepted ones or those of an earlier refit since.
    void refit(const BodySet& set, int first_body);

    /// The trial becomes the accepted state (after the caches committed).
    /// The trial spheres are then read only after the next refit().
    void accept();

    int levels() const { return static_cast<int>(count_.size()); }
    int nodes(int level) const { return count_[level]; }
    /// Bodies under one node of `level`: kLanes 4^level.
    static std::int64_t span(int level) { return std::int64_t{BodySet::kLanes} << (2 * level); }
    /// The trial and the accepted sphere of node n of `level`.
    const Sphere& trial(int level, int n) const { return trial_[at(level, n)]; }
    const Sphere& accepted(int level, int n) const { return accepted_[at(level, n)]; }

  private:
    std::size_t at(int level, int n) const {
        return static_cast<std::size_t>(offset_[level] + n);
    }
    void fit_node(int level, int n);

    std::vector<int> count_;            // nodes per level
    std::vector<std::int64_t> offset_;  // first entry of each level
    std::vector<Sphere> trial_, accepted_;
    bool avx2_ = false;
    static constexpr std::int64_t kNone = std::int64_t{1} << 40;
    std::int64_t trial_from_ = 0;  // first body refitted since the last accept()
    // First body whose nodes' trial spheres lag behind the accepted ones
    // (after accept(), until the next refit()).
    std::int64_t stale_from_ = kNone;
};

/// A (row node, column block) pair found by near_blocks().
struct NearBlock {
    std::int32_t row_node;
    std::int32_t block;
    friend bool operator==(const NearBlock&, const NearBlock&) = default;
};

/// Row nodes of this level (16 rows, or the top level of a smaller tree)
/// are the leaves on the row side of near_blocks().
inline constexpr int kRowLeafLevel = 1;

/// A pair of nodes of two trees.
struct NodePair {
    std::int32_t row_level, row_node, col_level, col_node;
};

/// Scratch of near_blocks(): the traversal's stack, the pairs in the order
/// found, and a count per row node.
struct NearBlocksScratch {
    std::vector<NodePair> stack;
    std::vector<NearBlock> found;
    std::vector<std::int32_t> counts;
};

/// Every pair of a row node (of the returned leaf level of `rows`) and a
/// column block (level-1 node of `cols`) with bodies in rows [r0, r1) and
/// columns [c0, c1) whose trial spheres or whose accepted spheres lie within
/// `reach` of each other (for a symmetric class, only pairs with some column
/// after some row), in `out` (replaced) in ascending order of row node and
/// block. The pairs of rows [r0, r1) are those of its row leaves, so that
/// ranges split at multiples of the leaves' rows give the pairs of the
/// whole range in turn.
int near_blocks(const BodyTree& rows, int r0, int r1, const BodyTree& cols, int c0, int c1,
                double reach, bool symmetric, std::vector<NearBlock>& out,
                NearBlocksScratch& scratch);

/// Of the row groups (level-0 nodes) under row leaf `row_node` of level
/// kRowLeafLevel, those whose trial spheres or whose accepted spheres lie
/// within `reach` of those of each column block blocks[0 .. n - 1] (level-1
/// nodes of `cols`): in near[b], bit c for child c. Every bit (the four
/// children) where the trees lack those levels.
void near_row_groups(const BodyTree& rows, int row_node, const BodyTree& cols,
                     const std::int32_t* blocks, int n, double reach, std::uint8_t* near);

}  // namespace mc::fast
