/*
 * Finds where XTC frames end from header words alone, leaving coordinates undecoded.
 * xtc_frame_length turns the first bytes of one frame into its length, and check_xtc_frames walks
 * a file by adding up those lengths. A length of 0 means no frame begins there and ends the walk.
 */
#include "mc/run/xtc_frames.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

constexpr std::int32_t kXtcMagic = 1995;
// Bytes before the coordinates of a frame of at most nine atoms, which are
// written uncompressed (three floats each).
constexpr std::int64_t kSmallHeadBytes = 56;

// Joined as unsigned, so a top byte of 0x80 or more gives a negative value without shifting into a
// sign bit; the caller must ensure that at + 3 lies inside the span.
std::int32_t xdr_int(std::span<const unsigned char> bytes, std::size_t at) {
    const std::uint32_t u = (std::uint32_t{bytes[at]} << 24) |
                            (std::uint32_t{bytes[at + 1]} << 16) |
                            (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    return static_cast<std::int32_t>(u);
}

}  // namespace

std::int64_t xtc_frame_length(std::span<const unsigned char> head, std::int64_t atoms) {
    if (head.size() < static_cast<std::size_t>(kSmallHeadBytes)) return 0;
    const std::int32_t n = xdr_int(head, 4);
    if (xdr_int(head, 0) != kXtcMagic || n < 0 || xdr_int(head, 52) != n ||
        (atoms >= 0 && n != atoms)) {
        return 0;
    }
    if (n <= 9) return kSmallHeadBytes + 12 * std::int64_t{n};
    if (head.size() < kXtcHeadBytes) return 0;
    const std::int32_t compressed = xdr_int(head, 88);
    if (compressed < 0) return 0;
    // Widened before adding 3, so a count near the 32-bit limit cannot overflow; 13 compressed
    // bytes pad to 16, giving 92 + 16 = 108.
    return static_cast<std::int64_t>(kXtcHeadBytes) + (std::int64_t{compressed} + 3) / 4 * 4;
}

void check_xtc_frames(const std::string& path, std::int64_t bytes, std::int64_t frames,
                      std::int64_t atoms, const std::string& what) {
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Error(what + ": cannot read " + path + ": " + std::strerror(errno));
    std::int64_t at = 0, counted = 0;
    while (at < bytes && counted <= frames) {
        unsigned char head[kXtcHeadBytes];
        const ssize_t got = ::pread(fd, head, sizeof head, static_cast<off_t>(at));
        const std::int64_t length =
            got > 0 ? xtc_frame_length({head, static_cast<std::size_t>(got)}, atoms) : 0;
        if (length == 0) break;
        at += length;
        ++counted;
    }
    ::close(fd);
    // A frame that straddles the limit leaves `at` beyond it: two nine-atom frames of 164 bytes
    // checked against 300 bytes end at 328 and throw.
    if (at != bytes || counted != frames) {
        throw Error(what + ": " + std::to_string(bytes) + " bytes of " + std::to_string(frames) +
                    " frames, but " + path +
                    (at == bytes
                         ? " holds " + std::to_string(counted) + " frames there"
                         : " has no frame of " + std::to_string(atoms) + " atoms ending there"));
    }
}

}  // namespace mc
