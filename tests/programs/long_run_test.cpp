// Long fibresim runs: a run continued from its checkpoint equals one
// uninterrupted run, under both engines; SIGINT stops a run in order and
// --continue completes it, also after a crash left partial data behind the
// checkpoint, and after SIGKILL; a continuation with changed inputs is
// refused; a second process on a tree being run is refused; an extension
// that stops before its first checkpoint is finished by the next
// continuation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/run_record.hpp"
#include "tests/support/engine_runs.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_result_tree;
using testsupport::TempDir;

ProgramOptions options_in(const fs::path& dir, std::vector<std::string> args,
                          const std::string& engine = "fast") {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "41"}, {"FIBRESIM_ENGINE", engine}};
    options.timeout_seconds = 300;
    return options;
}

ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args,
                  const std::string& engine = "fast") {
    return testsupport::run_program(program, options_in(dir, std::move(args), engine));
}

// A fibre (by default the 12-nucleosome example) in `dir`, with the output
// trees `roots`.
void prepare_example(const TempDir& dir, const std::vector<std::string>& roots,
                     const testsupport::FibreCase& fibre = testsupport::example12_case()) {
    testsupport::prepare_fibre_dir(dir, fibre.positions, fibre.sequence);
    for (const std::string& root : roots) {
        ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", root}).exit_status, 0);
    }
}

nlohmann::json record_of(const TempDir& dir, const std::string& root) {
    return mc::read_run_record((dir.path() / root / "run.json").string());
}

int snapshot_count(const std::map<std::string, std::string>& tree) {
    int count = 0;
    for (const auto& [name, text] : tree) {
        if (name.rfind("output_pos/pos_000000_", 0) == 0) ++count;
    }
    return count;
}

// The fast engine on the 12-nucleosome example; the reference engine, whose
// every evaluation covers the whole fibre, on the two-nucleosome fibre; the
// fast engine again with xoshiro256**.
struct EngineCase {
    const char* engine;
    testsupport::FibreCase (*fibre)();
    const char* generator = "rand";
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.engine << " " << c.generator; }

class ContinuedRun : public ::testing::TestWithParam<EngineCase> {};

TEST_P(ContinuedRun, OneThousandAndOneMoreEqualTwoThousandInOneGo) {
    const std::string engine = GetParam().engine;
    const std::string generator = GetParam().generator;
    TempDir dir;
    prepare_example(dir, {"whole", "parts"}, GetParam().fibre());
    ASSERT_EQ(run_in(dir.path(), "fibresim",
                     {"--generator", generator, "pos.dat", "seq.dat", "2", "x", "whole"}, engine)
                  .exit_status,
              0);
    const ProgramRun first = run_in(
        dir.path(), "fibresim", {"--generator", generator, "pos.dat", "seq.dat", "1", "x", "parts"},
        engine);
    ASSERT_EQ(first.exit_status, 0) << first.err;
    // The continuation goes on with the recorded generator.
    const ProgramRun second = run_in(dir.path(), "fibresim", {"--continue", "parts", "1"}, engine);
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.err, "");

    const auto whole = read_result_tree(dir.path() / "whole");
    const auto parts = read_result_tree(dir.path() / "parts");
    EXPECT_GE(snapshot_count(whole), 2);
    EXPECT_EQ(whole.size(), parts.size());
    for (const auto& [name, text] : whole) {
        ASSERT_EQ(parts.count(name), 1u) << name << " is missing from the continued run";
        EXPECT_TRUE(parts.at(name) == text) << name << " differs";
    }

    // One record of the whole run, with the continuation in it.
    const nlohmann::json record = record_of(dir, "parts");
    EXPECT_EQ(record["status"], "complete");
    EXPECT_EQ(record["iterations_done"], 2000);
    EXPECT_EQ(record["seed"], 41);
    EXPECT_EQ(record["generator"], generator);
    ASSERT_EQ(record["continuations"].size(), 1u);
    EXPECT_EQ(record["continuations"][0]["engine"], engine);
    EXPECT_EQ(record["continuations"][0]["iterations_from"], 1000);
}

INSTANTIATE_TEST_SUITE_P(Engines, ContinuedRun,
                         ::testing::Values(EngineCase{"fast", testsupport::example12_case},
                                           EngineCase{"reference", testsupport::two_core_case},
                                           EngineCase{"fast", testsupport::example12_case,
                                                      "xoshiro256**"}),
                         [](const auto& engine_case) {
                             const std::string generator = engine_case.param.generator;
                             return std::string(engine_case.param.engine) +
                                    (generator == "rand" ? "" : "_xoshiro");
                         });

TEST(StoppedRun, SigintStopsInOrderAndContinueCompletesTheRunAfterACrash) {
    TempDir dir;
    prepare_example(dir, {"whole", "stopped"});
    const std::vector<std::string> args = {"pos.dat", "seq.dat", "12", "x"};
    std::vector<std::string> whole_args = args, stopped_args = args;
    whole_args.push_back("whole");
    stopped_args.push_back("stopped");
    ASSERT_EQ(run_in(dir.path(), "fibresim", whole_args).exit_status, 0);

    // Stop the run once it has written a few snapshots.
    testsupport::StartedProgram run("fibresim", options_in(dir.path(), stopped_args),
                                    dir.path() / "stopped.out", dir.path() / "stopped.err");
    const fs::path third = dir.path() / "stopped/output_pos/pos_000000_000002.gro";
    ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(third); }, 120));
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGINT);
    ASSERT_EQ(run.wait(5.0), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    EXPECT_THAT(testsupport::read_file(dir.path() / "stopped.err"),
                ::testing::MatchesRegex("fibresim: stopped by signal 2 after [0-9]+ of 12000 "
                                        "iterations; \"fibresim --continue stopped 0\" completes "
                                        "the run\n"));

    const nlohmann::json record = record_of(dir, "stopped");
    EXPECT_EQ(record["status"], "interrupted");
    const int done = record["iterations_done"].get<int>();
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 12000);
    // Every file is complete: no temporary files, every snapshot whole, the
    // final files and tables written.
    const auto stopped = testsupport::read_tree(dir.path() / "stopped");
    int snapshots = 0;
    for (const auto& [name, text] : stopped) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (name.rfind("output_pos/pos_", 0) == 0 && name.ends_with(".gro")) {
            ++snapshots;
            EXPECT_THAT(text, ::testing::EndsWith("2000.0 2000.0 2000.0\n")) << name;
        }
    }
    EXPECT_GE(snapshots, 4);  // three numbered and the final one
    EXPECT_EQ(stopped.count("output_velmora/energies_000000.dat"), 1u);
    EXPECT_EQ(stopped.count("output_acc/acc_dna_mc_mcsteps_1_mc_12000_metr_2_simann_2_1.dat"), 1u);

    // A crash after the last checkpoint leaves data behind it: the
    // continuation cuts it off.
    for (const char* name : {"output_pos/traj_000000.xtc", "checkpoint/every_move.journal",
                             "checkpoint/accepted.journal", "checkpoint/energy_rows.journal"}) {
        std::ofstream(dir.path() / "stopped" / name, std::ios::app) << "partial data";
    }
    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "stopped", "0"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_TRUE(read_result_tree(dir.path() / "stopped") == read_result_tree(dir.path() / "whole"));
    EXPECT_EQ(record_of(dir, "stopped")["status"], "complete");
    EXPECT_EQ(record_of(dir, "stopped")["iterations_done"], 12000);
}

TEST(ContinuationRefused, ChangedInputsOtherDirectoriesAndMissingRecords) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "prepared"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}).exit_status,
              0);
    const auto refused = [&](const fs::path& cwd, std::vector<std::string> args) {
        const ProgramRun run = testsupport::run_program("fibresim", options_in(cwd, args));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        return run.err;
    };
    EXPECT_THAT(refused(dir.path(), {"--continue", "prepared", "1"}),
                HasSubstr("prepared/run.json: not the record of a fibresim run"));
    EXPECT_THAT(refused(dir.path(), {"--continue", "out", "x"}), HasSubstr("fibresim: "));
    EXPECT_THAT(refused(dir.path(), {"--continue", "--generator", "xoshiro256**", "out", "1"}),
                HasSubstr("fibresim: --generator: the run recorded in out/run.json draws from "
                          "rand, and its continuation goes on with it, not with xoshiro256**"));
    EXPECT_THAT(refused(dir.path(), {"--continue"}), HasSubstr("usage: fibresim"));
    EXPECT_THAT(refused(dir.path() / "out", {"--continue", ".", "1"}),
                HasSubstr("the run was made in"));
    const std::string model = testsupport::read_file(dir.path() / "stif_qfm1_k_avg_miniorb.dat");
    testsupport::write_file(dir.path() / "stif_qfm1_k_avg_miniorb.dat", model + "\n");
    EXPECT_THAT(refused(dir.path(), {"--continue", "out", "1"}),
                HasSubstr("stif_qfm1_k_avg_miniorb.dat: changed since the run began"));
    // A refused continuation leaves the run as it was.
    EXPECT_EQ(record_of(dir, "out")["status"], "complete");
}

// The hidden temporaries anywhere in a tree.
int temporaries_in(const fs::path& root) {
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        count += name.front() == '.' && name.ends_with(".tmp");
    }
    return count;
}

TEST(TreeLock, ASecondProcessOnATreeBeingRunStopsNamingTheRunningOne) {
    TempDir dir;
    prepare_example(dir, {"out"});
    testsupport::StartedProgram run("fibresim",
                                    options_in(dir.path(), {"pos.dat", "seq.dat", "1000", "x", "out"}),
                                    dir.path() / "run.out", dir.path() / "run.err");
    const std::string holder = "out: in use by fibresim, process " + std::to_string(run.pid()) + " on ";
    // fibreprep made the lock file; the run writes itself into it.
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            return testsupport::read_file(dir.path() / "out/.lock").rfind("fibresim, process", 0) ==
                   0;
        },
        120));
    const std::string conf = testsupport::read_file(dir.path() / "conf_fiber.dat");
    const struct {
        const char* program;
        std::vector<std::string> args;
    } seconds[] = {{"fibresim", {"--continue", "out", "1"}},
                   {"fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}},
                   {"fibresim_early", {"pos.dat", "seq.dat", "out"}},
                   {"fibreprep", {"pos.dat", "seq.dat", "out"}}};
    for (const auto& second : seconds) {
        const auto started = std::chrono::steady_clock::now();
        const ProgramRun refused = run_in(dir.path(), second.program, second.args);
        EXPECT_EQ(refused.exit_status, 1) << second.program;
        EXPECT_THAT(refused.err, ::testing::StartsWith(std::string(second.program) + ": " + holder));
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_EQ(testsupport::read_file(dir.path() / "conf_fiber.dat"), conf);
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(10.0), 130);
    EXPECT_EQ(record_of(dir, "out")["status"], "interrupted");
    EXPECT_EQ(record_of(dir, "out").count("continuations"), 0u);
    EXPECT_EQ(testsupport::read_file(dir.path() / "out/.lock"), "");
}

// A run killed outright leaves its lock and temporaries behind: neither
// stops the continuation, which removes the temporaries and ends with the
// files of one uninterrupted run.
TEST(KilledRun, TheContinuationAfterSigkillIsExactAndLeavesNoTemporaries) {
    TempDir dir;
    prepare_example(dir, {"whole", "killed"});
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "12", "x", "whole"}).exit_status, 0);
    testsupport::StartedProgram run("fibresim",
                                    options_in(dir.path(), {"pos.dat", "seq.dat", "12", "x", "killed"}),
                                    dir.path() / "killed.out", dir.path() / "killed.err");
    ASSERT_TRUE(testsupport::wait_until(
        [&] { return fs::exists(dir.path() / "killed/output_pos/pos_000000_000002.gro"); }, 120));
    run.signal(SIGKILL);
    ASSERT_EQ(run.wait(5.0), 128 + SIGKILL);
    EXPECT_GT(temporaries_in(dir.path() / "killed"), 0);
    EXPECT_NE(testsupport::read_file(dir.path() / "killed/.lock"), "");

    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "killed", "0"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_EQ(temporaries_in(dir.path() / "killed"), 0);
    EXPECT_TRUE(read_result_tree(dir.path() / "killed") == read_result_tree(dir.path() / "whole"));
}

// An extension is recorded before it changes anything: one that fails
// before its first checkpoint (here a disk that fills up at its first
// snapshot) is finished by "--continue ... 0", which also removes the
// close-out files of the earlier length.
TEST(Extension, AnExtensionStoppedBeforeItsFirstCheckpointIsFinishedByTheNextContinuation) {
    TempDir dir;
    prepare_example(dir, {"whole", "extended"});
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "3", "x", "whole"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "2", "x", "extended"}).exit_status,
              0);
    ProgramRun failed;
    {
        // The checkpoint and the record fit, a snapshot's GRO file does not.
        const testsupport::FileSizeLimit full_disk(100 * 1024);
        failed = run_in(dir.path(), "fibresim", {"--continue", "extended", "1"});
    }
    ASSERT_EQ(failed.exit_status, 1);
    EXPECT_THAT(failed.err, HasSubstr("cannot write file: File too large"));
    EXPECT_EQ(record_of(dir, "extended")["status"], "failed");

    const ProgramRun finished = run_in(dir.path(), "fibresim", {"--continue", "extended", "0"});
    ASSERT_EQ(finished.exit_status, 0) << finished.err;
    EXPECT_EQ(record_of(dir, "extended")["iterations_done"], 3000);
    EXPECT_TRUE(read_result_tree(dir.path() / "extended") == read_result_tree(dir.path() / "whole"));
}

}  // namespace
