/*
 * Keeps the pair energies between a row set and a column set of bodies, with a sum per block pair
 * and a running total, and updates them by trial moves. A begin call lays out the rectangles of
 * pairs to recompute as strips and tiles, evaluate fills trial buffers and the trial energy, and
 * commit copies them into the cache. Until commit the accepted state stays untouched, so a
 * rejected trial needs no undo: the next begin call resets the buffers. Pairs near a threshold are
 * carried in a watch list and recomputed even when the move does not cross them.
 */
#include "mc/pair_class.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

namespace mc::fast {

// Sizes and block counts are copied from the body sets here, so a set that changes its size needs
// a new init. The cache starts at zero energy; a full trial has to be committed before incremental
// ones have a valid base.
void PairClass::init(PairSpec spec) {
    spec_ = std::move(spec);
    assert(spec_.rows != nullptr && spec_.cols != nullptr);
    assert(!spec_.symmetric || spec_.rows == spec_.cols);
    k_ = KernelConstants(spec_);
    nrows_ = spec_.rows->size();
    ncols_ = spec_.cols->size();
    nrb_ = spec_.rows->blocks();
    ncb_ = spec_.cols->blocks();
    // One distance covers the longest of the three ranges, so a block pair beyond it can be
    // dropped whole.
    cutoff_ = std::max({spec_.lower, spec_.upper, spec_.overlap});

    const std::size_t pairs = static_cast<std::size_t>(nrows_) * ncols_;
    const std::size_t blocks = static_cast<std::size_t>(nrb_) * ncb_;
    e_.assign(pairs, 0.0);
    s_.assign(blocks, 0.0);
    nz_.assign(blocks, 0);
    accepted_ = 0.0;

    // Trial storage, sized once. A trial has at most two rectangles, so at
    // most two strips per row block, one tile per block pair and column
    // block, and at most one column more per row than there are columns.
    strips_.clear();
    strips_.reserve(2 * static_cast<std::size_t>(nrb_) + 2);
    const std::size_t tiles = 2 * (blocks + static_cast<std::size_t>(ncb_)) + 2;
    tile_old_.assign(tiles, 0.0);
    tile_new_.assign(tiles, 0.0);
    tile_full_.assign(tiles, 0);
    tile_skip_.assign(tiles, 0);
    values_.assign(static_cast<std::size_t>(nrows_) * (ncols_ + 1) + 1, 0.0);
    for (std::vector<PairRef>* v : {&watch_, &watch_next_, &trial_near_}) {
        v->clear();
        v->reserve(1024);
    }
    updates_.clear();
    updates_.reserve(1024);
    has_trial_ = false;
}

// Adds one rectangle per row block. In the symmetric case it starts at the block's own first
// column, which leaves out the block pairs below the diagonal.
void PairClass::begin_full() {
    has_trial_ = true;
    trial_full_ = true;
    strips_.clear();
    n_tiles_ = 0;
    values_used_ = 0;
    trial_near_.clear();
    updates_.clear();
    const BodySet& rows = *spec_.rows;
    for (int rb = 0; rb < nrb_; ++rb) {
        add_rect(rows.block_begin(rb), rows.block_end(rb),
                 spec_.symmetric ? rows.block_begin(rb) : 0, ncols_);
    }
}

// Covers the pairs whose distance the move can change. For a symmetric set of 10 bodies with pivot
// 4 and first moved body 5, the rectangles hold 4 x 6 = 24 and 1 x 5 = 5 pairs; the other 16 of
// the 45 lie within one side and keep their cached energies.
void PairClass::begin_incremental(const Split& split) {
    has_trial_ = true;
    trial_full_ = false;
    split_ = split;
    strips_.clear();
    n_tiles_ = 0;
    values_used_ = 0;
    trial_near_.clear();
    updates_.clear();
    // A negative pivot means there is none, and the crossing columns then start at the first moved
    // one.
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

// Clips the half-open ranges to the sets, ignores an empty result, and cuts the rest at row block
// borders. Each strip gets consecutive tile numbers and its own packed stretch of values_.
void PairClass::add_rect(int r0, int r1, int c0, int c1) {
    r0 = std::max(r0, 0), r1 = std::min(r1, nrows_);
    c0 = std::max(c0, 0), c1 = std::min(c1, ncols_);
    if (r0 >= r1 || c0 >= c1) return;
    const BodySet& rows = *spec_.rows;
    const BodySet& cols = *spec_.cols;
    for (int rb = rows.block_of(r0); rb <= rows.block_of(r1 - 1); ++rb) {
        Strip s;
        s.rb = rb;
        s.r0 = std::max(r0, rows.block_begin(rb));
        s.r1 = std::min(r1, rows.block_end(rb));
        s.c0 = c0, s.c1 = c1;
        s.cb0 = cols.block_of(c0);
        s.cb1 = cols.block_of(c1 - 1) + 1;
        s.tile = n_tiles_;
        s.offset = values_used_;
        values_used_ += static_cast<std::int64_t>(s.r1 - s.r0) * (c1 - c0);
        const bool whole_rows = s.r0 == rows.block_begin(rb) && s.r1 == rows.block_end(rb);
        for (int cb = s.cb0; cb < s.cb1; ++cb) {
            const bool whole_cols = c0 <= cols.block_begin(cb) && cols.block_end(cb) <= c1;
            // A full tile covers its whole block pair, so the stored block sum serves as its old
            // energy and commit can overwrite that sum instead of adjusting it.
            tile_full_[n_tiles_++] =
                trial_full_ || (whole_rows && whole_cols && (!spec_.symmetric || rb < cb));
        }
        assert(strips_.size() < strips_.capacity());
        assert(n_tiles_ <= static_cast<int>(tile_full_.size()));
        strips_.push_back(s);
    }
    assert(values_used_ <= static_cast<std::int64_t>(values_.size()));
}

// A strip may begin or end inside a column block; col_begin and col_end clip the block to the
// strip.
int PairClass::col_begin(const Strip& s, int cb) const {
    return std::max(s.c0, spec_.cols->block_begin(cb));
}

int PairClass::col_end(const Strip& s, int cb) const {
    return std::min(s.c1, spec_.cols->block_end(cb));
}

// Sorts each body into in place (0), pivot (1) or moved (2). With pivot 4 and first moved 5 on
// both sides, pair (2, 7) crosses, while (2, 3) and (6, 8) do not.
bool PairClass::crosses(int r, int c) const {
    const auto side = [](int i, int first_moved, int pivot) {
        return i == pivot ? 1 : (i >= first_moved ? 2 : 0);
    };
    const int sr = side(r, split_.row_first_moved, split_.row_pivot);
    const int sc = side(c, split_.col_first_moved, split_.col_pivot);
    return sr == 1 || sc == 1 || sr != sc;
}

void PairClass::scan(const Strip& s, int i, RowFlags& flags) {
    const int width = s.c1 - s.c0;
    double* out = values_.data() + s.offset + static_cast<std::int64_t>(i - s.r0) * width;
    const std::uint8_t* skip = tile_skip_.data() + s.tile;
    double* sums = tile_new_.data() + s.tile;

    // Columns without a pair hold 0: those up to the row (symmetric), the
    // row's excluded columns (nucleosome lists).
    const int j0 = spec_.symmetric ? std::clamp(i + 1, s.c0, s.c1) : s.c0;
    std::fill(out, out + (j0 - s.c0), 0.0);
    // The excluded range is inclusive, hence the + 1 below. For columns 0 to 9 with {3, 5}
    // excluded, x0 = 3 and x1 = 6, so 0..2 and 6..9 are scanned. Without a list both stay at the
    // strip's end and the second scan is empty.
    int x0 = s.c1;
    int x1 = s.c1;
    if (!spec_.excluded.empty()) {
        x0 = std::clamp(spec_.excluded[i][0], j0, s.c1);
        x1 = std::clamp(spec_.excluded[i][1] + 1, x0, s.c1);
    }
    // The zeros have to be written because values_ still holds numbers of earlier trials and
    // commit copies whole tile rows.
    std::fill(out + (x0 - s.c0), out + (x1 - s.c0), 0.0);
    scan_row(spec_, k_, i, j0, x0, s.cb0, skip, out, s.c0, sums, flags, trial_near_);
    scan_row(spec_, k_, i, x1, s.c1, s.cb0, skip, out, s.c0, sums, flags, trial_near_);
}

bool PairClass::evaluate_strip(const Strip& s, bool stop_at_overlap) {
    const BodySet& rows = *spec_.rows;
    const BodySet& cols = *spec_.cols;
    // Tiles beyond the cut-off (block spheres contain any part of a block),
    // and the old energies of the tiles.
    const Sphere& row_sphere = rows.sphere(s.rb);
    for (int cb = s.cb0; cb < s.cb1; ++cb) {
        const int t = s.tile + cb - s.cb0;
        // The band widens the test, so tiles slightly past the cut-off are still scanned.
        const bool skip = gap_between(row_sphere, cols.sphere(cb)) > cutoff_ + kWatchBand;
        tile_skip_[t] = skip ? 1 : 0;
        tile_new_[t] = 0.0;
        tiles_skipped_ += skip ? 1 : 0;
        if (trial_full_) continue;
        if (tile_full_[t]) {
            tile_old_[t] = s_[block_index(s.rb, cb)];
        } else {
            double old = 0.0;
            for (int r = s.r0; r < s.r1; ++r) {
                const double* row = row_of(r);
                for (int c = col_begin(s, cb); c < col_end(s, cb); ++c) old += row[c];
            }
            tile_old_[t] = old;
        }
    }
    tiles_total_ += s.cb1 - s.cb0;

    // The new energies, row by row.
    bool overlap = false;
    for (int i = s.r0; i < s.r1; ++i) {
        RowFlags flags;
        scan(s, i, flags);
        if (flags.overlap) {
            overlap = true;
            if (stop_at_overlap) return true;
        }
    }
    return overlap;
}

// Crossing pairs are left out because the strips already recompute them; counting them here would
// add their change twice.
bool PairClass::evaluate_watch() {
    // Watched pairs that did not cross the move, decided exactly again.
    bool overlap = false;
    for (const PairRef& w : watch_) {
        if (crosses(w.r, w.c)) continue;
        const ExactPair p = exact_pair(spec_, k_, w.r, w.c);
        watch_delta_ += p.e - cached(w.r, w.c);
        updates_.push_back({w.r, w.c, p.e, p.near});
        overlap = overlap || p.overlap;
    }
    return overlap;
}

// Call it once per begin, since updates_ grows with each call. A return at the first overlap
// leaves trial_energy_ unset for this trial, which must then not be committed.
bool PairClass::evaluate(bool stop_at_overlap) {
    assert(has_trial_);
    watch_delta_ = 0.0;
    bool overlap = false;
    for (const Strip& s : strips_) {
        if (evaluate_strip(s, stop_at_overlap)) {
            overlap = true;
            if (stop_at_overlap) return true;
        }
    }
    if (!trial_full_ && evaluate_watch()) {
        overlap = true;
        if (stop_at_overlap) return true;
    }

    // The class energy: from scratch, or the accepted one updated.
    double old_total = 0.0;
    double new_total = 0.0;
    for (int t = 0; t < n_tiles_; ++t) {
        new_total += tile_new_[t];
        if (!trial_full_) old_total += tile_old_[t];
    }
    // With accepted -10, old tiles -3, new tiles -2 and a watch change of 0.5, the result is -10 +
    // 3 - 2 + 0.5 = -8.5.
    trial_energy_ = trial_full_ ? new_total : accepted_ - old_total + new_total + watch_delta_;
    // Counts the area of the strips, including skipped tiles and cells that hold no pair.
    pairs_evaluated_ += values_used_;
    return overlap;
}

void PairClass::commit_strip(const Strip& s) {
    const int width = s.c1 - s.c0;
    for (int cb = s.cb0; cb < s.cb1; ++cb) {
        const int t = s.tile + cb - s.cb0;
        const std::size_t bi = block_index(s.rb, cb);
        const int a = col_begin(s, cb);
        const int b = col_end(s, cb);
        if (!tile_skip_[t]) {
            // The trial's pair energies replace the cached ones.
            for (int r = s.r0; r < s.r1; ++r) {
                const double* from = values_.data() + s.offset +
                                     static_cast<std::int64_t>(r - s.r0) * width + (a - s.c0);
                std::memcpy(row_of(r) + a, from, sizeof(double) * (b - a));
            }
            // nz_ marks blocks that may hold nonzero cached energies, so a skipped tile has to be
            // cleared just when its block is marked.
            nz_[bi] = 1;
        } else if (nz_[bi]) {
            for (int r = s.r0; r < s.r1; ++r) std::fill(row_of(r) + a, row_of(r) + b, 0.0);
        }
        if (tile_full_[t]) {
            s_[bi] = tile_new_[t];
            // Only a full tile may drop the mark; after a partial one, other cells of the block
            // can still be nonzero.
            if (tile_skip_[t]) nz_[bi] = 0;
        } else {
            s_[bi] += tile_new_[t] - tile_old_[t];
        }
    }
}

void PairClass::commit() {
    assert(has_trial_);
    for (const Strip& s : strips_) commit_strip(s);

    // Watched pairs: their exact energies, and the next watch list.
    watch_next_.clear();
    for (const WatchUpdate& u : updates_) {
        double& slot = row_of(u.r)[u.c];
        // The block sum takes the difference from the old cached value, so this must come before
        // slot is overwritten.
        s_[block_index(spec_.rows->block_of(u.r), spec_.cols->block_of(u.c))] += u.e - slot;
        slot = u.e;
        if (u.near) watch_next_.push_back({u.r, u.c});
    }
    // After a full trial updates_ is empty, and the list is rebuilt from trial_near_ alone.
    watch_next_.insert(watch_next_.end(), trial_near_.begin(), trial_near_.end());
    std::swap(watch_, watch_next_);
    accepted_ = trial_energy_;
    has_trial_ = false;
}

// Adds up the cache from scratch, independent of accepted_, which is carried along by differences
// and can gather rounding error.
double PairClass::cached_sum() const {
    double sum = 0.0;
    for (double e : e_) sum += e;
    return sum;
}

}  // namespace mc::fast
