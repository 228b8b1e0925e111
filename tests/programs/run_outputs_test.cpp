// What a fibre run writes: compact outputs keep every snapshot in the
// trajectory alone and fibreanalyze measures them there as it measures the
// text files of the same run; --snapshot-every sets the snapshots' spacing;
// a continued run keeps both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_lines;
using testsupport::TempDir;

ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "41"}};
    options.timeout_seconds = 300;
    return testsupport::run_program(program, options);
}

// The 12-nucleosome example in `dir`, set up in each of the output trees.
void prepare_example(const TempDir& dir, const std::vector<std::string>& roots) {
    const testsupport::FibreCase fibre = testsupport::example12_case();
    testsupport::prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
    for (const std::string& root : roots)
        ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", root}).exit_status, 0);
}

nlohmann::json record_of(const TempDir& dir, const std::string& root) {
    return mc::read_run_record((dir.path() / root / "run.json").string());
}

std::vector<std::vector<std::string>> table(const fs::path& path) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : read_lines(path)) {
        std::vector<std::string> row;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// Two analysis tables alike: the same shape, counters and names as they
// stand, numbers within `absolute` + `relative` |a|.
void expect_tables_close(const fs::path& a, const fs::path& b, double absolute, double relative) {
    const auto x = table(a), y = table(b);
    ASSERT_EQ(x.size(), y.size()) << a;
    for (std::size_t r = 0; r < x.size(); ++r) {
        ASSERT_EQ(x[r].size(), y[r].size()) << a << " row " << r;
        for (std::size_t c = 0; c < x[r].size(); ++c) {
            if (r == 0 || x[r][c] == y[r][c]) continue;
            const double u = std::stod(x[r][c]), v = std::stod(y[r][c]);
            EXPECT_LE(std::abs(u - v), absolute + relative * std::abs(u))
                << a.filename() << " row " << r << " column " << x[0][c];
        }
    }
}

TEST(CompactOutputs, TheTrajectoryAloneMeasuredAsTheTextFilesOfTheSameRun) {
    if (!mc::XtcTrajectory::available())
        GTEST_SKIP() << "built without the GROMACS library: no compact outputs";
    TempDir dir;
    prepare_example(dir, {"all", "compact"});
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "10", "x", "all"}).exit_status,
              0);
    const ProgramRun run = run_in(dir.path(), "fibresim",
                                  {"--outputs", "compact", "pos.dat", "seq.dat", "10", "x",
                                   "compact"});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    // Every file of the compact tree is the one of all outputs; the numbered
    // snapshots, the move tables and their journals are not written.
    const auto all = testsupport::read_tree(dir.path() / "all");
    const auto compact = testsupport::read_tree(dir.path() / "compact");
    int numbered = 0;
    for (const auto& [name, text] : all) {
        const bool snapshot = name.find("_000000_") != std::string::npos;
        numbered += name.rfind("output_nucl/", 0) == 0 && snapshot;
        const bool left_out = snapshot || name.rfind("output_acc/", 0) == 0 ||
                              name.starts_with("checkpoint/every_move") ||
                              name.starts_with("checkpoint/overlap_free") ||
                              name.starts_with("checkpoint/accepted");
        EXPECT_EQ(compact.count(name), left_out ? 0u : 1u) << name;
        if (left_out || name == "run.json" || name.starts_with("checkpoint/")) continue;
        EXPECT_TRUE(compact.at(name) == text) << name << " differs";
    }
    EXPECT_GE(numbered, 5);
    const nlohmann::json record = record_of(dir, "compact");
    EXPECT_EQ(record["outputs"], "compact");
    EXPECT_EQ(record["snapshot_every"], 1000);
    EXPECT_EQ(record["snapshots"], numbered);

    // The same analysis: the energies and counters as they stand, the
    // geometry to the trajectory's precision (0.001 nm: every coordinate
    // within 0.005 angstrom, so lengths within 0.02 angstrom, angles within
    // 0.02 degrees, ratios within 1e-4).
    const ProgramRun of_all = run_in(dir.path(), "fibreanalyze", {"all"});
    const ProgramRun of_compact = run_in(dir.path(), "fibreanalyze", {"compact"});
    ASSERT_EQ(of_all.exit_status, 0) << of_all.err;
    ASSERT_EQ(of_compact.exit_status, 0) << of_compact.err;
    EXPECT_EQ(of_compact.err, "");
    EXPECT_THAT(of_compact.out, HasSubstr("analysed " + std::to_string(numbered) + " snapshots"));
    expect_tables_close(dir.path() / "all/analysis/observables.tsv",
                        dir.path() / "compact/analysis/observables.tsv", 0.02, 1e-4);
    // A contact within that precision of its 110 angstrom may count in one
    // analysis and not the other: one snapshot of those kept.
    const auto summary = table(dir.path() / "all/analysis/summary.tsv");
    const double kept = std::stod(summary.at(1).at(6));
    expect_tables_close(dir.path() / "all/analysis/contacts.tsv",
                        dir.path() / "compact/analysis/contacts.tsv", 1.0 / kept + 1e-9, 0.0);
    expect_tables_close(dir.path() / "all/analysis/summary.tsv",
                        dir.path() / "compact/analysis/summary.tsv", 0.02, 1e-3);
    EXPECT_EQ(testsupport::read_file(dir.path() / "all/analysis/frames.tsv"),
              testsupport::read_file(dir.path() / "compact/analysis/frames.tsv"));
}

TEST(SnapshotEvery, ASnapshotEveryNAcceptedMovesKeptByTheContinuation) {
    TempDir dir;
    prepare_example(dir, {"out"});
    const ProgramRun run =
        run_in(dir.path(), "fibresim", {"--snapshot-every", "300", "pos.dat", "seq.dat", "3", "x",
                                        "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;

    // Accepted counts 0, 300, 600, ... in the energy table, a numbered
    // snapshot for each.
    const std::vector<std::string> rows = read_lines(dir.path() / "out/output_velmora/energies_000000.dat");
    ASSERT_GE(rows.size(), 4u);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::istringstream in(rows[r]);
        double psi = 0, accepted = 0;
        in >> psi >> accepted;
        EXPECT_EQ(accepted, 300.0 * static_cast<double>(r - 1)) << rows[r];
    }
    const int snapshots = static_cast<int>(rows.size()) - 1;
    const auto numbered = [&](int n) {
        char name[64];
        std::snprintf(name, sizeof name, "out/output_nucl/nucl_000000_%06d.xyz", n);
        return fs::exists(dir.path() / name);
    };
    EXPECT_TRUE(numbered(snapshots - 1));
    EXPECT_FALSE(numbered(snapshots));
    const nlohmann::json record = record_of(dir, "out");
    EXPECT_EQ(record["snapshot_every"], 300);
    EXPECT_EQ(record["snapshots"], snapshots);

    // A continuation goes on with them and refuses others.
    for (const auto& [option, value, message] :
         {std::tuple{"--snapshot-every", "1000",
                     "--snapshot-every: the run takes a snapshot every 300 accepted moves"},
          std::tuple{"--outputs", "compact", "--outputs: the run writes all outputs"}}) {
        const ProgramRun refused =
            run_in(dir.path(), "fibresim", {"--continue", option, value, "out", "1"});
        EXPECT_EQ(refused.exit_status, 1);
        EXPECT_THAT(refused.err, HasSubstr(message));
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    }
    EXPECT_EQ(record_of(dir, "out")["status"], "complete");
}

}  // namespace
