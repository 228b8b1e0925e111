// The fast evaluation engine of the fibre cycle. It gives the decisions,
// the random draws and (to rounding) the energies of the reference engine,
// but evaluates after a move only the body pairs that cross the changed
// fibre step, skips groups of bodies beyond the cut-offs, and keeps the pair
// energies of the accepted conformation (mc/engine/pair_class.hpp).
//
// Energies. The running energies are the accepted ones plus the change of
// the crossing pairs; they are formed from scratch (every pair evaluated
// again, caches replaced) every `refresh_interval` accepted moves, after a
// full rebuild, and whenever the cycle asks for a full evaluation (the
// pre-start moves and the evaluations it records). A full evaluation costs
// work in proportion to the fibre's length and a move does not, so fibres
// longer than `refresh_length` steps refresh in proportion less often: the
// refreshes keep their share of the work. Decisions do not depend on it (a
// pair near a decision distance is watched, and a pair's distance is formed
// again whenever a move crosses it); the running energies differ from the
// ones formed from scratch by rounding that grows with the moves in between
// (about 1e-16 relative per move).
#pragma once

#include <cstdint>
#include <memory>

#include "mc/engine/fibre_engine.hpp"

namespace mc {

/// Settings of the fast engine; the defaults are those of the fibre programs.
struct FastEngineOptions {
    /// Accepted moves between full evaluations. fibresim forms the energies
    /// from scratch at every snapshot as well (every 1000 accepted moves by
    /// default), so its runs refresh only where snapshots are further apart.
    int refresh_interval = 1024;
    /// Fibre steps up to which refresh_interval holds; a fibre of len steps
    /// beyond it refreshes every refresh_interval len / refresh_length
    /// accepted moves (0: every refresh_interval whatever the length).
    int refresh_length = 4096;
    /// Kernel build: the fastest the processor runs, or a given one (which
    /// the processor must run; all give the same bits).
    enum class Kernels { best, baseline, avx2, avx512 } kernels = Kernels::best;
    /// How the pairs within reach are found: by trees over chain-index
    /// ranges for long runs of pairs and by testing every column group for
    /// short ones (automatic), or always one way (both give the same
    /// decisions and energies to rounding).
    enum class Culling { automatic, groups, trees } culling = Culling::automatic;
};

/// What the fast engine has done, for tests and benchmarks.
struct FastEngineStats {
    long long evaluations = 0;       ///< overlap tests
    long long full_evaluations = 0;  ///< of which from scratch, plus refreshes
    int watched_pairs = 0;           ///< pairs on the watch lists now
    long long pairs = 0;             ///< body pairs evaluated
    long long groups = 0;            ///< column groups tested against a row body
    long long groups_skipped = 0;    ///< of which beyond the cut-off
};

/// Accepted moves between the full evaluations of a fibre of `fibre_steps`
/// steps under `options`.
std::int64_t refresh_every(const FastEngineOptions& options, int fibre_steps);

/// The fast engine ("fast").
std::unique_ptr<FibreEngine> make_fast_engine(const FastEngineOptions& options = {});

/// The statistics of an engine made by make_fast_engine (zero for others).
FastEngineStats fast_engine_stats(const FibreEngine& engine);

}  // namespace mc
