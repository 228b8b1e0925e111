// The snapshots of a fibre run, read in order: from the numbered XYZ files
// of a run that writes all outputs, or from the frames of its trajectory
// (compact outputs: the frame's atoms are base pair 0, the base pairs and
// the nucleosome centres, at the trajectory's precision of 0.01 angstrom).
// Only the snapshots of the run that "<root>/run.json" describes are read:
// files or frames beyond the number it records (an earlier run's, or one
// being written) are left alone. A record from before the count was kept
// gives every numbered file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mc/analysis/vec3.hpp"
#include "mc/run/output_choice.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

/// One snapshot: its number (the files' and the energy table's), the
/// base-pair origins (base pair 0 first) and the nucleosome centres, in angstrom.
struct Snapshot {
    int number = 0;
    std::vector<Vec3> origins;
    std::vector<Vec3> centres;
};

/// What the run record says of a run's snapshots.
struct RecordedSnapshots {
    OutputSet outputs = OutputSet::all;
    std::optional<std::int64_t> count;  ///< snapshots complete, when recorded
};

/// The snapshots that "<root>/run.json" records of a fibre run (all outputs
/// and no count without a fibresim record). Throws mc::Error naming the
/// record when it is damaged.
RecordedSnapshots recorded_snapshots(const std::string& root);

class SnapshotReader {
  public:
    /// The snapshots of the run under `root`, each with `nucleosomes`
    /// centres. Throws mc::Error naming the directory or the trajectory
    /// when the run has no snapshot to read.
    SnapshotReader(const std::string& root, std::size_t nucleosomes);

    /// The next snapshot into `s`; false after the last. Throws mc::Error
    /// (InputError for a text file) naming the file, and the frame, that
    /// does not hold a snapshot of the run.
    bool next(Snapshot& s);

    /// Where snapshot `number` was read, for messages: its centres file,
    /// or the trajectory and the frame.
    std::string where(int number) const;
    /// Where centres `i` and `j` (0-based) of a snapshot stand, for
    /// messages: "lines 3 and 5" of a file, "atoms 2104 and 2106" of a frame.
    std::string centre_places(std::size_t i, std::size_t j) const;

    /// The file whose time tells when the last snapshot was written.
    std::string last_written(int last_number) const;

    bool from_trajectory() const { return trajectory_ != nullptr; }

    /// After the last snapshot: a line saying how many of the snapshots the
    /// record counts were missing (removed files, a trajectory cut short),
    /// or empty.
    std::string shortfall() const;

  private:
    void split(const std::vector<std::array<double, 3>>& atoms, Snapshot& s, int number);

    std::string root_;
    std::size_t nucleosomes_;
    std::vector<int> numbers_;  ///< the files to read (all outputs)
    std::size_t next_ = 0;
    std::optional<std::int64_t> recorded_;
    std::unique_ptr<XtcReader> trajectory_;
    std::vector<std::array<double, 3>> atoms_;
    std::size_t base_pairs_ = 0;  ///< atoms before the centres, from the first frame
};

}  // namespace mc
