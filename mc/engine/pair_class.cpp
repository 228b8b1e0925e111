#include "mc/engine/pair_class.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace mc::fast {

void PairClass::init(PairSpec spec) {
    spec_ = std::move(spec);
    assert(spec_.rows != nullptr && spec_.cols != nullptr);
    assert(!spec_.symmetric || spec_.rows == spec_.cols);
    k_ = KernelConstants(spec_);
    nrows_ = spec_.rows->size();
    ncols_ = spec_.cols->size();
    constexpr int w = kKernelLanes;
    stride_ = (ncols_ + w - 1) / w * w;

    // The kernels may read four vectors past the last row.
    const std::size_t entries = static_cast<std::size_t>(nrows_) * stride_;
    e_.assign(entries + 4 * w, 0.0);
    nonzero_.assign(static_cast<std::size_t>(nrows_ * blocks_per_row(stride_)) + 1, 0);
    accepted_ = 0.0;

    // Trial storage, sized once: a trial writes each vector of the cache at
    // most once.
    undo_.assign(entries / w + 1, UndoEntry{});
    undo_used_ = 0;
    for (std::vector<PairRef>* v : {&watch_, &watch_next_, &trial_near_}) {
        v->clear();
        v->reserve(1024);
    }
    updates_.clear();
    updates_.reserve(1024);
    has_trial_ = false;
}

void PairClass::begin() {
    if (has_trial_) drop();
    has_trial_ = true;
    n_rects_ = 0;
    undo_used_ = 0;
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

RowTask PairClass::task_of(const Rect& rect, int i) const {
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

bool PairClass::evaluate(bool stop_at_overlap) {
    assert(has_trial_);
    RowWork w;
    w.e = e_.data();
    w.stride = stride_;
    w.nonzero = nonzero_.data();
    w.undo = undo_.data();
    w.undo_used = undo_used_;
    w.near = &trial_near_;

    // The rows of the trial; with stop_at_overlap up to the first overlap.
    for (int r = 0; r < n_rects_; ++r) {
        for (int i = rects_[r].r0; i < rects_[r].r1; ++i) {
            const RowTask t = task_of(rects_[r], i);
            scan_row(spec_, k_, t, w);
            pairs_evaluated_ += (t.j1 - t.j0) - (t.x1 - t.x0);
            if (w.overlap && stop_at_overlap) break;
        }
        if (w.overlap && stop_at_overlap) break;
    }
    undo_used_ = w.undo_used;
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
        const std::size_t at = static_cast<std::size_t>(u.r) * stride_ + u.c;
        e_[at] = u.e;
        nonzero_[static_cast<std::size_t>(u.r * blocks_per_row(stride_) +
                                          u.c / (4 * kKernelLanes))] = 1;
        if (u.near) watch_next_.push_back({u.r, u.c});
    }
    watch_next_.insert(watch_next_.end(), trial_near_.begin(), trial_near_.end());
    std::swap(watch_, watch_next_);
    accepted_ = trial_energy_;
    undo_used_ = 0;
    has_trial_ = false;
}

void PairClass::drop() {
    // The overwritten vectors back, last first.
    for (std::int64_t n = undo_used_ - 1; n >= 0; --n) {
        const UndoEntry& u = undo_[static_cast<std::size_t>(n)];
        double* to = e_.data() + u.at;
        for (int l = 0; l < kKernelLanes; ++l) to[l] = u.old[l];
    }
    undo_used_ = 0;
    has_trial_ = false;
}

double PairClass::cached_sum() const {
    double sum = 0.0;
    for (double e : e_) sum += e;
    return sum;
}

}  // namespace mc::fast
