// XtcReader (mc/run/xtc_trajectory.hpp): the frames of a trajectory read one
// after the other and decoded by mc/run/xtc_coordinates.hpp.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "mc/base/errors.hpp"
#include "mc/base/parse.hpp"
#include "mc/run/xtc_coordinates.hpp"
#include "mc/run/xtc_frames.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

namespace {

constexpr double kAngstromPerNm = 10.0;

// Reads up to `count` bytes at `offset`; the number read (fewer at the end).
std::size_t read_at(int fd, unsigned char* into, std::size_t count, std::int64_t offset,
                    const std::string& path) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into + got, count - got,
                                  static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(path + ": cannot read file: " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

XtcReader::XtcReader(const std::string& path)
    : path_(path), fd_(open_input_file(path, std::numeric_limits<long long>::max())) {}

XtcReader::~XtcReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool XtcReader::next(std::vector<std::array<double, 3>>& atoms) {
    // The frame's header: its length and atom count; a header cut short is
    // the end of a trajectory still being written.
    unsigned char head[kXtcHeadBytes];
    const std::size_t got = read_at(fd_, head, sizeof head, offset_, path_);
    const std::int64_t length = xtc_frame_length({head, got}, atoms_);
    if (length == 0) {
        if (got < sizeof head) return false;
        throw Error(path_ + ": frame " + std::to_string(frame_) + ": not a frame" +
                    (atoms_ >= 0 ? " of " + std::to_string(atoms_) + " atoms" : std::string()) +
                    " (a damaged trajectory)");
    }
    // A frame longer than the file is one cut short (or a damaged length):
    // the end, with nothing allocated for it.
    struct stat file {};
    if (::fstat(fd_, &file) != 0 || offset_ + length > static_cast<std::int64_t>(file.st_size))
        return false;
    // The whole frame, then its coordinates.
    bytes_.resize(static_cast<std::size_t>(length));
    if (read_at(fd_, bytes_.data(), bytes_.size(), offset_, path_) < bytes_.size()) return false;
    const std::int64_t count = (std::int64_t{head[4]} << 24) | (std::int64_t{head[5]} << 16) |
                               (std::int64_t{head[6]} << 8) | std::int64_t{head[7]};
    const std::string problem = decode_xtc_frame(bytes_, count, x_);
    if (!problem.empty()) {
        throw Error(path_ + ": frame " + std::to_string(frame_) + ": " + problem +
                    " (a damaged trajectory)");
    }
    atoms_ = count;
    offset_ += length;
    ++frame_;
    atoms.resize(x_.size());
    for (std::size_t i = 0; i < x_.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c)
            atoms[i][c] = static_cast<double>(x_[i][c]) * kAngstromPerNm;
    }
    return true;
}

}  // namespace mc
