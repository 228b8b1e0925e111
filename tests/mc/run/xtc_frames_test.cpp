// Frames of an XTC file told from their headers: the length of a frame of
// few atoms (uncompressed) and of many (compressed, padded to 4 bytes), and
// a trajectory's first bytes as whole frames or not.
#include "mc/run/xtc_frames.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

using ::testing::HasSubstr;

void put_int(std::vector<unsigned char>& bytes, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<unsigned char>(u >> shift));
}

// A frame as the writer lays it out: magic, atoms, step, time, box, atoms;
// for more than nine atoms the precision, bounds, small index and byte
// count, then the coordinates padded to 4 bytes.
std::vector<unsigned char> frame(std::int32_t atoms, std::int32_t compressed, int step = 0) {
    std::vector<unsigned char> f;
    put_int(f, 1995);
    put_int(f, atoms);
    put_int(f, step);
    for (int i = 0; i < 10; ++i) put_int(f, 0);  // time and box
    put_int(f, atoms);
    if (atoms <= 9) {
        f.resize(f.size() + 12 * static_cast<std::size_t>(atoms), 0);
        return f;
    }
    for (int i = 0; i < 8; ++i) put_int(f, 0);  // precision, bounds, small index
    put_int(f, compressed);
    f.resize(f.size() + (static_cast<std::size_t>(compressed) + 3) / 4 * 4, 0xab);
    return f;
}

TEST(XtcFrames, LengthsFromTheHeaders) {
    EXPECT_EQ(mc::xtc_frame_length(frame(9, 0)), 56 + 12 * 9);
    EXPECT_EQ(mc::xtc_frame_length(frame(2114, 9193)), 92 + 9196);
    EXPECT_EQ(mc::xtc_frame_length(frame(2114, 9196), 2114), 92 + 9196);
    // Not a frame: another atom count than asked for, another magic number,
    // a header cut short.
    EXPECT_EQ(mc::xtc_frame_length(frame(2114, 9196), 2115), 0);
    std::vector<unsigned char> other = frame(20, 40);
    other[3] = 0;
    EXPECT_EQ(mc::xtc_frame_length(other), 0);
    const std::vector<unsigned char> whole = frame(20, 40);
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + 80);
    EXPECT_EQ(mc::xtc_frame_length(cut), 0);
}

TEST(XtcFrames, ATrajectoryIsCutOnlyWhereAFrameEnds) {
    testsupport::TempDir dir;
    std::string bytes;
    for (int step = 0; step < 3; ++step) {
        const std::vector<unsigned char> f = frame(30, 101 + step, step);
        bytes.append(f.begin(), f.end());
    }
    const std::string path = dir.file("traj.xtc");
    testsupport::write_file(path, bytes + "a part of a fourth frame");
    const std::int64_t first = 92 + 104, second = first + 92 + 104, third = second + 92 + 104;
    EXPECT_NO_THROW(mc::check_xtc_frames(path, 0, 0, 30, "checkpoint"));
    EXPECT_NO_THROW(mc::check_xtc_frames(path, second, 2, 30, "checkpoint"));
    EXPECT_NO_THROW(mc::check_xtc_frames(path, third, 3, 30, "checkpoint"));
    const auto refusal = [&](std::int64_t at, std::int64_t frames, std::int64_t atoms) {
        try {
            mc::check_xtc_frames(path, at, frames, atoms, "checkpoint");
        } catch (const mc::Error& e) {
            return std::string(e.what());
        }
        return std::string("(accepted)");
    };
    EXPECT_EQ(refusal(second - 8, 2, 30), "checkpoint: " + std::to_string(second - 8) +
                                              " bytes of 2 frames, but " + path +
                                              " has no frame of 30 atoms ending there");
    EXPECT_THAT(refusal(second, 3, 30), HasSubstr(path + " holds 2 frames there"));
    EXPECT_THAT(refusal(first, 1, 31), HasSubstr("has no frame of 31 atoms ending there"));
    EXPECT_THAT(refusal(third + 24, 4, 30), HasSubstr("has no frame of 30 atoms ending there"));
}

}  // namespace
