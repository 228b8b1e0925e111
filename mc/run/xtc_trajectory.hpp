// The trajectory of a fibre run in one file,
// "<root>/output_pos/traj_000000.xtc": one frame per snapshot with the atoms
// of the snapshot's GRO file (base pair 0, the base pairs, the nucleosome
// centres; nanometres) and its box, written through the GROMACS library.
// Frames are appended as the run goes and on continuation; the file is cut
// back to a known length (the checkpoint's) before a continued run appends.
// Built without the library, the writer and the reader are absent:
// available() says so and the programs tell the user that no trajectory file
// is written or read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

/// Reads the frames of a trajectory in order, decoding each itself
/// (mc/run/xtc_coordinates.hpp) rather than through the trajectory library,
/// whose reader a damaged frame drives beyond its buffers: a damaged frame
/// is reported, never read past. Needs no trajectory library.
class XtcReader {
  public:
    /// Opens the trajectory at `path`, which must be a regular file; throws
    /// mc::Error naming the file (InputError for a FIFO, a device, ...) when
    /// it cannot be read.
    explicit XtcReader(const std::string& path);
    ~XtcReader();
    XtcReader(const XtcReader&) = delete;
    XtcReader& operator=(const XtcReader&) = delete;

    /// The next frame's atoms, converted from nanometres to angstrom, into
    /// `atoms` (x, y, z each); false at the end of the file (a last frame
    /// cut short counts as its end). Throws mc::Error "<path>: frame <k>:
    /// <what is wrong>" for a damaged frame or one of another atom count
    /// than the first.
    bool next(std::vector<std::array<double, 3>>& atoms);

  private:
    std::string path_;
    int fd_ = -1;
    std::int64_t offset_ = 0;  ///< where the next frame begins
    std::int64_t frame_ = 0;   ///< its number
    std::int64_t atoms_ = -1;  ///< atoms of every frame (the first's), -1 before it
    std::vector<unsigned char> bytes_;
    std::vector<std::array<float, 3>> x_;
};

}  // namespace mc
