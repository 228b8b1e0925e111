// One class of body pairs of the fast fibre engine (reduced beads among
// themselves, nucleosomes and beads, phosphate beads, ...): the pair energies
// of the accepted conformation, kept per pair, and the evaluation of a trial
// conformation.
//
// A move at fibre step k leaves the bodies before k in place and moves the
// bodies after k rigidly; only pairs that cross the move (one body on each
// side, or a body at the move itself) change their distance. A trial
// evaluates those pairs row by row (mc/engine/pair_kernels.hpp), writing their new
// energies over the cached ones and logging what it overwrote, and forms the
// class energy as the accepted energy minus the old and plus the new
// energies of the crossing pairs. An accepted trial keeps what it wrote; a
// dropped one is undone from the log.
//
// Exactness. Every crossing pair is decided from the same coordinates by
// the same arithmetic as in the reference routines (mc/engine/pair_kernels.hpp), so
// overlap and window decisions on it are those of the reference. A pair that
// did not cross keeps its cached energy; its true distance may have drifted
// by rounding in the rigid rebuild, by far less than kWatchBand between two
// full evaluations. Pairs whose last exact distance lay within kWatchBand of
// a decision distance are kept on a watch list and decided exactly in every
// trial, so that no decision can differ from the reference.
#pragma once

#include <cstdint>
#include <vector>

#include "mc/base/zeroed_array.hpp"
#include "mc/engine/pair_kernels.hpp"

namespace mc::fast {

/// Which bodies a move at fibre step k leaves in place: rows and columns
/// from `first_moved` on move rigidly; a `pivot` (or -1) changes at the move
/// itself and so crosses every other body. For a symmetric class the row
/// values equal the column values.
struct Split {
    int row_first_moved = 0;
    int row_pivot = -1;
    int col_first_moved = 0;
    int col_pivot = -1;
};

class PairClass {
  public:
    /// Sizes the caches for `spec` and clears them. Allocates every buffer
    /// a trial needs.
    void init(PairSpec spec);

    /// Starts a trial: every pair (full) or the pairs that cross `split`.
    /// A trial still open is dropped first.
    void begin_full();
    void begin_incremental(const Split& split);

    /// Evaluates the trial (for an incremental one also the watched pairs
    /// that do not cross). Returns true when a pair overlaps; with
    /// `stop_at_overlap` it returns after the row of the first one, leaving
    /// the trial incomplete (to be dropped).
    bool evaluate(bool stop_at_overlap);

    /// Energy of the trial and of the accepted conformation (eV).
    double trial_energy() const { return trial_energy_; }
    double accepted_energy() const { return accepted_; }
    bool has_trial() const { return has_trial_; }

    /// The evaluated trial becomes the accepted state; or it is undone.
    void commit();
    void drop();

    /// Pairs on the watch list; the cached pair energies re-summed.
    int watched() const { return static_cast<int>(watch_.size()); }
    double cached_sum() const;
    /// Cached pair energy of row r and column c.
    double cached(int r, int c) const {
        return pool_[static_cast<std::size_t>(
            kBlockEntries * static_cast<std::int64_t>(block_of(r, c)) + c % kBlockEntries)];
    }
    /// Bytes held by the caches and trial buffers.
    std::size_t memory_bytes() const;

    /// Pairs of all trials, column groups tested against their rows and
    /// those skipped beyond the cut-off.
    long long pairs_evaluated() const { return pairs_evaluated_; }
    long long groups_tested() const { return groups_tested_; }
    long long groups_skipped() const { return groups_skipped_; }

  private:
    // Rows r0 .. r1 - 1 against columns c0 .. c1 - 1 (of a symmetric class,
    // those after the row).
    struct Rect {
        int r0, r1, c0, c1;
    };
    struct WatchUpdate {
        int r, c;
        double e;
        bool near;
    };

    void begin();
    void add_rect(int r0, int r1, int c0, int c1);
    bool crosses(int r, int c) const;
    RowTask task_of(const Rect& rect, int i) const;
    bool evaluate_watch();
    std::size_t entry_of(int r, int c) const {
        return static_cast<std::size_t>(
            block_entry(r, c / kBlockEntries, row_blocks_, spec_.row_tree != nullptr));
    }
    std::int32_t block_of(int r, int c) const { return blocks_[entry_of(r, c)]; }
    void make_room(std::int64_t blocks, std::int64_t vectors);
    void release_emptied_blocks();
    void bind(RowWork& w);
    bool scan_rect(const Rect& rect, bool stop_at_overlap, RowWork& w);
    bool scan_rect_by_tree(const Rect& rect, bool stop_at_overlap, RowWork& w);
    bool scan_rows_by_tree(const Rect& rect, int r0, int r1, bool stop_at_overlap, RowWork& w);
    bool scan_task(const RowTask& t, bool stop_at_overlap, RowWork& w);

    PairSpec spec_;
    KernelConstants k_{PairSpec{}};  // replaced by init()
    int nrows_ = 0, ncols_ = 0;

    // Pair energies (the accepted ones outside a trial) in blocks of the
    // pool (RowWork), the accepted energy, the watch list. Only pairs within
    // reach of each other hold energy, so the pool grows with the fibre's
    // length and not with its square; it grows (rarely) when a row could
    // need more blocks than it has free. The block table (rows x column
    // blocks entries) takes memory on first touch only; in a class culled by
    // trees it is tiled by row groups (pair_kernels.hpp), so that the pages
    // written are those about each row group's own contacts and its memory
    // too grows with the pairs in reach.
    std::int64_t row_blocks_ = 0;
    ZeroedArray<std::int32_t> blocks_;
    std::vector<double> pool_;
    std::vector<std::int32_t> free_blocks_;
    std::vector<std::int64_t> owner_;  // per pool block: its entry of blocks_
    std::int64_t free_count_ = 0;
    std::int32_t next_block_ = 1;
    double accepted_ = 0.0;
    std::vector<PairRef> watch_;

    // Trial: rectangles, the log of overwritten vectors, watched pairs.
    bool has_trial_ = false;
    bool trial_full_ = false;
    Split split_;
    Rect rects_[2] = {};
    int n_rects_ = 0;
    std::vector<UndoEntry> undo_;
    std::int64_t undo_used_ = 0;
    std::vector<std::int32_t> emptied_;  // blocks of logged vectors made zeros (trees)
    std::int64_t emptied_used_ = 0;
    std::vector<PairRef> trial_near_;
    std::vector<WatchUpdate> updates_;
    std::vector<PairRef> watch_next_;
    double trial_energy_ = 0.0;
    // Tree culling: the blocks within reach, and scratch.
    std::vector<NearBlock> near_;
    NearBlocksScratch near_scratch_;
    std::vector<std::int32_t> node_blocks_;   // the blocks of one row leaf
    std::vector<std::uint8_t> node_groups_;   // its row groups near each
    std::vector<std::int32_t> row_lists_;     // the blocks of each row group
    long long pairs_evaluated_ = 0, groups_tested_ = 0, groups_skipped_ = 0;
};

}  // namespace mc::fast
