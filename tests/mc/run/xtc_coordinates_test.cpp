// The coordinates of XTC frames decoded: a frame made by hand (atoms in
// full and a run of differences, whose first two atoms are stored swapped)
// gives its coordinates exactly; the frames of runs and of random walks
// decode bit for bit to what the trajectory library reads from them; damaged
// frames are reported, and no damage, however random, makes the decoder
// read beyond a frame.
#include "mc/run/xtc_coordinates.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "mc/base/errors.hpp"
#include "mc/run/xtc_trajectory.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

#ifdef MC_TEST_HAVE_GROMACS
#include "gromacs/fileio/oenv.h"
#include "gromacs/fileio/trxio.h"
#include "gromacs/trajectory/trajectoryframe.h"
#include "gromacs/utility/programcontext.h"
#endif

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Bytes = std::vector<unsigned char>;

void put_word(Bytes& b, std::uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<unsigned char>(w >> shift));
}
void put_float(Bytes& b, float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    put_word(b, w);
}

// Bits most significant first, as the format packs them.
struct BitWriter {
    Bytes bytes;
    int used = 8;
    void put(std::uint64_t value, int count) {
        for (int k = count - 1; k >= 0; --k) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= static_cast<unsigned char>(((value >> k) & 1u) << (7 - used++));
        }
    }
    // Three values of the ranges `sizes` as one mixed-radix number of `bits`
    // bits, least significant byte first.
    void ints(const std::uint64_t (&v)[3], const std::uint64_t (&sizes)[3], int bits) {
        std::uint64_t number = (v[0] * sizes[1] + v[1]) * sizes[2] + v[2];
        for (; bits > 0; bits -= 8, number >>= 8) put(number & 0xff, bits < 8 ? bits : 8);
    }
};

// A frame of ten atoms on the grid of precision 1000 with bounds 0 .. 7
// (each atom in full takes 10 bits: 8 x 8 x 8 = 512 needs 10) and the
// difference size index 12 (16 values, centred on 8): atom 0 and a run of
// one difference, then atoms 2 .. 9 in full; with `run_at_end` the last atom
// starts a run there is no atom left for.
struct HandFrame {
    Bytes bytes;
    std::vector<std::array<float, 3>> expected;
};

HandFrame hand_frame(bool run_at_end = false) {
    const std::uint64_t full[10][3] = {{1, 2, 3}, {0, 0, 0}, {7, 0, 5}, {1, 1, 1}, {2, 2, 2},
                                       {3, 4, 5}, {6, 7, 0}, {0, 7, 7}, {5, 5, 5}, {4, 0, 2}};
    const std::uint64_t eight[3] = {8, 8, 8}, sixteen[3] = {16, 16, 16};
    BitWriter w;
    w.ints(full[0], eight, 10);
    w.put(1, 1);
    w.put(4, 5);                                     // run 3 (one difference), size index unchanged
    const std::uint64_t difference[3] = {9, 7, 10};  // +1, -1, +2 from atom 0
    w.ints(difference, sixteen, 12);
    w.ints(full[2], eight, 10);
    w.put(1, 1);
    w.put(1, 5);  // no run from here on
    for (int a = 3; a < 10; ++a) {
        w.ints(full[a], eight, 10);
        w.put(a == 9 && run_at_end ? 1 : 0, 1);
    }
    if (run_at_end) {
        w.put(4, 5);
        w.ints(difference, sixteen, 12);
    }
    HandFrame f;
    put_word(f.bytes, 1995);
    put_word(f.bytes, 10);
    put_word(f.bytes, 0);
    for (int k = 0; k < 10; ++k) put_float(f.bytes, 0.0f);  // time, box
    put_word(f.bytes, 10);
    put_float(f.bytes, 1000.0f);
    for (int k = 0; k < 3; ++k) put_word(f.bytes, 0);
    for (int k = 0; k < 3; ++k) put_word(f.bytes, 7);
    put_word(f.bytes, 12);
    put_word(f.bytes, static_cast<std::uint32_t>(w.bytes.size()));
    f.bytes.insert(f.bytes.end(), w.bytes.begin(), w.bytes.end());
    while (f.bytes.size() % 4 != 0) f.bytes.push_back(0);
    // The run's first two atoms come out swapped: the difference first.
    const auto nm = [](std::uint64_t g) {
        return static_cast<float>(g) * static_cast<float>(1.0 / 1000.0f);
    };
    f.expected.push_back({nm(2), nm(1), nm(5)});
    f.expected.push_back({nm(1), nm(2), nm(3)});
    for (int a = 2; a < 10; ++a)
        f.expected.push_back({nm(full[a][0]), nm(full[a][1]), nm(full[a][2])});
    return f;
}

void put_word_at(Bytes& b, std::size_t at, std::uint32_t w) {
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(w >> (24 - 8 * k));
}

std::uint32_t xdr_word(const Bytes& b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | std::uint32_t{b[at + 3]};
}

TEST(XtcCoordinates, AFrameMadeByHandDecodesToItsCoordinates) {
    const HandFrame f = hand_frame();
    std::vector<std::array<float, 3>> x;
    ASSERT_EQ(mc::decode_xtc_frame(f.bytes, 10, x), "");
    EXPECT_EQ(x, f.expected);
}

TEST(XtcCoordinates, DamagedFramesAreReportedNotRead) {
    const HandFrame good = hand_frame();
    const struct {
        const char* name;
        std::size_t at;  // the word changed
        std::uint32_t word;
        std::int64_t atoms;  // asked for
        const char* problem;
    } cases[] = {
        {"other atom count", 4, 11, 10, "not a frame of 10 atoms"},
        {"precision zero", 56, 0, 10, "a precision that is not positive"},
        {"precision of 1e-45", 56, 1, 10, "a precision too small for coordinates of finite size"},
        {"bounds out of order", 72, 0xffffffffu, 10, "coordinate bounds out of order"},
        {"size index below the table", 84, 5, 10, "a size index outside the table"},
        {"size index beyond it", 84, 200, 10, "a size index outside the table"},
    };
    for (const auto& c : cases) {
        Bytes bytes = good.bytes;
        put_word_at(bytes, c.at, c.word);
        if (c.at == 4) put_word_at(bytes, 52, c.word);
        std::vector<std::array<float, 3>> x;
        EXPECT_EQ(mc::decode_xtc_frame(bytes, c.atoms, x), c.problem) << c.name;
    }
    // More atoms than the data hold, the frame's own count agreeing.
    Bytes more = good.bytes;
    put_word_at(more, 4, 12);
    put_word_at(more, 52, 12);
    std::vector<std::array<float, 3>> x;
    EXPECT_EQ(mc::decode_xtc_frame(more, 12, x),
              "the compressed coordinates end before the last atom");
    // Far more atoms than any data of its length can hold: refused before
    // anything is made for them.
    put_word_at(more, 4, 0x7fffffff);
    put_word_at(more, 52, 0x7fffffff);
    EXPECT_EQ(mc::decode_xtc_frame(more, 0x7fffffff, x),
              "more atoms than the compressed coordinates hold");
    // A run longer than the atoms left.
    EXPECT_EQ(mc::decode_xtc_frame(hand_frame(true).bytes, 10, x),
              "a run of differences beyond the last atom");
    // A frame of few atoms holds its coordinates as plain floats.
    Bytes few;
    put_word(few, 1995);
    put_word(few, 2);
    for (int k = 0; k < 11; ++k) put_word(few, 0);  // step, time, box
    put_word(few, 2);
    for (int k = 0; k < 6; ++k) put_float(few, k == 4 ? INFINITY : 0.5f);
    EXPECT_EQ(mc::decode_xtc_frame(few, 2, x), "a coordinate that is not a finite number");
    // Data beyond the last atom's bits: the frame's bits shifted by damage.
    Bytes longer = good.bytes;
    put_word_at(longer, 88, xdr_word(longer, 88) + 4);
    longer.insert(longer.end(), 4, 0);
    EXPECT_EQ(mc::decode_xtc_frame(longer, 10, x),
              "the compressed coordinates do not end with the last atom");
}

TEST(XtcCoordinates, NoRandomDamageMakesTheDecoderReadBeyondTheFrame) {
    const HandFrame good = hand_frame();
    std::mt19937 random(17);
    int reported = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        Bytes bytes = good.bytes;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            // Anywhere from the precision on (the header's counts are the
            // cases above).
            const std::size_t at = 56 + random() % (bytes.size() - 56);
            bytes[at] = static_cast<unsigned char>(random());
        }
        std::vector<std::array<float, 3>> x;
        const std::string problem = mc::decode_xtc_frame(bytes, 10, x);
        reported += !problem.empty();
        if (problem.empty()) {
            ASSERT_EQ(x.size(), 10u);
        }
    }
    EXPECT_GT(reported, 0);
}

// A trajectory of good frames and a damaged one: those before it are read,
// the damaged one is named; a last frame cut short ends the trajectory.
TEST(XtcReader, ReadsWholeFramesAndNamesADamagedOne) {
    testsupport::TempDir dir;
    const HandFrame f = hand_frame();
    Bytes file = f.bytes;
    file.insert(file.end(), f.bytes.begin(), f.bytes.end());
    Bytes damaged = f.bytes;
    put_word_at(damaged, 84, 5);
    const auto write = [&](const Bytes& b) {
        testsupport::write_file(dir.path() / "traj.xtc", std::string(b.begin(), b.end()));
    };
    Bytes with_damaged = file;
    with_damaged.insert(with_damaged.end(), damaged.begin(), damaged.end());
    write(with_damaged);
    {
        mc::XtcReader reader(dir.file("traj.xtc"));
        std::vector<std::array<double, 3>> atoms;
        ASSERT_TRUE(reader.next(atoms));
        ASSERT_EQ(atoms.size(), 10u);
        EXPECT_DOUBLE_EQ(atoms[1][2], 10.0 * static_cast<double>(f.expected[1][2]));
        ASSERT_TRUE(reader.next(atoms));
        try {
            reader.next(atoms);
            ADD_FAILURE() << "a damaged frame read";
        } catch (const mc::Error& e) {
            EXPECT_EQ(std::string(e.what()), dir.file("traj.xtc") +
                                                 ": frame 2: a size index outside the table (a "
                                                 "damaged trajectory)");
        }
    }
    Bytes cut = file;
    cut.insert(cut.end(), f.bytes.begin(), f.bytes.begin() + 70);
    write(cut);
    mc::XtcReader reader(dir.file("traj.xtc"));
    std::vector<std::array<double, 3>> atoms;
    EXPECT_TRUE(reader.next(atoms));
    EXPECT_TRUE(reader.next(atoms));
    EXPECT_FALSE(reader.next(atoms));
}

#ifdef MC_TEST_HAVE_GROMACS

using Frames = std::vector<std::vector<std::array<float, 3>>>;

// Every frame of the trajectory `path` as the trajectory library reads it (nm).
Frames library_frames(const std::string& path) {
    setenv("GMX_TRAJECTORY_IO_VERBOSITY", "0", 1);
    gmx_output_env_t* oenv = nullptr;
    output_env_init(&oenv, gmx::getProgramContext(), gmx::TimeUnit::Default, FALSE, XvgFormat::None,
                    0);
    t_trxstatus* status = nullptr;
    t_trxframe frame{};
    Frames frames;
    for (bool read = read_first_frame(oenv, &status, path.c_str(), &frame, TRX_NEED_X); read;
         read = read_next_frame(oenv, status, &frame)) {
        auto& atoms = frames.emplace_back(static_cast<std::size_t>(frame.natoms));
        for (int i = 0; i < frame.natoms; ++i)
            for (int c = 0; c < 3; ++c) atoms[static_cast<std::size_t>(i)][c] = frame.x[i][c];
    }
    close_trx(status);
    done_frame(&frame);
    output_env_done(oenv);
    return frames;
}

// Frames of a random walk of `atoms` atoms written by the trajectory library:
// steps of lengths spread over `decades` decades from 1e-3 nm, so that the
// frames hold runs of small differences whose size steps up and down, atoms
// in full and, for wide walks, ranges beyond 2^24 grid points. A walk folded
// into a cube of `cube` nm (0: none) has ranges just below that, whose
// product needs more than 64 bits.
void write_random_walk(const std::string& path, int atoms, double decades, double cube,
                       unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> exponent(0.0, decades);
    t_trxstatus* status = open_trx(path.c_str(), "w");
    for (int f = 0; f < 3; ++f) {
        std::vector<gmx::RVec> x(static_cast<std::size_t>(atoms), {0, 0, 0});
        for (std::size_t i = 1; i < x.size(); ++i) {
            const double step = 1e-3 * std::pow(10.0, exponent(random));
            for (int c = 0; c < 3; ++c) {
                double v = x[i - 1][c] + step * normal(random);
                if (cube > 0) v -= cube * std::floor(v / cube);
                x[i][c] = static_cast<real>(v);
            }
        }
        t_trxframe frame;
        clear_trxframe(&frame, TRUE);
        frame.natoms = atoms;
        frame.bX = TRUE;
        frame.x = as_rvec_array(x.data());
        frame.bPrec = TRUE;
        frame.prec = 1000;
        frame.bBox = TRUE;
        write_trxframe(status, &frame, nullptr);
    }
    close_trx(status);
}

#endif

// The frames of runs of several fibres, and frames of random walks that
// reach every branch of the format, decode to the very single-precision
// values the trajectory library reads from them.
TEST(XtcCoordinates, FramesDecodeBitForBitToWhatTheTrajectoryLibraryReads) {
#ifndef MC_TEST_HAVE_GROMACS
    GTEST_SKIP() << "built without the GROMACS library (libgromacs-dev): no trajectory to "
                    "compare with";
#else
    testsupport::TempDir dir;
    std::vector<std::string> files;
    const std::pair<const char*, testsupport::FibreCase> fibres[] = {
        {"two_cores", {testsupport::kTwoCorePositions, testsupport::two_core_linker()}},
        {"twelve", testsupport::example12_case()},
        {"six_repeats", testsupport::repeated_unit_case(6)},
    };
    for (const auto& [name, fibre] : fibres) {
        const fs::path root = dir.path() / name;
        fs::create_directory(root);
        testsupport::copy_data_files(root, testsupport::kFibreDataFiles);
        testsupport::write_file(root / "pos.dat", fibre.positions);
        testsupport::write_file(root / "seq.dat", fibre.sequence);
        testsupport::ProgramOptions options;
        options.cwd = root;
        options.env = {{"MC_SEED", "5"}};
        options.args = {"pos.dat", "seq.dat", "run"};
        const testsupport::ProgramRun prep = testsupport::run_program("fibreprep", options);
        ASSERT_EQ(prep.exit_status, 0) << name << ": " << prep.err;
        options.args = {"--outputs", "compact", "pos.dat", "seq.dat", "3", "x", "run"};
        const testsupport::ProgramRun run = testsupport::run_program("fibresim", options);
        ASSERT_EQ(run.exit_status, 0) << name << ": " << run.err;
        files.push_back((root / "run/output_pos/traj_000000.xtc").string());
    }
    const struct {
        const char* name;
        int atoms;
        double decades;
        double cube;
    } walks[] = {{"walk", 3000, 5.0, 0.0},
                 {"wide_walk", 300, 8.0, 0.0},
                 {"folded_walk", 1000, 7.0, 12000.0},
                 {"few_atoms", 7, 3.0, 0.0}};
    for (const auto& w : walks) {
        files.push_back(dir.file(std::string(w.name) + ".xtc"));
        write_random_walk(files.back(), w.atoms, w.decades, w.cube, 11);
    }

    for (const std::string& file : files) {
        const Frames expected = library_frames(file);
        ASSERT_GE(expected.size(), 2u) << file;
        mc::XtcReader reader(file);
        std::vector<std::array<double, 3>> atoms;
        for (const auto& want : expected) {
            ASSERT_TRUE(reader.next(atoms)) << file;
            ASSERT_EQ(atoms.size(), want.size()) << file;
            for (std::size_t i = 0; i < want.size(); ++i) {
                for (std::size_t c = 0; c < 3; ++c) {
                    // Angstrom: the file's nanometres times 10, exact in
                    // double, so equal doubles are equal floats.
                    const double nm = atoms[i][c] / 10.0;
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(nm),
                              std::bit_cast<std::uint64_t>(static_cast<double>(want[i][c])))
                        << file << ": atom " << i << ", coordinate " << c;
                }
            }
        }
        EXPECT_FALSE(reader.next(atoms)) << file;
    }
#endif
}

}  // namespace
