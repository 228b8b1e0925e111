// The trajectory file of a fibresim run, read by the tools users open it
// with: MDAnalysis (with the final GRO file as topology) finds one frame per
// snapshot with the snapshot's coordinates, and gmx check counts the same
// frames. Each tool is optional; its test skips, saying which, when absent.
// A write to the trajectory that fails stops the run as every other failed
// write does, and the continuation after it is exact.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mc/run/xtc_trajectory.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

constexpr const char* kPython = "/usr/bin/python3";

// Compares every frame with its snapshot GRO file (both in nm; the GRO file
// has three decimals, the trajectory a precision of 0.001 nm) and prints
// "frames <n> snapshots <m> worst <difference>".
constexpr const char* kCompareScript = R"(
import glob, sys, warnings
warnings.simplefilter("ignore")
import MDAnalysis as mda
root = sys.argv[1]
u = mda.Universe(root + "/output_pos/pos_000000.gro", root + "/output_pos/traj_000000.xtc")
snapshots = sorted(glob.glob(root + "/output_pos/pos_000000_*.gro"))
worst = 0.0
for ts, path in zip(u.trajectory, snapshots):
    ref = mda.Universe(path).atoms.positions
    worst = max(worst, float(abs(ts.positions - ref).max()))
print("frames", len(u.trajectory), "snapshots", len(snapshots), "worst", worst)
)";

class Trajectory : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mc::XtcTrajectory::available()) {
            GTEST_SKIP() << "built without the GROMACS library: no trajectory is written";
        }
        const testsupport::FibreCase example = testsupport::example12_case();
        testsupport::prepare_fibre_dir(dir_, example.positions, example.sequence);
        ProgramOptions options;
        options.cwd = dir_.path();
        options.env = {{"MC_SEED", "3"}};
        options.args = {"pos.dat", "seq.dat", "out"};
        ASSERT_EQ(testsupport::run_program("fibreprep", options).exit_status, 0);
        options.args = {"pos.dat", "seq.dat", "3", "x", "out"};
        const ProgramRun run = testsupport::run_program("fibresim", options);
        ASSERT_EQ(run.exit_status, 0) << run.err;
        for (const auto& entry : fs::directory_iterator(dir_.path() / "out/output_pos")) {
            if (entry.path().filename().string().rfind("pos_000000_", 0) == 0) ++snapshots_;
        }
        ASSERT_GE(snapshots_, 2);
    }
    TempDir dir_;
    int snapshots_ = 0;
};

TEST_F(Trajectory, MdanalysisReadsOneFramePerSnapshotWithItsCoordinates) {
    ProgramOptions probe;
    probe.args = {"-c", "import MDAnalysis"};
    if (!fs::exists(kPython) || testsupport::run_program(kPython, probe).exit_status != 0) {
        GTEST_SKIP() << "MDAnalysis is not installed for /usr/bin/python3 (python3-mdanalysis)";
    }
    ProgramOptions options;
    options.args = {"-c", kCompareScript, (dir_.path() / "out").string()};
    const ProgramRun run = testsupport::run_program(kPython, options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    double worst = 1.0;
    int frames = -1, snapshots = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "frames %d snapshots %d worst %lf", &frames, &snapshots,
                          &worst),
              3)
        << run.out;
    EXPECT_EQ(frames, snapshots_);
    EXPECT_EQ(snapshots, snapshots_);
    // MDAnalysis reports angstrom; half a GRO digit and half the precision.
    EXPECT_LE(worst, 0.0101) << "angstrom";
}

TEST_F(Trajectory, GmxCheckCountsTheFrames) {
    if (!fs::exists("/usr/bin/gmx")) GTEST_SKIP() << "gmx (Debian gromacs) is not installed";
    ProgramOptions options;
    options.args = {"check", "-f", (dir_.path() / "out/output_pos/traj_000000.xtc").string()};
    options.env = {{"GMX_MAXBACKUP", "-1"}};
    const ProgramRun run = testsupport::run_program("/usr/bin/gmx", options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string report = run.out + run.err;
    EXPECT_THAT(report, ::testing::ContainsRegex("Coords +" + std::to_string(snapshots_) + " "));
    EXPECT_THAT(report, ::testing::ContainsRegex("Box +" + std::to_string(snapshots_) + " "));
}

// A disk that fills up while a frame is appended (the trajectory outgrows
// every other file of the example, the largest a GRO snapshot of 145936
// bytes, at its 16th frame): the run stops in
// order with one line, its record says failed, the trajectory ends with the
// last whole frame, where the checkpoint has it, and --continue ends with
// the files of one uninterrupted run.
TEST(TrajectoryWrites, AFailedFrameStopsTheRunAndItsContinuationIsExact) {
    if (!mc::XtcTrajectory::available()) {
        GTEST_SKIP() << "built without the GROMACS library: no trajectory is written";
    }
    TempDir dir;
    const testsupport::FibreCase example = testsupport::example12_case();
    testsupport::prepare_fibre_dir(dir, example.positions, example.sequence);
    const auto run = [&](std::vector<std::string> args) {
        ProgramOptions options;
        options.cwd = dir.path();
        options.env = {{"MC_SEED", "5"}};
        options.args = std::move(args);
        return testsupport::run_program("fibresim", options);
    };
    for (const char* root : {"whole", "full"}) {
        ProgramOptions options;
        options.cwd = dir.path();
        options.args = {"pos.dat", "seq.dat", root};
        ASSERT_EQ(testsupport::run_program("fibreprep", options).exit_status, 0);
    }
    ASSERT_EQ(run({"pos.dat", "seq.dat", "20", "x", "whole"}).exit_status, 0);
    ProgramRun failed;
    {
        const testsupport::FileSizeLimit full_disk(147000);
        failed = run({"pos.dat", "seq.dat", "20", "x", "full"});
    }
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.err,
              "fibresim: full/output_pos/traj_000000.xtc: cannot write file: File too large\n");
    const auto json_of = [&](const char* file) {
        return nlohmann::json::parse(testsupport::read_file(dir.path() / "full" / file));
    };
    EXPECT_EQ(json_of("run.json")["status"], "failed");
    const nlohmann::json checkpoint = json_of("checkpoint/checkpoint.json");
    EXPECT_EQ(fs::file_size(dir.path() / "full/output_pos/traj_000000.xtc"),
              checkpoint["trajectory_bytes"].get<std::uintmax_t>());
    EXPECT_GE(checkpoint["trajectory_frames"].get<int>(), 10);
    EXPECT_FALSE(fs::exists(dir.path() / "full/output_pos/pos_000000.gro"));

    const ProgramRun continued = run({"--continue", "full", "0"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_TRUE(testsupport::read_result_tree(dir.path() / "full") ==
                testsupport::read_result_tree(dir.path() / "whole"));
}

}  // namespace
