// A run never mixes with an earlier one: fibreprep and a fresh fibresim
// refuse an output tree that holds another run's files, or with --overwrite
// remove exactly the files that run's record lists, so that the analysis
// counts the new run's snapshots alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramRun;
using testsupport::TempDir;

ProgramRun run_in(const TempDir& dir, const std::string& program, std::vector<std::string> args) {
    testsupport::ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env = {{"MC_SEED", "23"}};
    return testsupport::run_program(program, options);
}

void expect_one_line(const ProgramRun& r, const std::string& program, const std::string& text) {
    EXPECT_EQ(r.exit_status, 1) << r.out;
    EXPECT_THAT(r.err, ::testing::StartsWith(program + ": "));
    EXPECT_THAT(r.err, HasSubstr(text));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// The files of a tree, the lock aside.
std::map<std::string, std::string> tree_of(const TempDir& dir) {
    std::map<std::string, std::string> files = testsupport::read_tree(dir.path() / "out");
    files.erase(".lock");
    return files;
}

int numbered_snapshots(const TempDir& dir) {
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out"))
        n += entry.path().filename().string().find("_000000_") != std::string::npos;
    return n;
}

TEST(UsedTree, AFreshRunIsRefusedOrReplacesTheEarlierRunAndItsAnalysis) {
    for (const std::string outputs : {"all", "compact"}) {
        SCOPED_TRACE(outputs);
        if (outputs == "compact" && !mc::XtcTrajectory::available()) continue;
        TempDir dir;
        testsupport::prepare_fibre_dir(dir);
        // fibreprep again in its own set-up, and fibresim in it: the normal path.
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(run_in(dir, "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
        ASSERT_EQ(
            run_in(dir, "fibresim", {"--outputs", outputs, "pos.dat", "seq.dat", "6", "x", "out"})
                .exit_status,
            0);
        ASSERT_EQ(run_in(dir, "fibreanalyze", {"out"}).exit_status, 0);
        const int earlier =
            mc::read_run_record((dir.path() / "out/run.json").string())["snapshots"];
        const auto used = tree_of(dir);
        const std::string conf = testsupport::read_file(dir.path() / "conf_fiber.dat");

        // Refused, changing nothing: a fresh run, a set-up (also of a
        // regular array, which would write the system files first), and
        // --overwrite while a file of the user's own is in the tree.
        const std::string ways = "out holds the files of an earlier run (out/";
        expect_one_line(run_in(dir, "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}),
                        "fibresim", ways);
        const ProgramRun prep = run_in(dir, "fibreprep", {"pos.dat", "seq.dat", "out"});
        expect_one_line(prep, "fibreprep", ways);
        EXPECT_THAT(prep.err, HasSubstr("continue it (fibresim --continue out), write into a new "
                                        "directory, or give --overwrite to remove them first"));
        expect_one_line(run_in(dir, "fibreprep", {"--nrl", "177", "--nucleosomes", "2", "out"}),
                        "fibreprep", ways);
        EXPECT_FALSE(fs::exists(dir.path() / "positions.dat"));
        testsupport::write_file(dir.path() / "out/analysis/notes.txt", "mine\n");
        expect_one_line(
            run_in(dir, "fibresim", {"--overwrite", "pos.dat", "seq.dat", "1", "x", "out"}),
            "fibresim", "--overwrite: out/analysis/notes.txt is not a file of the run");
        fs::remove(dir.path() / "out/analysis/notes.txt");
        EXPECT_EQ(tree_of(dir), used);
        EXPECT_EQ(testsupport::read_file(dir.path() / "conf_fiber.dat"), conf);

        // --overwrite: the new run's files alone, and its snapshots analysed.
        const ProgramRun replaced =
            run_in(dir, "fibresim",
                   {"--outputs", outputs, "--overwrite", "pos.dat", "seq.dat", "1", "x", "out"});
        ASSERT_EQ(replaced.exit_status, 0) << replaced.err;
        const nlohmann::json record = mc::read_run_record((dir.path() / "out/run.json").string());
        const int now = record["snapshots"];
        EXPECT_LT(now, earlier);
        EXPECT_EQ(record["iterations_done"], 1000);
        for (const auto& [path, text] : tree_of(dir)) {
            EXPECT_EQ(path.find("_mc_6000_"), std::string::npos) << path;
            EXPECT_FALSE(path.starts_with("analysis/")) << path;
        }
        EXPECT_EQ(numbered_snapshots(dir), outputs == "all" ? 4 * now : 0);
        const ProgramRun analysed = run_in(dir, "fibreanalyze", {"out"});
        ASSERT_EQ(analysed.exit_status, 0) << analysed.err;
        EXPECT_THAT(analysed.out, HasSubstr("analysed " + std::to_string(now) + " snapshots"));
        EXPECT_EQ(analysed.err, "");

        // A set-up with --overwrite leaves the tree as a fresh set-up does.
        ASSERT_EQ(
            run_in(dir, "fibreprep", {"--overwrite", "pos.dat", "seq.dat", "out"}).exit_status, 0);
        const auto setup = tree_of(dir);
        ASSERT_EQ(setup.size(), 1u);
        EXPECT_EQ(setup.begin()->first, "run.json");
    }
}

// The short fixed run is a run like any other: it refuses a used tree and
// replaces one with --overwrite, and a fresh run replaces its files so.
TEST(UsedTree, TheShortFixedRunRefusesAndReplacesAsARunDoes) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir, "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    ASSERT_EQ(run_in(dir, "fibresim_early", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    // No way on by --continue: the short run is not continued.
    const ProgramRun refused = run_in(dir, "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"});
    expect_one_line(refused, "fibresim", "out holds the files of an earlier run (out/");
    EXPECT_THAT(refused.err, ::testing::Not(HasSubstr("--continue")));
    ASSERT_EQ(
        run_in(dir, "fibresim", {"--overwrite", "pos.dat", "seq.dat", "1", "x", "out"}).exit_status,
        0);
    EXPECT_FALSE(fs::exists(dir.path() / "out/output_velmora/vol_olap_000000.dat"));

    expect_one_line(run_in(dir, "fibresim_early", {"pos.dat", "seq.dat", "out"}), "fibresim_early",
                    "continue it (fibresim --continue out)");
    ASSERT_EQ(
        run_in(dir, "fibresim_early", {"--overwrite", "pos.dat", "seq.dat", "out"}).exit_status, 0);
    for (const auto& [path, text] : tree_of(dir)) {
        EXPECT_FALSE(path.starts_with("checkpoint/") || path.find("_000000_") != std::string::npos)
            << path;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "out/output_velmora/vol_olap_000000.dat"));
}

}  // namespace
