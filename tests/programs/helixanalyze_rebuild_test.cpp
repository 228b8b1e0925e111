// Round trip through the local rebuild: a model that VOLK_build writes from a
// table of step parameters, analysed by helixanalyze, gives the table back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mc/base/tables.hpp"
#include "structure/io/pdb_atoms.hpp"
#include "structure/rebuild/rebuild_local.hpp"
#include "tests/structure/helix_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_lines;
using testsupport::TempDir;

// Sets VELMORA to the shipped structure data for the lifetime of the object.
class DataRoot {
  public:
    DataRoot() {
        const char* old = std::getenv("VELMORA");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("VELMORA", (testsupport::data_dir() / "structure").c_str(), 1);
    }
    ~DataRoot() {
        if (had_)
            setenv("VELMORA", old_.c_str(), 1);
        else
            unsetenv("VELMORA");
    }
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

// The local steps of each pair k >= 2 in a ".volk" file (columns 7..12).
std::vector<std::vector<double>> volk_steps(const std::string& path) {
    std::vector<std::vector<double>> steps;
    const auto lines = read_lines(path);
    for (std::size_t i = 3; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string pair;
        in >> pair;
        std::vector<double> v(12);
        for (double& x : v) in >> x;
        steps.emplace_back(v.begin() + 6, v.end());
    }
    return steps;
}

TEST(HelixAnalyzeRebuild, StepsOfAVolkModelComeBack) {
    // A bent, unevenly twisted 18-mer: a table of steps of every kind.
    const std::string seq = "GATTACACGGTCAAGTCC";
    const int n = static_cast<int>(seq.size()) - 1;
    mc::DoubleTable helpars = mc::dbl_aloc2d(6, n);
    for (int k = 0; k < n; ++k) {
        const double t = k;
        const double row[6] = {0.5 * std::sin(1.3 * t),       -0.2 + 0.8 * std::cos(0.7 * t),
                               3.3 + 0.3 * std::sin(2.1 * t), 5.0 * std::sin(0.5 * t + 1.0),
                               12.0 * std::cos(0.9 * t),      33.0 + 8.0 * std::sin(1.7 * t)};
        for (int p = 0; p < 6; ++p) helpars[p][k] = row[p];
    }
    // Step-table lines: count, header, one line per pair (the last one two lines on).
    mc::CharTable lines = mc::char_aloc2d(n + 4, 100);
    mc::CharTable names = mc::char_aloc2d(n, 10);
    auto put = [&](int row, const std::string& text) {
        std::snprintf(lines[row], 100, "%s", text.c_str());
    };
    auto partner = [](char b) { return b == 'A' ? 'T' : b == 'T' ? 'A' : b == 'G' ? 'C' : 'G'; };
    put(0, std::to_string(n + 1));
    put(1, "pair shift slide rise tilt roll twist");
    for (int k = 1; k <= n + 1; ++k) {
        const char b = seq[static_cast<std::size_t>(k - 1)];
        put(k == n + 1 ? n + 3 : k + 1, std::string{b, '-', partner(b)} + " 0 0 0 0 0 0");
    }

    TempDir dir;
    fs::create_directory(dir.path() / "output_velmora");
    {
        const DataRoot root;
        structure::VOLK_build(n, names, helpars, 3, lines, dir.path().string());
    }
    const std::string model = structure::volk_structure_path(dir.path().string(), 3);
    ASSERT_TRUE(fs::exists(model));

    // The analysis itself, at full precision.
    helixtest::Analysis a;
    helixtest::capture([&](std::FILE* out) {
        a.input_lines(structure::pdb_to_atom_lines(model), model, out);
        a.frames(dir.file("inproc."), out);
    });
    ASSERT_EQ(n, a.step_par.rows());
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 6; ++p)
            EXPECT_NEAR(helpars[p][k], a.step_par[k + 1][p + 1], 0.01)
                << "step " << k + 1 << " parameter " << p + 1;

    // helixanalyze: the parameter file holds them to its two decimals.
    ProgramOptions options;
    options.args = {model, "rebuilt"};
    options.cwd = dir.path();
    const ProgramRun run = testsupport::run_program("helixanalyze", options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    const auto steps = volk_steps(dir.file("rebuilt.volk"));
    ASSERT_EQ(static_cast<std::size_t>(n), steps.size());
    for (int k = 0; k < n; ++k)
        for (int p = 0; p < 6; ++p)
            EXPECT_NEAR(a.step_par[k + 1][p + 1], steps[static_cast<std::size_t>(k)][p],
                        0.005 + 1e-9)
                << "step " << k + 1 << " parameter " << p + 1;
    // The sequence comes back too.
    EXPECT_THAT(testsupport::read_file(dir.file("rebuilt.out")),
                ::testing::HasSubstr(
                    "Strand  I:   G  A  T  T  A  C  A  C  G  G  T  C  A  A  G  T  C  C\n"));
}

}  // namespace
