#include "mc/engine/pair_class.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace mc::fast {

void PairClass::init(PairSpec spec) {
    spec_ = std::move(spec);
    assert(spec_.rows != nullptr && spec_.cols != nullptr);
    assert(!spec_.symmetric || spec_.rows == spec_.cols);
    assert(spec_.tree_chunk_rows > 0 &&
           spec_.tree_chunk_rows % BodyTree::span(kRowLeafLevel) == 0);
    k_ = KernelConstants(spec_);
    nrows_ = spec_.rows->size();
    ncols_ = spec_.cols->size();
    // Block table and pool: the pool starts with a few blocks per row (the
    // pairs within reach of a body do not grow with the fibre's length) and
    // grows when needed, mostly in the first full evaluation.
    row_blocks_ = blocks_per_row(ncols_);
    const std::int64_t all_blocks = static_cast<std::int64_t>(nrows_) * row_blocks_ + 1;
    const std::int64_t first_blocks =
        std::min(all_blocks, std::max<std::int64_t>(8 * nrows_, row_blocks_ + 1));
    blocks_.reset(static_cast<std::size_t>(
        block_entries(nrows_, row_blocks_, spec_.row_tree != nullptr)));
    pool_.assign(static_cast<std::size_t>(first_blocks * kBlockEntries), 0.0);
    free_blocks_.assign(static_cast<std::size_t>(first_blocks), 0);
    owner_.assign(static_cast<std::size_t>(first_blocks), 0);
    free_count_ = 0;
    next_block_ = 1;
    accepted_ = 0.0;

    // Trial storage: a trial writes each vector of the cache at most once.
    undo_.assign(static_cast<std::size_t>(std::min(first_blocks, 4 * row_blocks_ + 1024) *
                                          kBlockVectors),
                 UndoEntry{});
    emptied_.assign(undo_.size(), 0);
    undo_used_ = emptied_used_ = 0;
    for (std::vector<PairRef>* v : {&watch_, &watch_next_, &trial_near_}) {
        v->clear();
        v->reserve(1024);
    }
    updates_.clear();
    updates_.reserve(1024);
    near_.reserve(4096);
    near_scratch_.stack.reserve(1024);
    near_scratch_.found.reserve(4096);
    near_scratch_.counts.reserve(static_cast<std::size_t>(blocks_per_row(nrows_)));
    node_blocks_.reserve(static_cast<std::size_t>(row_blocks_));
    node_groups_.reserve(static_cast<std::size_t>(row_blocks_));
    row_lists_.assign(static_cast<std::size_t>(4 * row_blocks_), 0);
    has_trial_ = false;
}

void PairClass::begin() {
    if (has_trial_) drop();
    has_trial_ = true;
    n_rects_ = 0;
    undo_used_ = emptied_used_ = 0;
    trial_near_.clear();
    updates_.clear();
}

void PairClass::begin_full() {
    begin();
    trial_full_ = true;
    add_rect(0, nrows_, 0, ncols_);
}

void PairClass::begin_incremental(const Split& split) {
    begin();
    trial_full_ = false;
    split_ = split;
    const int col_cross = split.col_pivot >= 0 ? split.col_pivot : split.col_first_moved;
    if (spec_.symmetric) {
        // Bodies in place against the pivot and the moved ones, then the
        // pivot against the moved ones.
        add_rect(0, col_cross, col_cross, ncols_);
        if (split.col_pivot >= 0) {
            add_rect(split.col_pivot, split.col_pivot + 1, split.col_pivot + 1, ncols_);
        }
    } else {
        // Rows in place against moved columns, moved rows against columns in place.
        add_rect(0, split.row_first_moved, col_cross, ncols_);
        add_rect(split.row_first_moved, nrows_, 0, split.col_first_moved);
    }
}

void PairClass::add_rect(int r0, int r1, int c0, int c1) {
    r0 = std::max(r0, 0), r1 = std::min(r1, nrows_);
    c0 = std::max(c0, 0), c1 = std::min(c1, ncols_);
    if (r0 >= r1 || c0 >= c1) return;
    assert(n_rects_ < 2);
    rects_[n_rects_++] = {r0, r1, c0, c1};
}

bool PairClass::crosses(int r, int c) const {
    const auto side = [](int i, int first_moved, int pivot) {
        return i == pivot ? 1 : (i >= first_moved ? 2 : 0);
    };
    const int sr = side(r, split_.row_first_moved, split_.row_pivot);
    const int sc = side(c, split_.col_first_moved, split_.col_pivot);
    return sr == 1 || sc == 1 || sr != sc;
}

[[gnu::always_inline]] inline RowTask PairClass::task_of(const Rect& rect, int i) const {
    // Columns after the row (symmetric), without the row's excluded ones.
    RowTask t;
    t.i = i;
    t.j0 = spec_.symmetric ? std::max(rect.c0, i + 1) : rect.c0;
    t.j1 = std::max(rect.c1, t.j0);
    t.x0 = t.x1 = t.j1;
    if (!spec_.excluded.empty()) {
        t.x0 = std::clamp(spec_.excluded[i][0], t.j0, t.j1);
        t.x1 = std::clamp(spec_.excluded[i][1] + 1, t.x0, t.j1);
    }
    return t;
}

bool PairClass::evaluate_watch() {
    // Watched pairs that did not cross the move, decided exactly again.
    bool overlap = false;
    double delta = 0.0;
    for (const PairRef& w : watch_) {
        if (crosses(w.r, w.c)) continue;
        const ExactPair p = exact_pair(spec_, k_, w.r, w.c);
        delta += p.e - cached(w.r, w.c);
        updates_.push_back({w.r, w.c, p.e, p.near});
        overlap = overlap || p.overlap;
    }
    trial_energy_ += delta;
    return overlap;
}

void PairClass::make_room(std::int64_t blocks, std::int64_t vectors) {
    const std::int64_t pool_blocks = static_cast<std::int64_t>(pool_.size()) / kBlockEntries;
    if (free_count_ + (pool_blocks - next_block_) < blocks) {
        const std::int64_t grown = std::max(2 * pool_blocks, next_block_ + blocks);
        pool_.resize(static_cast<std::size_t>(grown * kBlockEntries), 0.0);
        free_blocks_.resize(static_cast<std::size_t>(grown), 0);
        owner_.resize(static_cast<std::size_t>(grown), 0);
    }
    const std::int64_t undo_needed = undo_used_ + vectors;
    if (static_cast<std::int64_t>(undo_.size()) < undo_needed) {
        undo_.resize(std::max(2 * undo_.size(), static_cast<std::size_t>(undo_needed)));
        emptied_.resize(undo_.size(), 0);
    }
}

void PairClass::bind(RowWork& w) {
    w.blocks = blocks_.data();
    w.row_blocks = row_blocks_;
    w.pool = pool_.data();
    w.free_blocks = free_blocks_.data();
    w.owner = owner_.data();
    w.free_count = free_count_;
    w.next_block = next_block_;
    w.undo = undo_.data();
    w.undo_used = undo_used_;
    w.emptied = emptied_.data();
    w.emptied_used = emptied_used_;
}

bool PairClass::scan_task(const RowTask& t, bool stop_at_overlap, RowWork& w) {
    // Room for all the row's blocks and vectors before it runs.
    const std::int64_t row_vectors = row_blocks_ * kBlockVectors;
    const std::int64_t pool_blocks = static_cast<std::int64_t>(pool_.size()) / kBlockEntries;
    if (w.free_count + (pool_blocks - w.next_block) < row_blocks_ ||
        static_cast<std::int64_t>(undo_.size()) - w.undo_used < row_vectors) {
        undo_used_ = w.undo_used;
        emptied_used_ = w.emptied_used;
        free_count_ = w.free_count;
        next_block_ = w.next_block;
        make_room(row_blocks_, row_vectors);
        bind(w);
    }
    scan_row(spec_, k_, t, w);
    pairs_evaluated_ += (t.j1 - t.j0) - (t.x1 - t.x0);
    return w.overlap && stop_at_overlap;
}

bool PairClass::scan_rect(const Rect& rect, bool stop_at_overlap, RowWork& w) {
    for (int i = rect.r0; i < rect.r1; ++i) {
        if (scan_task(task_of(rect, i), stop_at_overlap, w)) return true;
    }
    return false;
}

bool PairClass::scan_rect_by_tree(const Rect& rect, bool stop_at_overlap, RowWork& w) {
    // The rows in chunks of whole row leaves, so that the list of pairs
    // within reach stays short; the chunks in turn visit the pairs in the
    // order of the whole range.
    const int chunk = spec_.tree_chunk_rows;
    for (int r0 = rect.r0; r0 < rect.r1; r0 = (r0 / chunk + 1) * chunk) {
        const int r1 = std::min(rect.r1, (r0 / chunk + 1) * chunk);
        if (scan_rows_by_tree(rect, r0, r1, stop_at_overlap, w)) return true;
    }
    return false;
}

bool PairClass::scan_rows_by_tree(const Rect& rect, int r0, int r1, bool stop_at_overlap,
                                  RowWork& w) {
    // The (row node, column block) pairs within reach, row node by row
    // node; of each, the row groups (kLanes rows) within reach of the
    // block, and each row of a group against the group's blocks.
    const int leaf = near_blocks(*spec_.row_tree, r0, r1, *spec_.col_tree, rect.c0, rect.c1,
                                 k_.skip_beyond, spec_.symmetric, near_, near_scratch_);
    const bool by_groups = leaf == kRowLeafLevel;
    const int rows_per_leaf = static_cast<int>(BodyTree::span(leaf));
    std::size_t n = 0;
    while (n < near_.size()) {
        const std::int32_t node = near_[n].row_node;
        node_blocks_.clear();
        for (; n < near_.size() && near_[n].row_node == node; ++n) {
            node_blocks_.push_back(near_[n].block);
        }
        const int count = static_cast<int>(node_blocks_.size());
        node_groups_.resize(node_blocks_.size());
        if (by_groups) {
            // The node's entries of the block table (a cache line per
            // column block), fetched while its row groups are culled: the
            // first loads of its rows (the cached energies of each next row
            // are fetched by the kernel).
            for (int b = 0; b < count; ++b) {
                __builtin_prefetch(blocks_.data() + block_entry(std::int64_t{node} * kTileRows,
                                                                node_blocks_[b], row_blocks_, true));
            }
            near_row_groups(*spec_.row_tree, node, *spec_.col_tree, node_blocks_.data(), count,
                            k_.skip_beyond, node_groups_.data());
        } else {
            std::fill(node_groups_.begin(), node_groups_.end(), std::uint8_t{1});
        }
        // Each group's blocks in its quarter of row_lists_ (every block
        // written, kept where the group is near).
        int listed[4] = {0, 0, 0, 0};
        std::int32_t* lists = row_lists_.data();
        for (int b = 0; b < count; ++b) {
            const unsigned near = node_groups_[b];
#pragma GCC unroll 4
            for (int g = 0; g < 4; ++g) {
                lists[g * row_blocks_ + listed[g]] = node_blocks_[b];
                listed[g] += static_cast<int>((near >> g) & 1u);
            }
        }
        const int node_first = node * rows_per_leaf;
        const int first = std::max(r0, node_first);
        const int end = std::min(r1, node_first + rows_per_leaf);
        for (int i = first; i < end; ++i) {
            const int group = by_groups ? (i - node_first) / BodySet::kLanes : 0;
            if (listed[group] == 0) continue;
            RowTask t = task_of(rect, i);
            t.blocks = lists + group * row_blocks_;
            t.n_blocks = listed[group];
            if (scan_task(t, stop_at_overlap, w)) return true;
        }
    }
    return false;
}

bool PairClass::evaluate(bool stop_at_overlap) {
    assert(has_trial_);
    RowWork w;
    w.near = &trial_near_;

    // The rows of the trial; with stop_at_overlap up to the first overlap.
    bind(w);
    for (int r = 0; r < n_rects_; ++r) {
        const Rect& rect = rects_[r];
        const std::int64_t size =
            static_cast<std::int64_t>(rect.r1 - rect.r0) * blocks_per_row(rect.c1 - rect.c0);
        const bool by_tree = spec_.row_tree != nullptr && size >= spec_.tree_from_blocks;
        if (by_tree ? scan_rect_by_tree(rect, stop_at_overlap, w)
                    : scan_rect(rect, stop_at_overlap, w)) {
            break;
        }
    }
    undo_used_ = w.undo_used;
    emptied_used_ = w.emptied_used;
    free_count_ = w.free_count;
    next_block_ = w.next_block;
    groups_tested_ += w.groups;
    groups_skipped_ += w.groups_skipped;
    if (w.overlap && stop_at_overlap) return true;

    // The class energy: from scratch, or the accepted one updated (with the
    // watched pairs that did not cross).
    trial_energy_ = trial_full_ ? w.new_sum : accepted_ - w.old_sum + w.new_sum;
    bool overlap = w.overlap;
    if (!trial_full_ && evaluate_watch()) overlap = true;
    return overlap;
}

void PairClass::commit() {
    assert(has_trial_);
    // Watched pairs: their exact energies, and the next watch list.
    watch_next_.clear();
    for (const WatchUpdate& u : updates_) {
        const std::size_t entry = entry_of(u.r, u.c);
        std::int32_t& block = blocks_[entry];
        if (block == 0 && u.e != 0.0) {
            make_room(1, 0);
            block = free_count_ > 0 ? free_blocks_[--free_count_] : next_block_++;
            owner_[static_cast<std::size_t>(block)] = static_cast<std::int64_t>(entry);
        }
        if (block != 0) {
            pool_[static_cast<std::size_t>(kBlockEntries * static_cast<std::int64_t>(block) +
                                           u.c % kBlockEntries)] = u.e;
        }
        if (u.near) watch_next_.push_back({u.r, u.c});
    }
    watch_next_.insert(watch_next_.end(), trial_near_.begin(), trial_near_.end());
    std::swap(watch_, watch_next_);
    accepted_ = trial_energy_;
    // A class culled by trees does not visit blocks beyond reach again to
    // find that they hold no energy; without trees the next visit does.
    if (spec_.row_tree != nullptr) release_emptied_blocks();
    undo_used_ = emptied_used_ = 0;
    has_trial_ = false;
}

void PairClass::release_emptied_blocks() {
    // Blocks with a vector the trial made zeros that hold no energy any more
    // give their storage back (blocks beyond reach are not visited again to
    // find out).
    for (std::int64_t n = 0; n < emptied_used_; ++n) {
        const std::int32_t block = emptied_[static_cast<std::size_t>(n)];
        std::int32_t& slot = blocks_[static_cast<std::size_t>(owner_[static_cast<std::size_t>(block)])];
        if (slot != block) continue;  // given back already
        const double* e = pool_.data() + static_cast<std::int64_t>(block) * kBlockEntries;
        if (std::any_of(e, e + kBlockEntries, [](double x) { return x != 0.0; })) continue;
        slot = 0;
        free_blocks_[static_cast<std::size_t>(free_count_++)] = block;
    }
}

void PairClass::drop() {
    // The overwritten vectors back, last first.
    for (std::int64_t n = undo_used_ - 1; n >= 0; --n) {
        const UndoEntry& u = undo_[static_cast<std::size_t>(n)];
        // One vector's bytes (a loop over the lanes was not unrolled).
        std::memcpy(pool_.data() + u.at, u.old, sizeof u.old);
    }
    undo_used_ = emptied_used_ = 0;
    has_trial_ = false;
}

double PairClass::cached_sum() const {
    double sum = 0.0;
    for (int r = 0; r < nrows_; ++r) {
        for (int c = 0; c < ncols_; ++c) sum += cached(r, c);
    }
    return sum;
}

std::size_t PairClass::memory_bytes() const {
    return blocks_.size() * sizeof(std::int32_t) + pool_.capacity() * sizeof(double) +
           free_blocks_.capacity() * sizeof(std::int32_t) + undo_.capacity() * sizeof(UndoEntry) +
           emptied_.capacity() * sizeof(std::int32_t);
}

}  // namespace mc::fast
