// fibresim and fibresim_early give the same run under FIBRESIM_ENGINE=fast
// (the default) and =reference: with one MC_SEED the same move tables,
// snapshot files and final state, the same printed summary, and energies
// that agree to their printed digits. Unknown engine names stop the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::TempDir;

ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args,
                  const std::string& engine) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "29"}, {"FIBRESIM_ENGINE", engine}};
    options.timeout_seconds = 600;
    return run_program(program, options);
}

// Standard output without the lines that report processor time.
std::string without_timings(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    std::string kept;
    while (std::getline(in, line)) {
        if (line.find("Time taken") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

// The numbers of two energy tables agree to their printed digits (one unit
// in the last place at most, for a value that rounds either way).
void expect_same_numbers(const std::string& a, const std::string& b) {
    std::istringstream ia(a);
    std::istringstream ib(b);
    std::string ta;
    std::string tb;
    int compared = 0;
    while (ia >> ta) {
        ASSERT_TRUE(static_cast<bool>(ib >> tb));
        char* end_a = nullptr;
        char* end_b = nullptr;
        const double va = std::strtod(ta.c_str(), &end_a);
        const double vb = std::strtod(tb.c_str(), &end_b);
        if (*end_a != '\0' || *end_b != '\0') {
            EXPECT_EQ(ta, tb);
            continue;
        }
        EXPECT_LE(std::fabs(va - vb), 0.0011) << ta << " vs " << tb;
        ++compared;
    }
    EXPECT_FALSE(static_cast<bool>(ib >> tb));
    EXPECT_GT(compared, 8);
}

struct ProgramCase {
    const char* name;
    bool example12;
    const char* thousands;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class FibreEngines : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FibreEngines, FibresimRunsTheSameUnderBothEngines) {
    const ProgramCase& c = GetParam();
    const testsupport::FibreCase fibre =
        c.example12 ? testsupport::example12_case() : testsupport::two_core_case();
    std::map<std::string, std::map<std::string, std::string>> trees;
    std::map<std::string, std::string> outputs;
    for (const std::string engine : {"reference", "fast"}) {
        TempDir dir;
        testsupport::prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
        const ProgramRun prep =
            run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, engine);
        ASSERT_EQ(prep.exit_status, 0) << prep.err;
        const ProgramRun run =
            run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", c.thousands, "x", "out"}, engine);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        trees[engine] = testsupport::read_result_tree(dir.path() / "out");
        outputs[engine] = without_timings(run.out);
    }
    EXPECT_EQ(outputs["reference"], outputs["fast"]);

    // Every file but the energy table and the parameter file byte for byte;
    // those two by their numbers.
    const auto& ref = trees["reference"];
    const auto& fast = trees["fast"];
    ASSERT_EQ(ref.size(), fast.size());
    int snapshots = 0;
    for (auto r = ref.begin(), f = fast.begin(); r != ref.end(); ++r, ++f) {
        const bool pars = r->first.rfind("output_velmora/pars_", 0) == 0;
        if (!pars) {
            EXPECT_EQ(r->first, f->first);
        }
        if (pars || r->first == "output_velmora/energies_000000.dat") {
            SCOPED_TRACE(r->first);
            expect_same_numbers(r->second, f->second);
        } else {
            EXPECT_TRUE(r->second == f->second) << r->first << " differs";
        }
        if (r->first.rfind("output_cart/cart_000000_", 0) == 0) ++snapshots;
    }
    EXPECT_GE(snapshots, 2);
}

INSTANTIATE_TEST_SUITE_P(Fibres, FibreEngines,
                         ::testing::Values(ProgramCase{"two_cores", false, "3"},
                                           ProgramCase{"example12", true, "2"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FibreEnginesEarly, FibresimEarlyRunsTheSameUnderBothEngines) {
    std::map<std::string, std::map<std::string, std::string>> trees;
    for (const std::string engine : {"reference", "fast"}) {
        TempDir dir;
        const testsupport::FibreCase fibre = testsupport::example12_case();
        testsupport::prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
        ASSERT_EQ(
            run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, engine).exit_status, 0);
        const ProgramRun run =
            run_in(dir.path(), "fibresim_early", {"pos.dat", "seq.dat", "out"}, engine);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        trees[engine] = testsupport::read_result_tree(dir.path() / "out");
    }
    EXPECT_TRUE(trees["reference"] == trees["fast"]);
    EXPECT_EQ(trees["fast"].count("output_velmora/vol_olap_000000.dat"), 1u);
}

TEST(FibreEnginesChoice, AnUnknownEngineStopsTheRunWithOneLine) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}, "fast").exit_status,
              0);
    for (const char* program : {"fibresim", "fibresim_early"}) {
        std::vector<std::string> args = {"pos.dat", "seq.dat", "1", "x", "out"};
        if (std::string(program) == "fibresim_early") args = {"pos.dat", "seq.dat", "out"};
        const ProgramRun run = run_in(dir.path(), program, args, "gpu");
        EXPECT_EQ(run.exit_status, 1) << program;
        EXPECT_EQ(run.err, std::string(program) +
                               ": FIBRESIM_ENGINE: expected \"fast\" or \"reference\" but found "
                               "\"gpu\"\n");
    }
}

}  // namespace
