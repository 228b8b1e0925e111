// Whether a checkpoint read back fits the run it is to continue: its counts,
// ranges and offsets against the fibre, the run's length, one another, the
// journals and the trajectory. A continuation checks all of it before it
// changes anything in the tree, so that a damaged or foreign checkpoint
// stops it with one line instead of being copied into the run.
#pragma once

#include <cstdint>
#include <string>

#include "mc/fibre/fibre_model.hpp"
#include "mc/run/checkpoint.hpp"

namespace mc {

/// The largest elastic energy of one flexible step a checkpoint may hold,
/// in units of the run's elastic divisor x k_B T: far above what a start
/// within the input ranges gives (at most 7206 kcal/mol over the shipped
/// tables, 1.8 x 10^4 k_B T at 200 K and divisor 1) and what the moves of a
/// run, which draw the energy down towards a few k_B T per step, reach; low
/// enough to keep every coordinate of the fibre within what the engines can
/// place.
inline constexpr double kMaxStepEnergyKt = 1e6;

/// Throws mc::Error "<root>/checkpoint/checkpoint.json: <what> (the
/// checkpoint does not fit this run)", or the same naming a journal or the
/// trajectory, unless `c` fits the fibre of `model` and a run of
/// `iterations` iterations:
///   - the flexible steps, parameters and per-step energies are those of the
///     fibre: each step's energy is the one its parameters give (relative
///     1e-9) and below kMaxStepEnergyKt;
///   - the move index lies within the run, the planned iterations are whole
///     thousands, the every-move count is the move index, accepted moves are
///     at most the overlap-free ones and the moves made, a pre-start repeat
///     only before the third move, an energy row per snapshot, at most one
///     snapshot at the start and one every snapshot_every accepted moves, a
///     trajectory frame for at most every snapshot (for each of them with
///     compact outputs), and the elastic energy the next move starts from
///     that of the accepted state;
///   - the generator's state is one the generator saves;
///   - every journal holds the entries counted: moves of flexible steps of
///     the fibre (unless the run only counts them: compact outputs), energy
///     rows in the order of the moves, at moves made, snapshot_every
///     accepted moves apart from the start (0) or the first (snapshot_every);
///   - the trajectory's first trajectory_bytes bytes are trajectory_frames
///     whole frames of the fibre's atoms (never cut inside a frame).
void check_checkpoint_fits(const Checkpoint& c, const FibreModel& model, const std::string& root,
                           std::int64_t iterations);

}  // namespace mc
