// fibreprep --nrl --nucleosomes: the system of a regular array written into
// the working directory and set up there in one command, from a directory
// that holds nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mc/run/run_record.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::TempDir;

// Runs fibreprep in temporary directories and checks what a regular array, asked for by its repeat
// length, leaves behind there. The helper below fixes the program's working directory and
// environment, and the tests judge the exit status, the two output streams and the files written.
// The bundled example, read from the source tree at run time, is the reference for a full set-up;
// the other tests cover writing the system alone and the argument lists that are refused.
const fs::path kExample = fs::path(MC_SOURCE_DIR) / "examples/fibre12";

ProgramRun fibreprep(const TempDir& dir, std::vector<std::string> args) {
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.args = std::move(args);
    // Cleared so that a value in the tester's own shell cannot change the result.
    options.unset_env = {"CHROMATIN_MC_DATA"};
    return testsupport::run_program("fibreprep", options);
}

TEST(FibreprepArray, WritesTheBundledExampleFromItsRepeatLengthAndLinkerUnitAndSetsItUp) {
    TempDir dir;
    // The first line of the example's linker file serves as the unit; at() throws on an empty
    // file, which fails the test.
    const std::string unit = testsupport::read_lines(kExample / "linker.dat").at(0);
    const ProgramRun run =
        fibreprep(dir, {"--nrl", "174", "--nucleosomes", "12", "--unit", unit, "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(read_file(dir.path() / "positions.dat"), read_file(kExample / "positions.dat"));
    EXPECT_EQ(read_file(dir.path() / "linker.dat"), read_file(kExample / "linker.dat"));
    // The numbers fit together: 174 - 147 = 27 bp between neighbours puts the last of 12 positions
    // at 20 + 11 * 27 = 317, and counting from 0 with a flank of 20 after it gives 318 + 20 = 338
    // bases.
    EXPECT_THAT(run.out, HasSubstr("wrote positions.dat and linker.dat: 12 nucleosomes at a "
                                   "repeat length of 174 bp on a linker of 338 bases"));
    EXPECT_THAT(run.out, HasSubstr("next: fibresim positions.dat linker.dat <thousands of "
                                   "iterations> <label> out\n"));
    // The same start as from the example's own files.
    TempDir from_files;
    for (const char* f : {"positions.dat", "linker.dat"})
        fs::copy_file(kExample / f, from_files.path() / f);
    ASSERT_EQ(fibreprep(from_files, {"positions.dat", "linker.dat", "out"}).exit_status, 0);
    EXPECT_EQ(read_file(dir.path() / "conf_fiber.dat"),
              read_file(from_files.path() / "conf_fiber.dat"));
    // The flank was not given on the command line, so the 20 expected here is the default,
    // recorded like a given value.
    const nlohmann::json record = mc::read_run_record((dir.path() / "out/run.json").string());
    EXPECT_EQ(record["regular_array"],
              nlohmann::json({{"nrl", 174}, {"nucleosomes", 12}, {"flank", 20}, {"unit", unit}}));
}

TEST(FibreprepArray, SystemOnlyWritesTheTwoFilesAndNothingElse) {
    TempDir dir;
    const ProgramRun run = fibreprep(dir, {"--system-only", "--nrl", "177", "--nucleosomes", "12"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    // directory_iterator returns entries in no specified order, so the names are sorted before the
    // comparison.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"linker.dat", "positions.dat"}));
    // Neighbours stand 177 - 147 = 30 apart, from 20 up to 20 + 11 * 30 = 350.
    EXPECT_EQ(read_file(dir.path() / "positions.dat"),
              "20 50 80 110 140 170 200 230 260 290 320 350\n");
}

TEST(FibreprepArray, BadArraysStopWithOneLineAndAUsersOwnSystemIsNotOverwritten) {
    TempDir dir;
    // In order: no nucleosome count, a repeat length that leaves no linker, a letter that is no
    // base, a unit together with a linker seed, an array together with input files, two array
    // options without an array, and an output directory with --system-only.
    const std::vector<std::vector<std::string>> cases = {
        {"--nrl", "177", "out"},
        {"--nrl", "147", "--nucleosomes", "12", "out"},
        {"--nrl", "177", "--nucleosomes", "12", "--unit", "ACGX", "out"},
        {"--nrl", "177", "--nucleosomes", "12", "--unit", "A", "--linker-seed", "2", "out"},
        {"--nrl", "177", "--nucleosomes", "12", "pos.dat", "seq.dat", "out"},
        {"--flank", "30", "pos.dat", "seq.dat", "out"},
        {"--system-only", "pos.dat", "seq.dat", "out"},
        {"--nrl", "177", "--nucleosomes", "12", "--system-only", "out"},
    };
    for (const auto& args : cases) {
        const ProgramRun run = fibreprep(dir, args);
        EXPECT_EQ(run.exit_status, 1) << args[1];
        EXPECT_THAT(run.err, ::testing::StartsWith("fibreprep: "));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(fs::is_empty(dir.path())) << args[1];
    }
    // Written only after the loop, whose cases expect an empty directory.
    testsupport::write_file(dir.path() / "linker.dat", "ACGT\n");
    const ProgramRun run = fibreprep(dir, {"--nrl", "177", "--nucleosomes", "12", "out"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, HasSubstr("linker.dat: exists with other content"));
    EXPECT_EQ(read_file(dir.path() / "linker.dat"), "ACGT\n");
    EXPECT_FALSE(fs::exists(dir.path() / "conf_fiber.dat"));
}

}  // namespace
