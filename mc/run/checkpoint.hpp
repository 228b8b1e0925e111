// The checkpoint of a fibresim run, "<root>/checkpoint/": everything a
// continued run needs to go on exactly as the run would have gone on.
//
//   checkpoint.json   the state at the last point from which the run goes on
//                     exactly (a snapshot, or the start): the flexible step
//                     parameters and their energies at full precision, the
//                     generator's state, the cycle's cursor and counters, the
//                     accepted energies, how many entries of each journal
//                     and how many bytes of the trajectory belong to it, and
//                     the run's arguments and planned iterations, the
//                     conditions of the run (the record's "model" section)
//                     and its outputs (mc/run/output_choice.hpp);
//   *.journal         the move tables (not with compact outputs, which only
//                     count them) and the energy rows as the run makes them
//                     (binary, native byte order: an int per move, eight
//                     doubles per energy row), written out at every
//                     checkpoint and whenever a buffer is full: the entries
//                     beyond those the checkpoint counts are cut off when a
//                     run is continued.
//
// checkpoint.json is replaced as a whole (a temporary file renamed), after
// the journals it counts are written, so that the last good checkpoint is
// never lost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/random.hpp"
#include "mc/engine/fibre_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/run/fibre_cycle.hpp"

namespace mc {

/// The checkpoint directory under an output root.
std::string checkpoint_dir(const std::string& root);

/// What a checkpoint holds besides the conformation and the cycle record.
struct CheckpointRun {
    std::string positions_path;  ///< arguments of the run, as given
    std::string sequence_path;
    std::string label;
    std::int64_t planned_iterations = 0;  ///< iterations the run was asked for
    std::int64_t trajectory_bytes = 0;    ///< length of the trajectory at the checkpoint
    std::int64_t trajectory_frames = 0;
};

/// Writes the checkpoints of one run: the journals grow, checkpoint.json is
/// replaced.
class CheckpointWriter {
  public:
    /// A fresh run (`continued` false: the checkpoint directory is created
    /// and emptied, and the record's tables stream to new journals) or a
    /// continued one (restore_checkpoint has set the tables going on).
    /// Throws mc::Error naming the directory or file that cannot be made.
    CheckpointWriter(std::string root, CycleRecord& record, bool continued);

    /// Writes out the record's journals and replaces checkpoint.json with
    /// the state of `c`, `record` (its cursor) and the generator. Throws
    /// mc::Error naming the file that cannot be written.
    void write(const AcceptedConformation& c, CycleRecord& record, const CheckpointRun& run);

  private:
    std::string dir_;
};

/// A checkpoint as read back.
struct Checkpoint {
    CheckpointRun run;
    GeneratorState generator{};
    CycleCursor cursor;
    std::int64_t snapshots = 0;
    double accepted_elastic = 0.0, accepted_total = 0.0, trial_total = 0.0;
    bool any_trial = false;
    std::int64_t flexible_steps = 0;  ///< itot_mc of the fibre it was written for
    std::vector<double> helpars_mc;   ///< 6 x itot_mc, parameter-major
    std::vector<double> step_energy;  ///< itot_mc
    /// Entries of the journals that belong to the checkpoint.
    std::int64_t every_move = 0, overlap_free = 0, accepted = 0, energy_rows = 0;
    /// The conditions of the run (a checkpoint from before they were kept:
    /// none, and the run had the defaults).
    std::optional<ModelSettings> settings;
    /// What the run writes (a checkpoint from before the choice: all, every
    /// 1000 accepted moves).
    OutputChoice outputs;
};

/// Reads "<root>/checkpoint/checkpoint.json" (checked as an input file is,
/// every value for its kind and range) and refuses journals and a trajectory
/// under `root` that are links or special files. Throws mc::Error with one
/// line naming the file (and the key) when it is missing or damaged.
Checkpoint read_checkpoint(const std::string& root);

/// Records in the checkpoint under `root` that the run is now planned for
/// `planned_iterations` (a continuation that extends it), before anything
/// else of the tree changes: a continuation stopped before its first
/// checkpoint is then finished, extension and all, by the next. Throws
/// mc::Error naming the file when it cannot be read or written.
void record_planned_iterations(const std::string& root, long long planned_iterations);

/// Puts a checkpoint's state into a conformation set up from the same
/// inputs (parameters, energies, the conformation rebuilt from them, and
/// `engine` told) and into `record`: counters, energies, cursor, outputs,
/// and the tables streaming on to their journals, each cut to the entries
/// the checkpoint counts (or counting on); then restores the generator. Throws mc::Error when the
/// checkpoint does not fit the fibre or a journal is shorter than it counts.
void restore_checkpoint(const Checkpoint& checkpoint, const std::string& root, Conformation& c,
                        FibreEngine& engine, CycleRecord& record);

}  // namespace mc
