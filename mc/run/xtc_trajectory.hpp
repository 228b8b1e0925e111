// The trajectory of a fibre run in one file,
// "<root>/output_pos/traj_000000.xtc": one frame per snapshot with the atoms
// of the snapshot's GRO file (base pair 0, the base pairs, the nucleosome
// centres; nanometres) and its box, written through the GROMACS library.
// Frames are appended as the run goes and on continuation; the file is cut
// back to a known length (the checkpoint's) before a continued run appends.
// Built without the library, the writer is absent: available() says so and
// the programs tell the user that no trajectory file is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mc/fibre/conformation.hpp"

namespace mc {

/// The trajectory's path under an output root.
std::string xtc_path(const std::string& root);

class XtcTrajectory {
  public:
    /// Whether this build writes trajectory files.
    static bool available();

    /// The trajectory under `root`: a new empty file when `bytes` is 0, else
    /// the existing file cut to its first `bytes` bytes, which hold `frames`
    /// frames. Throws mc::Error naming the file when it cannot be made or is
    /// shorter than `bytes`, and when the build has no trajectory writer.
    XtcTrajectory(const std::string& root, std::int64_t bytes, std::int64_t frames);
    ~XtcTrajectory();
    XtcTrajectory(const XtcTrajectory&) = delete;
    XtcTrajectory& operator=(const XtcTrajectory&) = delete;

    /// Appends the frame of the accepted conformation (its base-pair origins
    /// and nucleosome centres), numbered `step`; the file is complete after
    /// every call. Throws mc::Error "<path>: cannot write file: <reason>" on
    /// a write error, the file cut back to its length before the call.
    void append(const AcceptedConformation& c, std::int64_t step);

    std::int64_t bytes() const { return bytes_; }
    std::int64_t frames() const { return frames_; }
    const std::string& path() const { return path_; }

  private:
    /// The length of the frame of `atoms` atoms that begins at bytes() in
    /// the file, or 0 when none whole begins there.
    std::int64_t appended_frame_length(std::int64_t atoms) const;

    std::string path_;
    std::int64_t bytes_ = 0;
    std::int64_t frames_ = 0;
};

}  // namespace mc
