// A nucleosome repeat length series set up as a study sets it up: 165 to 215
// bp in steps of 5 (linkers of 18 to 68 bp), 12 and 50 nucleosomes, random
// linkers. fibreprep --thermal-start gives every system a clear start and
// fibresim runs from it, its first move accepted at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/regular_fibre.hpp"
#include "tests/support/run_program.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;

ProgramRun run_in(const testsupport::TempDir& dir, const std::string& program,
                  std::vector<std::string> args) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env = {{"MC_SEED", "11"}};
    options.timeout_seconds = 300;
    return run_program(program, options);
}

class RepeatLengthSeries : public ::testing::TestWithParam<int> {};

TEST_P(RepeatLengthSeries, EverySystemStartsClearAndRuns) {
    const int count = GetParam();
    for (int nrl = 165; nrl <= 215; nrl += 5) {
        const int spacing = nrl - 147;
        SCOPED_TRACE("NRL " + std::to_string(nrl) + ", " + std::to_string(count) +
                     " nucleosomes");
        testsupport::TempDir dir;
        testsupport::prepare_regular_fibre_dir(
            dir, testsupport::regular_fibre(count, spacing, 7 * nrl + count));
        const ProgramRun prep = run_in(dir, "fibreprep",
                                       {"--thermal-start", "--seed", std::to_string(nrl),
                                        "pos.dat", "seq.dat", "out"});
        ASSERT_EQ(prep.exit_status, 0) << prep.err;
        EXPECT_THAT(prep.out, HasSubstr("the starting fibre is clear of overlaps"));

        const ProgramRun run =
            run_in(dir, "fibresim", {"pos.dat", "seq.dat", "1", "series", "out"});
        ASSERT_EQ(run.exit_status, 0) << run.err;
        // The first move passes the overlap test at once (no repeat).
        EXPECT_THAT(run.out, Not(HasSubstr("start_sim 2")));
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/output_pos/pos_000000_000000.gro"));
    }
}

INSTANTIATE_TEST_SUITE_P(Nucleosomes, RepeatLengthSeries, ::testing::Values(12, 50));

}  // namespace
