// The coordinates of one XTC frame decoded from its bytes, with every count,
// index and length the bytes give checked before it is used: a damaged frame
// is reported, never read past its end or into a wrong size. The layout is
// the one the trajectory writer makes (mc/run/xtc_frames.hpp for the
// header): integers on a grid of 1 / precision nm, bounded by minint and
// maxint; each atom either in full, as a mixed-radix number of the three
// ranges, or as a small difference from the atom before it in runs whose
// size (an index into a table of sizes growing by 2^(1/3)) steps up or down
// between runs; the first two atoms of a run stored in swapped order. Bits
// are read most significant first.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mc {

/// Decodes the frame `frame` (its bytes from the magic number on, exactly
/// xtc_frame_length of them) of `atoms` atoms into `x` (nm, as the file's
/// single-precision values). Returns an empty string, or what is wrong with
/// the frame ("the atom count ...", "the compressed coordinates end before
/// the last atom", ...) without reading beyond it.
std::string decode_xtc_frame(std::span<const unsigned char> frame, std::int64_t atoms,
                             std::vector<std::array<float, 3>>& x);

}  // namespace mc
