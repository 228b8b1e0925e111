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
// pre-start moves and the evaluations it records).
#pragma once

#include <memory>

#include "mc/engine/fibre_engine.hpp"

namespace mc {

/// Settings of the fast engine; the defaults are those of the fibre programs.
struct FastEngineOptions {
    int refresh_interval = 256;  ///< accepted moves between full evaluations
    /// Kernel build: the AVX2 one when the processor has it, or the
    /// x86-64 baseline (both give the same bits).
    enum class Kernels { best, baseline } kernels = Kernels::best;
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

/// The fast engine ("fast").
std::unique_ptr<FibreEngine> make_fast_engine(const FastEngineOptions& options = {});

/// The statistics of an engine made by make_fast_engine (zero for others).
FastEngineStats fast_engine_stats(const FibreEngine& engine);

}  // namespace mc
