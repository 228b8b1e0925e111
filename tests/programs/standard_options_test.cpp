// --help and --version of every program: answered on standard output with
// exit status 0 before anything else runs (no dialogue, no file read or
// written), while a call with wrong arguments still stops with the usage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/files.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Runs one set of checks on each program in a table, every test in an empty directory of its own.
// The table gives a call that must fail and the options that --help must list; the fixture runs
// the program named by the parameter and can tell whether it left a file behind. Answers to --help
// and --version belong on standard output and refusals on standard error, so the tests look at
// both streams.
struct ProgramCase {
    const char* name;
    std::vector<std::string> wrong_args;  ///< a call the program refuses with its usage
    std::vector<std::string> options;     ///< what --help lists under "Options:"
};

// Options are spelt as the help prints them. A blank marks one that takes a value, which
// AnOptionsValueIsNotTakenForHelp relies on.
const ProgramCase kPrograms[] = {
    {"fibresim", {"positions.dat"}, {"--continue", "--data DIR"}},
    {"fibresim_early", {"positions.dat"}, {}},
    {"fibreprep", {"positions.dat"}, {"--thermal-start", "--seed N"}},
    {"chainsim", {"extra"}, {"--moves <number of moves>"}},
    {"helixrebuild", {"extra"}, {}},
    {"helixanalyze", {"structure.pdb"}, {"--chains I,J"}},
    {"fibreanalyze", {"output", "extra"}, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProgramCase; failures then show the name instead of raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class StandardOptions : public ::testing::TestWithParam<ProgramCase> {
protected:
    // Runs in the fixture's directory, so that directory_empty() notices a file written under a
    // relative path.
    ProgramRun run(std::vector<std::string> args) const {
        ProgramOptions options;
        options.args = std::move(args);
        options.cwd = dir_.path();
        return testsupport::run_program(GetParam().name, options);
    }
    bool directory_empty() const { return std::filesystem::is_empty(dir_.path()); }

private:
    TempDir dir_;
};

TEST_P(StandardOptions, HelpPrintsTheUsageAndADescription) {
    const std::string usage = std::string("usage: ") + GetParam().name;
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun r = run({option});
        EXPECT_EQ(r.exit_status, 0) << option;
        EXPECT_THAT(r.out, StartsWith(usage)) << option;
        EXPECT_THAT(r.out, HasSubstr("\n\n")) << option << ": no description after the usage";
        EXPECT_EQ(r.err, "") << option;
    }
    EXPECT_TRUE(directory_empty());
}

TEST_P(StandardOptions, AnOptionsValueIsNotTakenForHelp) {
    // "--help" as the value of an option with a value, and that option
    // missing its value at the end: neither is answered as --help.
    for (const std::string& listed : GetParam().options) {
        // "--seed N" is cut at its blank to "--seed" and tried as "--seed --help" and "a --seed";
        // "--continue" has no blank and is skipped.
        const auto blank = listed.find(' ');
        if (blank == std::string::npos) continue;
        const std::string option = listed.substr(0, blank);
        for (const auto& args : {std::vector<std::string>{option, "--help"},
                                 std::vector<std::string>{"a", option}}) {
            const ProgramRun r = run(args);
            EXPECT_NE(r.exit_status, 0) << option;
            EXPECT_EQ(r.out, "") << option;
        }
    }
    EXPECT_TRUE(directory_empty());
}

TEST_P(StandardOptions, HelpAmongTheArgumentsListsTheOptions) {
    const ProgramRun r = run({"a", "--help", "b"});
    EXPECT_EQ(r.exit_status, 0);
    // Programs with an empty list in the table are not required to print the heading.
    if (!GetParam().options.empty()) {
        EXPECT_THAT(r.out, HasSubstr("\nOptions:\n"));
    }
    // The two spaces on either side tie the match to an entry of the list, not a mention in
    // running text.
    for (const std::string& option : GetParam().options)
        EXPECT_THAT(r.out, HasSubstr("  " + option + "  ")) << option;
    EXPECT_TRUE(directory_empty());
}

TEST_P(StandardOptions, VersionNamesTheProgramTheProjectAndItsVersion) {
    const ProgramRun r = run({"--version"});
    EXPECT_EQ(r.exit_status, 0);
    // MC_PROJECT_VERSION is a string literal joined to its neighbours at compile time.
    EXPECT_EQ(r.out, std::string(GetParam().name) + " (chromatin-mc " MC_PROJECT_VERSION ")\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(directory_empty());
}

TEST_P(StandardOptions, WrongArgumentsStillStopWithTheUsage) {
    const ProgramRun r = run(GetParam().wrong_args);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_THAT(r.err, HasSubstr(std::string("usage: ") + GetParam().name));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(directory_empty());
}

INSTANTIATE_TEST_SUITE_P(Programs, StandardOptions, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& param_info) {
                             // Test names come from the programs instead of an index; GoogleTest
                             // needs them unique and made of letters, digits and underscores.
                             return std::string(param_info.param.name);
                         });

}  // namespace
