// The frames of an XTC file as the trajectory writer makes them, read from
// their headers alone: each frame begins with the magic number 1995, its
// atom count, step, time and box, and (for more than nine atoms) the
// precision, the bounds and the byte count of its compressed coordinates,
// all as big-endian 4-byte XDR words; the coordinates are padded to 4 bytes.
// A continuation uses this to tell where frames end, so that a trajectory
// is never cut or appended to inside a frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace mc {

/// Bytes of a frame's header up to and including its byte count.
inline constexpr std::size_t kXtcHeadBytes = 92;

/// The length in bytes of the frame whose first bytes are `head` (at least
/// 56, kXtcHeadBytes for more than nine atoms), or 0 when they do not begin
/// a frame (of `atoms` atoms, unless `atoms` is negative).
std::int64_t xtc_frame_length(std::span<const unsigned char> head, std::int64_t atoms = -1);

/// Throws mc::Error "<what>: <reason>" unless the first `bytes` bytes of
/// the XTC file `path` are exactly `frames` whole frames of `atoms` atoms
/// each (`bytes` at the end of a frame). Reads the headers only.
void check_xtc_frames(const std::string& path, std::int64_t bytes, std::int64_t frames,
                      std::int64_t atoms, const std::string& what);

}  // namespace mc
