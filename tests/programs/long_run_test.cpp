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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"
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

// The fixed seed makes runs comparable: two runs started through here with the same engine draw
// the same random numbers, so their output trees can be compared byte for byte. The engine is
// chosen through the environment, not by an argument, so a continuation has to be given the same
// engine as the run it goes on with. The 300 seconds limit each program, not the whole test.
ProgramOptions options_in(const fs::path& dir, std::vector<std::string> args,
                          const std::string& engine = "fast") {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "41"}, {"FIBRESIM_ENGINE", engine}};
    options.timeout_seconds = 300;
    return options;
}

// Runs a program in `dir` to its end with the options of options_in. Tests that must act on a
// program while it runs pass the same options to StartedProgram instead, so both ways share the
// seed and the engine.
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
        // ASSERT_EQ needs a function that returns void. A failure leaves this helper with the
        // remaining trees unprepared.
        ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", root}).exit_status, 0);
    }
}

// Reads run.json from disk at each call, so the result is the state at that moment; call it again
// after another program has run on the tree.
nlohmann::json record_of(const TempDir& dir, const std::string& root) {
    return mc::read_run_record((dir.path() / root / "run.json").string());
}

// Counts only snapshots with the numbered prefix, by the path relative to the tree's root. The
// final configuration has another name and is not counted here, unlike in the stopped-run test,
// whose shorter prefix takes in both.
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
    // A function rather than a fibre: the parameters are built when the tests are registered, and
    // the fibre is made only when a case runs.
    testsupport::FibreCase (*fibre)();
    const char* generator = "rand";
    std::vector<std::string> outputs = {};  ///< output options of the run
};

// googletest finds this by argument-dependent lookup and uses it in failure messages in place of a
// dump of the struct's bytes. The output options are not printed; the suffix of the test name
// shows them.
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.engine << " " << c.generator; }

// Relies on `outputs` being either empty or an option followed by its value: {"--outputs",
// "compact"} gives true, {"--snapshot-every", "150"} gives false. The test for empty must come
// first, as it guards the index.
bool compact(const EngineCase& c) { return !c.outputs.empty() && c.outputs[1] == "compact"; }

class ContinuedRun : public ::testing::TestWithParam<EngineCase> {};

TEST_P(ContinuedRun, OneThousandAndOneMoreEqualTwoThousandInOneGo) {
    // Compact outputs need the XTC writer, so the case is skipped before any program is started.
    if (compact(GetParam()) && !mc::XtcTrajectory::available())
        GTEST_SKIP() << "built without the GROMACS library: no compact outputs";
    const std::string engine = GetParam().engine;
    const std::string generator = GetParam().generator;
    TempDir dir;
    prepare_example(dir, {"whole", "parts"}, GetParam().fibre());
    // The case's output options and the generator go only to fresh runs. The continuation below is
    // given neither and has to take them from the tree, which is what the later comparison of
    // files and record checks.
    const auto run_of = [&](const char* thousands, const char* root) {
        std::vector<std::string> args = GetParam().outputs;
        args.insert(args.end(), {"--generator", generator, "pos.dat", "seq.dat", thousands, "x",
                                 root});
        return run_in(dir.path(), "fibresim", args, engine);
    };
    // Two thousand iterations in one go against one thousand plus one thousand: both trees end at
    // 2000.
    ASSERT_EQ(run_of("2", "whole").exit_status, 0);
    const ProgramRun first = run_of("1", "parts");
    ASSERT_EQ(first.exit_status, 0) << first.err;
    // The continuation goes on with the recorded generator.
    const ProgramRun second = run_in(dir.path(), "fibresim", {"--continue", "parts", "1"}, engine);
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.err, "");

    const auto whole = read_result_tree(dir.path() / "whole");
    const auto parts = read_result_tree(dir.path() / "parts");
    const int snapshots = record_of(dir, "whole")["snapshots"].get<int>();
    // Guards against an empty comparison: with fewer than two snapshots the equality of the trees
    // would say little about the sampling.
    EXPECT_GE(snapshots, 2);
    // A compact run still counts its snapshots in the record but writes no numbered GRO files,
    // hence 0 files for a positive count.
    EXPECT_EQ(snapshot_count(whole), compact(GetParam()) ? 0 : snapshots);
    // Equal sizes, together with every name of `whole` being found in `parts`, mean that the two
    // trees hold the same set of files. The loop alone would miss a surplus file in the continued
    // run.
    EXPECT_EQ(whole.size(), parts.size());
    for (const auto& [name, text] : whole) {
        ASSERT_EQ(parts.count(name), 1u) << name << " is missing from the continued run";
        // Compared inside EXPECT_TRUE so that a mismatch reports the file's name and not the full
        // text of both files.
        EXPECT_TRUE(parts.at(name) == text) << name << " differs";
    }

    // One record of the whole run, with the continuation in it.
    const nlohmann::json record = record_of(dir, "parts");
    EXPECT_EQ(record["status"], "complete");
    EXPECT_EQ(record["iterations_done"], 2000);
    EXPECT_EQ(record["seed"], 41);
    EXPECT_EQ(record["generator"], generator);
    // One entry, as the tree was continued once. It starts from 1000, the length of the first
    // part, while iterations_done above is the total of both parts.
    ASSERT_EQ(record["continuations"].size(), 1u);
    EXPECT_EQ(record["continuations"][0]["engine"], engine);
    EXPECT_EQ(record["continuations"][0]["iterations_from"], 1000);
    EXPECT_EQ(record["snapshots"], record_of(dir, "whole")["snapshots"]);
    EXPECT_EQ(record["outputs"], compact(GetParam()) ? "compact" : "all");
}

INSTANTIATE_TEST_SUITE_P(Engines, ContinuedRun,
                         ::testing::Values(EngineCase{"fast", testsupport::example12_case},
                                           EngineCase{"reference", testsupport::two_core_case},
                                           EngineCase{"fast", testsupport::example12_case,
                                                      "xoshiro256**"},
                                           EngineCase{"fast", testsupport::example12_case, "rand",
                                                      {"--outputs", "compact"}},
                                           EngineCase{"reference", testsupport::two_core_case,
                                                      "rand", {"--snapshot-every", "150"}}),
                         [](const auto& engine_case) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores, so the generator "xoshiro256**" cannot be used as it
                             // stands and becomes "_xoshiro". The five cases are named fast,
                             // reference, fast_xoshiro, fast_compact and reference_snapshot_every.
                             // A new case that differs in some other way needs its own suffix, or
                             // its name would clash with one of these.
                             const std::string generator = engine_case.param.generator;
                             const std::vector<std::string>& outputs = engine_case.param.outputs;
                             return std::string(engine_case.param.engine) +
                                    (generator == "rand" ? "" : "_xoshiro") +
                                    (outputs.empty() ? ""
                                     : compact(engine_case.param) ? "_compact"
                                                                  : "_snapshot_every");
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
    // Snapshots are numbered from 0, so 000002 is the third. Its presence shows that the run is
    // well under way and has data worth continuing.
    const fs::path third = dir.path() / "stopped/output_pos/pos_000000_000002.gro";
    ASSERT_TRUE(testsupport::wait_until([&] { return fs::exists(third); }, 120));
    const auto signalled = std::chrono::steady_clock::now();
    run.signal(SIGINT);
    // 130 is 128 + 2, the usual exit status for a stop by SIGINT. The limit of 5 seconds is far
    // below the time limit of a run, so a program that ignored the signal and ran on would not
    // pass unnoticed.
    ASSERT_EQ(run.wait(5.0), 130);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
    // MatchesRegex has to match the whole of stderr, so any further message fails the test. The 12
    // thousands of the command line appear as 12000 iterations.
    EXPECT_THAT(testsupport::read_file(dir.path() / "stopped.err"),
                ::testing::MatchesRegex("fibresim: stopped by signal 2 after [0-9]+ of 12000 "
                                        "iterations; \"fibresim --continue stopped 0\" completes "
                                        "the run\n"));

    const nlohmann::json record = record_of(dir, "stopped");
    EXPECT_EQ(record["status"], "interrupted");
    // The count must lie strictly between 0 and 12000. At 12000 the run would have finished before
    // the signal arrived, and the continuation below would have nothing left to do.
    const int done = record["iterations_done"].get<int>();
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 12000);
    // Every file is complete: no temporary files, every snapshot whole, the
    // final files and tables written.
    const auto stopped = testsupport::read_tree(dir.path() / "stopped");
    int snapshots = 0;
    for (const auto& [name, text] : stopped) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        // The prefix stops before the trajectory number, so the final configuration is counted
        // along with the numbered snapshots.
        if (name.rfind("output_pos/pos_", 0) == 0 && name.ends_with(".gro")) {
            ++snapshots;
            // A GRO file ends with its box line. A file cut short while being written would lack
            // it, so this checks that each one is whole.
            EXPECT_THAT(text, ::testing::EndsWith("2000.0 2000.0 2000.0\n")) << name;
        }
    }
    EXPECT_GE(snapshots, 4);  // three numbered and the final one
    EXPECT_EQ(stopped.count("output_velmora/energies_000000.dat"), 1u);
    // The name carries the planned 12000 iterations although the run stopped earlier.
    EXPECT_EQ(stopped.count("output_acc/acc_dna_mc_mcsteps_1_mc_12000_metr_2_simann_2_1.dat"), 1u);

    // A crash after the last checkpoint leaves data behind it: the
    // continuation cuts it off.
    for (const char* name : {"output_pos/traj_000000.xtc", "checkpoint/every_move.journal",
                             "checkpoint/accepted.journal", "checkpoint/energy_rows.journal"}) {
        // Opened for appending, so the data up to the checkpoint stays in front of the junk. The
        // temporary stream is closed at the end of the statement, which puts the bytes in the file
        // before the continuation starts.
        std::ofstream(dir.path() / "stopped" / name, std::ios::app) << "partial data";
    }
    // With 0 further thousands the continuation completes the 12000 iterations first planned and
    // adds none.
    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "stopped", "0"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    // Any junk left in place, or any random number drawn twice or skipped after the stop, would
    // show up as a difference from the uninterrupted run.
    EXPECT_TRUE(read_result_tree(dir.path() / "stopped") == read_result_tree(dir.path() / "whole"));
    EXPECT_EQ(record_of(dir, "stopped")["status"], "complete");
    EXPECT_EQ(record_of(dir, "stopped")["iterations_done"], 12000);
}

// A run whose counts were shifted by `offset` iterations, accepted and
// overlap-free moves (a multiple of 1000, so that the snapshots fall where
// they did): as far as a continuation can tell, a run that got there.
void shift_counts(const fs::path& root, std::int64_t offset) {
    const fs::path state = root / "checkpoint/checkpoint.json";
    nlohmann::json c = nlohmann::json::parse(testsupport::read_file(state));
    // These counts have to move together: shifting the done iterations without the planned ones,
    // for example, would turn a complete run into one that is past its end. They are read as
    // 64-bit integers because the sums come close to 2^31 and later pass it.
    for (const char* key : {"psi", "every_move", "overlap_free", "accepted", "planned_iterations"})
        c[key] = c[key].get<std::int64_t>() + offset;
    testsupport::write_file(state, c.dump());
    nlohmann::json record = nlohmann::json::parse(testsupport::read_file(root / "run.json"));
    // The record repeats the number of iterations done, so it gets the same offset as the
    // checkpoint and the two files keep agreeing.
    record["iterations_done"] = record["iterations_done"].get<std::int64_t>() + offset;
    testsupport::write_file(root / "run.json", record.dump());
}

TEST(LongRun, ContinuedAcrossTwoToThe31ItsCountsPrintInFull) {
    if (!mc::XtcTrajectory::available())
        GTEST_SKIP() << "built without the GROMACS library: no compact outputs";
    TempDir dir;
    prepare_example(dir, {"out"});
    ASSERT_EQ(run_in(dir.path(), "fibresim",
                     {"--outputs", "compact", "pos.dat", "seq.dat", "1", "x", "out"})
                  .exit_status,
              0);
    // The run at 2^31 - 1000 + 1000 iterations; 2000 more take it past 2^31.
    constexpr std::int64_t kOffset = 2147482000;
    // 1000 + 2147482000 = 2147483000, which is 648 below 2^31 = 2147483648. The 2000 further
    // iterations end at 2147485000, so the crossing happens inside the continued run and not in
    // the edited files.
    shift_counts(dir.path() / "out", kOffset);
    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "out", "2"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_THAT(continued.out,
                HasSubstr("Mean energy after 2147485000 stabilization steps and modifying 1 "
                          "times by 1 MC steps: "));
    const nlohmann::json record = record_of(dir, "out");
    EXPECT_EQ(record["iterations_done"], 2147485000);
    EXPECT_EQ(record["continuations"][0]["iterations_from"], 2147483000);

    // The parameter file: its name and iterations in full, the rates below 1.
    const fs::path velmora = dir.path() / "out/output_velmora";
    // The file's name ends in an energy that the test does not know in advance, so the file is
    // looked up by its prefix. If there is none, `pars` stays empty and the next check fails.
    std::string pars;
    for (const auto& entry : fs::directory_iterator(velmora))
        if (entry.path().filename().string().starts_with("pars_")) pars = entry.path().string();
    EXPECT_THAT(pars, HasSubstr("pars_mcsteps_1_mc_2147485000_metr_2_simann_2_tot_en_"));
    const std::string text = testsupport::read_file(pars);
    EXPECT_THAT(text, HasSubstr("it_mc 2147485000 \n"));
    double rate = 0;
    // The rate is parsed as a number because its digits depend on the run. If the label is
    // missing, find returns npos and substr throws, which fails the test too.
    ASSERT_EQ(std::sscanf(text.substr(text.find("overall MC: ")).c_str(), "overall MC: %lf", &rate),
              1);
    // The shift went into the accepted moves as well as the iterations, so at most 3000 of
    // 2147485000 moves can have been rejected and the rate is within about 0.0000014 of 1. A count
    // wrapped to a negative 32-bit value would land far outside these bounds.
    EXPECT_GT(rate, 0.999);
    EXPECT_LE(rate, 1.0);

    // Energy rows past 2^31 moves and accepted moves, each a snapshot's.
    const std::vector<std::string> rows = testsupport::read_lines(velmora / "energies_000000.dat");
    // The first two columns of the last row. A double holds integers of this size exactly, so the
    // comparisons below lose nothing.
    double psi = 0, accepted = 0;
    std::istringstream(rows.back()) >> psi >> accepted;
    EXPECT_GT(psi, 2147483648.0);
    EXPECT_LT(psi, 2147485000.0);
    EXPECT_GT(accepted, 2147483648.0);
    // Snapshots fall at multiples of 1000 accepted moves, and the offset is itself such a
    // multiple. With the bounds above, the last row belongs to 2147484000 accepted moves.
    EXPECT_EQ(std::fmod(accepted, 1000.0), 0.0);
    // Looks at the text and not the parsed value: ten digits and the decimal point, such as
    // "2147484321.", must open the row. A number in exponent form or with lost digits would parse
    // within the bounds but fail here.
    EXPECT_EQ(rows.back().substr(0, 11), std::to_string(static_cast<std::int64_t>(psi)) + ".");
}

TEST(LongRun, AContinuationOfACompleteRunSaysSoAndChangesNothing) {
    TempDir dir;
    prepare_example(dir, {"out"});
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}).exit_status,
              0);
    const auto before = testsupport::read_tree(dir.path() / "out");
    // Leaving out the count and giving 0 mean the same for a complete run: both only report, with
    // exit status 0.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--continue", "out"}, {"--continue", "out", "0"}}) {
        const ProgramRun again = run_in(dir.path(), "fibresim", args);
        EXPECT_EQ(again.exit_status, 0);
        EXPECT_EQ(again.out, "fibresim: the run in out is complete (1000 iterations); \"fibresim "
                             "--continue out <thousands of further iterations>\" extends it\n");
        EXPECT_EQ(again.err, "");
    }
    // Covers the tree as a whole, so a call that merely reports may not add an entry to the record
    // or rewrite a file.
    EXPECT_TRUE(testsupport::read_tree(dir.path() / "out") == before);
}

TEST(ContinuationRefused, ChangedInputsOtherDirectoriesAndMissingRecords) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "prepared"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}).exit_status,
              0);
    // Runs a command that must be refused and returns its stderr for the check of the message.
    // What is common to all refusals is checked here: exit status 1 and exactly one line of error
    // text.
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
    // The same tree, reached from inside itself as ".". The run's inputs are named relative to the
    // directory it was made in, so a continuation from elsewhere is refused.
    EXPECT_THAT(refused(dir.path() / "out", {"--continue", ".", "1"}),
                HasSubstr("the run was made in"));
    const std::string model = testsupport::read_file(dir.path() / "stif_qfm1_k_avg_miniorb.dat");
    // One added newline is enough to count as a change. This case comes last because the file
    // stays changed, and every later continuation of `out` would be refused for it.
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
        // Adds 1 for a name that starts with a dot and ends in ".tmp"; the lock file starts with a
        // dot as well but is not counted.
        count += name.front() == '.' && name.ends_with(".tmp");
    }
    return count;
}

TEST(TreeLock, ASecondProcessOnATreeBeingRunStopsNamingTheRunningOne) {
    TempDir dir;
    prepare_example(dir, {"out"});
    // 1000 thousands are a million iterations, meant to keep the run going while the four other
    // programs are tried on its tree.
    testsupport::StartedProgram run("fibresim",
                                    options_in(dir.path(), {"pos.dat", "seq.dat", "1000", "x", "out"}),
                                    dir.path() / "run.out", dir.path() / "run.err");
    const std::string holder = "out: in use by fibresim, process " + std::to_string(run.pid()) + " on ";
    // The run holds the lock from its start; the signal at the end stops it
    // in order once its cycle is under way (the first progress line).
    const auto text = [&](const char* name) {
        // Gives an empty text for a file that does not exist yet, so the polling below can begin
        // before the run has created anything.
        return fs::exists(dir.path() / name) ? testsupport::read_file(dir.path() / name) : "";
    };
    // The two conditions serve different steps: the lock's text must be there before the other
    // programs are started, and the progress line before SIGINT is sent.
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            return text("out/.lock").rfind("fibresim, process", 0) == 0 &&
                   text("run.out").find("psi 0 start_sim") != std::string::npos;
        },
        120));
    // This file lies in the working directory, outside the locked tree, and fibreprep writes it.
    // Its text is kept to show that a refused program stops before it writes there.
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
        // The refusal must come at once. A program that waited for the lock to be released would
        // run past this bound, as the holder is still busy.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    }
    EXPECT_EQ(testsupport::read_file(dir.path() / "conf_fiber.dat"), conf);
    run.signal(SIGINT);
    EXPECT_EQ(run.wait(10.0), 130);
    EXPECT_EQ(record_of(dir, "out")["status"], "interrupted");
    // The refused "--continue out 1" must not have entered itself in the record of the run that
    // holds the tree.
    EXPECT_EQ(record_of(dir, "out").count("continuations"), 0u);
    // An orderly stop empties the lock file but leaves it in place. After SIGKILL its text stays
    // behind, as the next test shows.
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
    // 128 + 9 = 137. SIGKILL cannot be caught, so the program gets no chance to tidy up, write its
    // final files or update the record.
    ASSERT_EQ(run.wait(5.0), 128 + SIGKILL);
    // These two checks make sure that the kill left something behind; without them the
    // continuation might pass with nothing to clean up.
    EXPECT_GT(temporaries_in(dir.path() / "killed"), 0);
    EXPECT_NE(testsupport::read_file(dir.path() / "killed/.lock"), "");

    const ProgramRun continued = run_in(dir.path(), "fibresim", {"--continue", "killed", "0"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    EXPECT_EQ(temporaries_in(dir.path() / "killed"), 0);
    // The lock's text names a process that is gone, and the continuation was not held up by it.
    // Equal trees show that it also went on from consistent data.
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
    // Two thousand iterations here and three in `whole`: the extension by one thousand has to
    // bring both to 3000.
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "2", "x", "extended"}).exit_status,
              0);
    // Declared outside the block because the file size limit lasts only as long as the object in
    // it. The limit must be gone before the next continuation, which has to write the snapshots
    // that did not fit.
    ProgramRun failed;
    {
        // The checkpoint and the record fit, a snapshot's GRO file does not.
        const testsupport::FileSizeLimit full_disk(100 * 1024);
        // 100 * 1024 = 102400 bytes per file. The limit has to stay between the size of the
        // checkpoint and that of a snapshot; if those sizes change, the run may fail too early or
        // not at all.
        failed = run_in(dir.path(), "fibresim", {"--continue", "extended", "1"});
    }
    ASSERT_EQ(failed.exit_status, 1);
    EXPECT_THAT(failed.err, HasSubstr("cannot write file: File too large"));
    EXPECT_EQ(record_of(dir, "extended")["status"], "failed");

    // 0 adds nothing of its own: the 3000 iterations come from the failed extension, which had
    // already recorded its new length.
    const ProgramRun finished = run_in(dir.path(), "fibresim", {"--continue", "extended", "0"});
    ASSERT_EQ(finished.exit_status, 0) << finished.err;
    EXPECT_EQ(record_of(dir, "extended")["iterations_done"], 3000);
    // Close-out files carry the length in their names, so any left from the 2000 iterations would
    // be surplus files here and make the trees differ.
    EXPECT_TRUE(read_result_tree(dir.path() / "extended") == read_result_tree(dir.path() / "whole"));
}

}  // namespace
