// fibresim and fibresim_early give the same run under FIBRESIM_ENGINE=fast
// (the default) and =reference: with one MC_SEED the same move tables,
// snapshot files and final state, the same printed summary, and energies
// that agree to their printed digits. Unknown engine names stop the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_program_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::TempDir;

// Passes the engine's name on to the program's environment, so a test can also hand over a name
// that no engine has.
ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args,
                  const std::string& engine) {
    return testsupport::run_fibre_program(dir, program, std::move(args), engine);
}

struct ProgramCase {
    const char* name;
    bool example12;
    // Thousands of iterations, kept as text because it goes straight onto the command line.
    const char* thousands;
    std::vector<std::string> options;
};

// Lets GoogleTest print a case by its name and not as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class FibreEngines : public ::testing::TestWithParam<ProgramCase> {};

// The helper does the runs and the comparisons under both engines; the cases only choose the
// fibre, the length and the options.
TEST_P(FibreEngines, FibresimRunsTheSameUnderBothEngines) {
    const ProgramCase& c = GetParam();
    testsupport::expect_same_fibresim_trees(
        c.example12 ? testsupport::example12_case() : testsupport::two_core_case(), c.thousands,
        2, c.options);
}

INSTANTIATE_TEST_SUITE_P(Fibres, FibreEngines,
                         ::testing::Values(ProgramCase{"two_cores", false, "3", {}},
                                           ProgramCase{"example12", true, "2", {}},
                                           // The load at the chain's end, which the
                                           // fast engine reads without completing rows.
                                           ProgramCase{"example12_force", true, "2",
                                                       {"--force", "3"}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FibreEnginesEarly, FibresimEarlyRunsTheSameUnderBothEngines) {
    // Keyed by engine, then by file. The contents are kept here because the TempDir of an engine
    // ends with its pass through the loop.
    std::map<std::string, std::map<std::string, std::string>> trees;
    for (const std::string engine : {"reference", "fast"}) {
        TempDir dir;
        const testsupport::FibreCase fibre = testsupport::example12_case();
        testsupport::prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
        // Each engine prepares its own tree from the same inputs, so neither can pick up files of
        // the other.
        ASSERT_EQ(
            run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, engine).exit_status, 0);
        const ProgramRun run =
            run_in(dir.path(), "fibresim_early", {"pos.dat", "seq.dat", "out"}, engine);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        trees[engine] = testsupport::read_result_tree(dir.path() / "out");
    }
    EXPECT_TRUE(trees["reference"] == trees["fast"]);
    // Two trees that both lack their results would also be equal, so one file the run must write
    // is asked for by name.
    EXPECT_EQ(trees["fast"].count("output_velmora/vol_olap_000000.dat"), 1u);
}

TEST(FibreEnginesChoice, AnUnknownEngineStopsTheRunWithOneLine) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    // The preparation gets a valid engine, so that the stop under test comes from the simulation
    // program.
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, "fast").exit_status,
              0);
    for (const char* program : {"fibresim", "fibresim_early"}) {
        // fibresim_early takes three arguments and fibresim five. With the wrong number a program
        // could stop on its usage before it looked at the engine.
        std::vector<std::string> args = {"pos.dat", "seq.dat", "1", "x", "out"};
        if (std::string(program) == "fibresim_early") args = {"pos.dat", "seq.dat", "out"};
        const ProgramRun run = run_in(dir.path(), program, args, "gpu");
        EXPECT_EQ(run.exit_status, 1) << program;
        // The whole of stderr is compared, so a second line would fail as well.
        EXPECT_EQ(run.err, std::string(program) +
                               ": FIBRESIM_ENGINE: expected \"fast\" or \"reference\" but found "
                               "\"gpu\"\n");
    }
}

}  // namespace
