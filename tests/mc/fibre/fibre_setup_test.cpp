/*
 * Runs the readers and checks that turn a user's input into a fibre's setup, mostly on small files
 * written to a temporary directory. Position files are first counted, then read with that count,
 * then checked against the linker length. Further tests cover the sizes derived from the linker
 * and the cores, the iteration argument and the output directories. Bad input must stop with an
 * error whose text names the offending value or the missing directories, so the message wording is
 * tested too.
 */
#include "mc/fibre/fibre_setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;
using testsupport::write_file;

TEST(NucleosomePositions, CountsTheNumbersTheFileHolds) {
    TempDir dir;
    for (const char* text : {"10 180", "10 180\n", "10 180 \n", " 10  180\n\n", "10\n180\r\n"}) {
        write_file(dir.file("pos.dat"), text);
        EXPECT_EQ(mc::get_num_nucl(dir.file("pos.dat")), 2) << text;
    }
    ::testing::internal::CaptureStdout();
    // The last argument turns on an echo of index and position to standard output, one pair per
    // line.
    const std::vector<int> p = mc::get_nucl_pos(2, dir.file("pos.dat"), true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "0 10\n1 180\n");
    EXPECT_THAT(p, ::testing::ElementsAre(10, 180));

    // Whole numbers in any notation.
    write_file(dir.file("pos.dat"), "12.0 2e1 +30\n");
    EXPECT_THAT(mc::get_nucl_pos(3, dir.file("pos.dat"), false),
                ::testing::ElementsAre(12, 20, 30));
}

TEST(NucleosomePositions, BadFilesStopWithTheFileAndValue) {
    TempDir dir;
    const std::string path = dir.file("pos.dat");
    ::testing::internal::CaptureStdout();
    // A missing file both prints its notice to standard output and throws, so the capture has to
    // surround the throwing call.
    EXPECT_THROW(mc::get_num_nucl(path), mc::InputError);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "file not found\n");

    write_file(path, " \n");
    EXPECT_THAT([&] { mc::get_num_nucl(path); },
                ::testing::ThrowsMessage<mc::InputError>(::testing::HasSubstr(
                    "expected at least one nucleosome position but found no numbers")));
    write_file(path, "10 1x0\n");
    EXPECT_THAT([&] { mc::get_nucl_pos(2, path, false); },
                ::testing::ThrowsMessage<mc::InputError>(::testing::EndsWith(
                    "pos.dat:1: expected nucleosome position 2 but found '1x0'")));
    write_file(path, "10\n20.7\n");
    EXPECT_THAT([&] { mc::get_nucl_pos(2, path, false); },
                ::testing::ThrowsMessage<mc::InputError>(::testing::EndsWith(
                    "pos.dat:2: expected nucleosome position 2 as a whole number but found "
                    "'20.7'")));

    struct Case {
        std::vector<int> positions;
        const char* message;
    };
    // The limits follow from the junctions, which read linker bases p - 2 to p + 1. With 200 steps
    // there are 201 bases, so p = 2 starts at base 0 and p = 199 ends at base 200.
    const Case cases[] = {
        {{1, 50}, "expected position 1 between 2 and 199 (the linker has 200 steps) but found 1"},
        {{10, 200}, "expected position 2 between 2 and 199 (the linker has 200 steps) but found 200"},
        {{10, 10}, "expected position 2 above the one before it (10) but found 10"},
        {{50, 20}, "expected position 2 above the one before it (50) but found 20"},
    };
    for (const Case& c : cases) {
        EXPECT_THAT([&] { mc::check_nucl_pos(c.positions, 200, path); },
                    ::testing::ThrowsMessage<mc::InputError>(::testing::EndsWith(c.message)));
    }
    EXPECT_NO_THROW(mc::check_nucl_pos({2, 3, 199}, 200, path));
}

TEST(FibreSizes, DerivedFromTheSequenceAndTheCores) {
    // 201 bases and two cores.
    const mc::FibreSizes s = mc::fibre_sizes(2, {207, 200}, 7);
    // 200 linker steps and one extra per core give 202; adding 2 * 146 core steps gives 494. Both
    // reduced counts round down: 494 / 7 and 988 / 14 are each 70.57, hence 70.
    EXPECT_EQ(s.itot_mc, 202);
    EXPECT_EQ(s.len_all, 494);
    EXPECT_EQ(s.red_bp_all, 70);
    EXPECT_EQ(s.red_ph, 70);
    const mc::FibreSizes one = mc::fibre_sizes(1, {37, 30}, 7);
    EXPECT_EQ(one.len_all, 177);
    EXPECT_EQ(one.red_bp_all, 25);
    EXPECT_EQ(one.red_ph, 25);
}

TEST(IterationArgument, WholeNumberOfThousands) {
    EXPECT_EQ(mc::parse_thousands("0"), 0);
    EXPECT_EQ(mc::parse_thousands("25"), 25);
    // Iteration counts beyond an int's.
    EXPECT_EQ(mc::parse_thousands("3000000"), 3000000);
    // The largest value accepted, returned in thousands and not multiplied out; one more is
    // rejected below.
    EXPECT_EQ(mc::parse_thousands("1000000000000"), 1000000000000);
    for (const char* bad : {"-1", "2.5", "abc", "", "10k", "1000000000001"}) {
        EXPECT_THAT([&] { mc::parse_thousands(bad); },
                    ::testing::ThrowsMessage<mc::Error>(::testing::StartsWith(
                        "argument 3: expected a whole number of thousands")))
            << bad;
    }
}

TEST(OutputTree, ListsEveryMissingSubdirectory) {
    TempDir dir;
    for (const char* d : mc::kOutputDirs) std::filesystem::create_directory(dir.path() / d);
    EXPECT_NO_THROW(mc::check_output_tree(dir.path().string()));
    std::filesystem::remove(dir.path() / "output_cart");
    std::filesystem::remove(dir.path() / "output_acc");
    // The order matters here: the missing names must come out in this sequence, and the error text
    // below joins them the same way.
    EXPECT_THAT(mc::missing_output_dirs(dir.path().string()),
                ::testing::ElementsAre("output_cart", "output_acc"));
    EXPECT_THAT([&] { mc::check_output_tree(dir.path().string()); },
                ::testing::ThrowsMessage<mc::Error>(
                    ::testing::HasSubstr("lacks the sub-directories output_cart, output_acc")));
}

}  // namespace
