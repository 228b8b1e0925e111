// One class of body pairs of the fast fibre engine (reduced beads among
// themselves, nucleosomes and beads, phosphate beads, ...): the pair energies
// of the last accepted conformation, kept per pair and summed per block of
// pairs, and the evaluation of a trial conformation.
//
// A move at fibre step k leaves the bodies before k in place and moves the
// bodies after k rigidly; only pairs that cross the move (one body on each
// side, or a body at the move itself) change their distance. A trial
// evaluates those pairs, one row block against the column blocks at a time
// (a strip of tiles), skips a tile whose bounding spheres lie beyond the
// class's cut-off, and forms the class energy as the accepted energy minus
// the old and plus the new energies of the crossing pairs.
//
// Exactness. Every crossing pair is decided from the same coordinates by
// the same arithmetic as in the reference routines (mc/pair_kernels.hpp), so
// overlap and window decisions on it are those of the reference. A pair that
// did not cross keeps its cached energy; its true distance may have drifted
// by rounding in the rigid rebuild, by far less than kWatchBand between two
// full evaluations. Pairs whose last exact distance lay within kWatchBand of
// a decision distance are kept on a watch list and decided exactly in every
// trial, so that no decision can differ from the reference.
#pragma once

#include <cstdint>
#include <vector>

#include "mc/pair_kernels.hpp"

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
    /// Sizes the caches for `spec` (blocks of the row and the column set)
    /// and clears them. Allocates every buffer a trial needs.
    void init(PairSpec spec);

    /// Starts a trial: every pair (full) or the pairs that cross `split`.
    void begin_full();
    void begin_incremental(const Split& split);

    /// Evaluates the trial (for an incremental one also the watched pairs
    /// that do not cross). Returns true when a pair overlaps; with
    /// `stop_at_overlap` it returns at the first one, leaving the trial
    /// incomplete.
    bool evaluate(bool stop_at_overlap);

    /// Energy of the trial and of the accepted conformation (eV).
    double trial_energy() const { return trial_energy_; }
    double accepted_energy() const { return accepted_; }
    bool has_trial() const { return has_trial_; }

    /// The evaluated trial becomes the accepted state; or it is dropped.
    void commit();
    void drop() { has_trial_ = false; }

    /// Pairs on the watch list; the cached pair energies re-summed.
    int watched() const { return static_cast<int>(watch_.size()); }
    double cached_sum() const;
    /// Cached pair energy of row r and column c.
    double cached(int r, int c) const { return e_[static_cast<std::size_t>(r) * ncols_ + c]; }

    /// Pairs evaluated, tiles considered and tiles skipped by all trials.
    long long pairs_evaluated() const { return pairs_evaluated_; }
    long long tiles_total() const { return tiles_total_; }
    long long tiles_skipped() const { return tiles_skipped_; }

  private:
    // The rows of one row block inside one rectangle of the trial, against
    // the rectangle's columns, one tile per column block.
    struct Strip {
        int rb, r0, r1;       // row block and rows
        int c0, c1;           // columns
        int cb0, cb1;         // column blocks
        int tile;             // index of the first tile
        std::int64_t offset;  // values, (r1 - r0) x (c1 - c0) row by row
    };
    struct WatchUpdate {
        int r, c;
        double e;
        bool near;
    };

    void add_rect(int r0, int r1, int c0, int c1);
    bool crosses(int r, int c) const;
    bool evaluate_strip(const Strip& s, bool stop_at_overlap);
    bool evaluate_watch();
    void scan(const Strip& s, int i, RowFlags& flags);
    void commit_strip(const Strip& s);
    int col_begin(const Strip& s, int cb) const;
    int col_end(const Strip& s, int cb) const;
    double* row_of(int r) { return e_.data() + static_cast<std::size_t>(r) * ncols_; }
    const double* row_of(int r) const { return e_.data() + static_cast<std::size_t>(r) * ncols_; }
    std::size_t block_index(int rb, int cb) const {
        return static_cast<std::size_t>(rb) * static_cast<std::size_t>(ncb_) + cb;
    }

    PairSpec spec_;
    KernelConstants k_{PairSpec{}};  // replaced by init()
    int nrows_ = 0, ncols_ = 0, nrb_ = 0, ncb_ = 0;
    double cutoff_ = 0.0;

    // Accepted state: pair energies, their sums per block pair and whether a
    // block pair may hold a non-zero energy.
    std::vector<double> e_;
    std::vector<double> s_;
    std::vector<std::uint8_t> nz_;
    double accepted_ = 0.0;
    std::vector<PairRef> watch_;

    // Trial: strips and their tiles, the new pair energies, watched pairs.
    bool has_trial_ = false;
    bool trial_full_ = false;
    Split split_;
    std::vector<Strip> strips_;
    int n_tiles_ = 0;
    std::vector<double> tile_old_, tile_new_;
    std::vector<std::uint8_t> tile_full_, tile_skip_;
    std::vector<double> values_;
    std::int64_t values_used_ = 0;
    std::vector<PairRef> trial_near_;
    std::vector<WatchUpdate> updates_;
    std::vector<PairRef> watch_next_;
    double watch_delta_ = 0.0;
    double trial_energy_ = 0.0;
    long long pairs_evaluated_ = 0, tiles_total_ = 0, tiles_skipped_ = 0;
};

}  // namespace mc::fast
