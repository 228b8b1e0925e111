// chainsim run as a user runs it, on the bundled 56-base example.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mc/base/timing.hpp"
#include "mc/chain/chain.hpp"
#include "mc/run/run_record.hpp"
#include "tests/programs/chain_run.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/tolerance.hpp"

namespace {

namespace fs = std::filesystem;
using chaintest::ExampleModel;
using testsupport::close_to;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::TempDir;

// Runs the chain simulator as a child process in temporary directories and checks what it leaves
// behind: standard output, parameter file, tables, structure file, run record and error text. The
// fixture makes a run with seed 11 for each of its tests, and each test reads a different part of
// that run's output. The other tests prepare their own directories because they change inputs,
// options or environment. Expected values come from the example sequence, from the model evaluated
// inside the test, or from a second run whose files must agree byte for byte. The example's 56
// base pairs are joined by 55 steps.
constexpr int kSteps = 55;

// Whatever is not A, T or C falls through to C, so the function does not detect a letter outside
// the four bases.
char complement(char b) {
    return b == 'A' ? 'T' : b == 'T' ? 'A' : b == 'C' ? 'G' : 'C';
}

// GoogleTest builds a new fixture object for each test, so the simulator runs again every time and
// no test can see files changed by another.
class ChainRun : public testing::Test {
  protected:
    void SetUp() override {
        chaintest::prepare_run_dir(dir_.path());
        run_ = chaintest::run_chainsim(dir_.path(), "11");
        // A fatal failure in SetUp keeps the test body from running, so the tests below can take a
        // completed run for granted.
        ASSERT_EQ(0, run_.exit_status) << run_.err;
    }
    TempDir dir_;
    testsupport::ProgramRun run_;
    const std::string seq_ = chaintest::example_sequence();
};

// Fixes the order and number of the printed lines, so a line added to or dropped from the
// program's output must be matched here.
TEST_F(ChainRun, PrintsTheSetUpTraceTimingsAndTheMeanEnergy) {
    EXPECT_EQ("", run_.err);
    std::vector<std::string> lines;
    std::istringstream in(run_.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // One seed line, 55 step names plus the repeated last one, five set-up lines and six closing
    // lines make 68. The check is fatal because the code below indexes lines without looking at
    // the size again.
    ASSERT_EQ(1u + 56 + 5 + 6, lines.size()) << run_.out;
    // The seed first: MC_SEED with it repeats the run.
    EXPECT_EQ("seed 11", lines[0]);
    // With the seed line gone, lines[k] is the name of step k, and the last index used below is
    // 66.
    lines.erase(lines.begin());

    // The 55 step names (the end steps padded with C), the last once more.
    const std::string padded = "C" + seq_ + "C";
    // Step k joins bases k and k + 1, which are the middle two letters of its four-letter name.
    // Step 0 is the padding C and the first three bases; step 54 is the last three bases and the
    // closing C.
    for (int k = 0; k < kSteps; ++k) EXPECT_EQ(padded.substr(k, 4), lines[k]) << k;
    EXPECT_EQ(padded.substr(kSteps - 1, 4), lines[55]);
    // Step count, the middle letters of the first step, the first dinucleotide
    // entry, and one line for each end step.
    EXPECT_EQ("55 ", lines[56]);
    EXPECT_EQ(seq_.substr(0, 2) + " ", lines[57]);
    EXPECT_EQ("AA ", lines[58]);
    EXPECT_EQ("test", lines[59]);
    EXPECT_EQ("test", lines[60]);

    // MatchesRegex has to match the whole line, so extra text fails. The milliseconds may have one
    // to three digits because they are not padded with zeros.
    const auto time = [](const char* what) {
        return testing::MatchesRegex(std::string("Time taken for ") + what +
                                     ": [0-9]+ seconds [0-9]{1,3} milliseconds");
    };
    EXPECT_THAT(lines[61], time("MC"));
    EXPECT_THAT(lines[62], time("reconstruction"));
    EXPECT_THAT(lines[63], testing::MatchesRegex(
                               "Percentage of computation time for VELMORA [01]\\.[0-9]{6} "));
    // The pattern has no place for a minus sign, so a negative mean energy would fail here.
    EXPECT_THAT(lines[64], testing::MatchesRegex("Mean energy after 100000 steps and optimizing 1 "
                                                 "times: [0-9]+\\.[0-9]{6} "));
    EXPECT_EQ(" ", lines[65]);
    EXPECT_THAT(lines[66], time("whole algorithm"));
}

TEST_F(ChainRun, ParameterFileOfVariationZeroHasTheRunTableLayout) {
    const auto lines = read_lines(dir_.path() / "output_dnaflex/output_coordinates_000000.dat");
    // Two heading lines and one row for each of the 56 base pairs.
    ASSERT_EQ(58u, lines.size());
    EXPECT_EQ("56 base-pairs ", lines[0]);
    EXPECT_EQ("Shift  Slide    Rise    Tilt    Roll   Twist ", lines[1]);
    const std::string first_pair = std::string(1, seq_[0]) + "-" + complement(seq_[0]);
    // There is one step fewer than there are pairs, so the first pair has no step leading to it
    // and its six parameters are zero.
    EXPECT_EQ(first_pair + " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 ", lines[2]);
    for (std::size_t k = 2; k < 58; ++k) {
        EXPECT_THAT(lines[k], testing::MatchesRegex("[ACGT]-[ACGT]( -?[0-9]+\\.[0-9]{6}){6} "));
        EXPECT_EQ(seq_[k - 2], lines[k][0]);
        EXPECT_EQ(complement(seq_[k - 2]), lines[k][2]);
    }
}

TEST_F(ChainRun, EachTableHoldsOneRowOfTheFinalParameters) {
    // Indexed by parameter first and step second, with the parameters in the order of the names
    // below.
    const mc::DoubleTable final = chaintest::final_parameters(dir_.path(), kSteps);
    const char* names[] = {"shif", "slid", "rise", "tilt", "roll", "twis"};
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(names[p]);
        const std::string text = read_file(dir_.path() / "output_tables_helpar" /
                                           (std::string("table_all_") + names[p] + ".dat"));
        // Guards the substr below, which would throw on a size smaller than 2.
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ("\n\n", text.substr(text.size() - 2));
        // Leaves out the two closing newlines just checked. With no other newline in the text, the
        // table holds a single row.
        EXPECT_EQ(0, std::count(text.begin(), text.end() - 2, '\n'));
        std::istringstream in(text);
        std::string row;
        std::getline(in, row);
        // Two spaces in a row would mean an empty field, which the stream extraction below would
        // skip without notice.
        EXPECT_EQ(std::string::npos, row.find("  "));
        std::istringstream values(row);
        std::vector<double> v;
        for (double x; values >> x;) v.push_back(x);
        ASSERT_EQ(static_cast<std::size_t>(kSteps), v.size());
        // The comparison has no tolerance: a table printed with other digits than the parameter
        // file would fail.
        for (int s = 0; s < kSteps; ++s) EXPECT_EQ(final[p][s], v[static_cast<std::size_t>(s)]);
    }
}

TEST_F(ChainRun, PrintedEnergyIsTheEnergyOfTheFinalParameters) {
    // The parameters carry six decimals; the energy printed in single precision.
    const ExampleModel model;
    // The energy is worked out afresh from the written parameters, so this ties the printed number
    // to the files and not just to the program's own bookkeeping.
    const double energy = model.energy(chaintest::final_parameters(dir_.path(), kSteps));
    EXPECT_TRUE(close_to(energy, chaintest::printed_energy(run_.out), {1e-3, 1e-5}));
}

TEST_F(ChainRun, StructureHasBothStrandsOfEveryPair) {
    const auto m =
        rebuildtest::read_model((dir_.path() / "output_velmora/structure_000000.pdb").string());
    std::set<long> a, b;
    // The model's arrays count atoms from 1 to num inclusive.
    for (long i = 1; i <= m.num; ++i) {
        // Residues are numbered on through both strands: 1 to 56 on A, then 57 to 112 on B, which
        // runs the other way. Residue 57 therefore pairs with base index 112 - 57 = 55, the last,
        // and residue 112 with index 0.
        const long r = m.res_num[i];
        (m.chain[i] == 'A' ? a : b).insert(r);
        const char letter = m.chain[i] == 'A' ? seq_[static_cast<std::size_t>(r - 1)]
                                              : complement(seq_[static_cast<std::size_t>(112 - r)]);
        EXPECT_EQ(letter, m.res_name[i]) << i;
    }
    // Many atoms share a residue number; the sets reduce them to distinct residues, so these are
    // counts of residues and not of atoms.
    EXPECT_EQ(56u, a.size());
    EXPECT_EQ(56u, b.size());
    EXPECT_EQ(1, *a.begin());
    EXPECT_EQ(112, *b.rbegin());
}

TEST_F(ChainRun, TheSameSeedGivesTheSameFiles) {
    TempDir again;
    chaintest::prepare_run_dir(again.path());
    // The seed must be the one SetUp uses, since the files are compared with those of the
    // fixture's run.
    ASSERT_EQ(0, chaintest::run_chainsim(again.path(), "11").exit_status);
    for (const char* f :
         {"output_dnaflex/output_coordinates_000000.dat", "output_tables_helpar/table_all_roll.dat",
          "output_velmora/structure_000000.pdb"})
        EXPECT_EQ(read_file(dir_.path() / f), read_file(again.path() / f)) << f;
}

// Runs a program found on the PATH from an argument vector; its standard output.
std::string run_tool(const std::vector<std::string>& args, int& status) {
    // The child writes to out[1] and the parent reads from out[0].
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard output has to be redirected before the original descriptors are closed; the
        // duplicate keeps the pipe open across the exec.
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // execvp takes pointers to non-const characters. They point into args, which stays alive
        // in the child's copy of memory until the exec replaces it.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // The argument vector must end in a null pointer, which is how execvp finds its end.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit leaves without running the exit handlers or flushing
        // the stream buffers copied from the test process. 127 is the shell's status for a command
        // not found.
        _exit(127);
    }
    // The parent must give up its own write end, or read would never report end of file after the
    // child exits.
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(out[0]);
    // Waiting comes after the pipe is drained. In the other order, a child with more output than
    // the pipe can hold would block on writing while the parent blocked here.
    waitpid(pid, &status, 0);
    return text;
}

TEST_F(ChainRun, AnIndependentReaderFindsBothStrands) {
    int status = 0;
    run_tool({"gemmi", "--version"}, status);
    // A tool that is not on the PATH shows up as exit status 127 from run_tool, so the test is
    // skipped instead of failing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        GTEST_SKIP() << "gemmi is not installed (Debian package gemmi)";
    const std::string pdb = (dir_.path() / "output_velmora/structure_000000.pdb").string();
    const std::string contents = run_tool({"gemmi", "contents", pdb}, status);
    EXPECT_THAT(contents, testing::ContainsRegex("Residue count excl. solvent and buffer: +112\n"));
    const std::string residues = run_tool({"gemmi", "residues", pdb}, status);
    std::string strand_a, strand_b;
    std::istringstream in(residues);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string chain, number, name;
        // Keeps only the lines whose third field is a two-letter name starting with D, such as DA,
        // and so passes over headings. The second letter is the base.
        if (!(fields >> chain >> number >> name) || name.size() != 2 || name[0] != 'D') continue;
        (chain == "A" ? strand_a : strand_b) += name[1];
    }
    EXPECT_EQ(seq_, strand_a);
    std::string partner;
    // The second strand is read in its own direction, so it is the complement of the sequence
    // taken backwards: AAC would give GTT.
    for (auto it = seq_.rbegin(); it != seq_.rend(); ++it) partner += complement(*it);
    EXPECT_EQ(partner, strand_b);
}

TEST(ChainSetUp, MissingInputsAndDirectoriesAreNamedBeforeAnythingIsWritten) {
    TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    fs::remove(dir.path() / "conf.dat");
    fs::remove(dir.path() / "output_velmora");
    const auto run = chaintest::run_chainsim(dir.path(), "3");
    EXPECT_EQ(1, run.exit_status);
    // Not even the seed line is printed, so the inputs are checked before the run begins.
    EXPECT_EQ("", run.out);
    EXPECT_EQ("chainsim: missing input file conf.dat, output directory output_velmora\n", run.err);
    EXPECT_TRUE(fs::is_empty(dir.path() / "output_tables_helpar"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "output_dnaflex"));

    // A VELMORA without the structure data: named with what it should be.
    testsupport::ProgramOptions options;
    // Puts back the file and the directory removed above, so that the structure data is the only
    // thing wrong in the next run.
    chaintest::prepare_run_dir(dir.path());
    options.cwd = dir.path();
    options.env = {{"VELMORA", dir.path().string()}};
    const auto wrong = testsupport::run_program("chainsim", options);
    EXPECT_EQ(1, wrong.exit_status);
    EXPECT_EQ("chainsim: VELMORA=" + dir.path().string() +
                  " holds no structure data (no readable " + dir.file("BaseGeo/BPflat.dat") +
                  "): it should point at the data/structure folder of chromatin-mc (" +
                  (testsupport::data_dir() / "structure").string() + ")\n",
              wrong.err);
    EXPECT_TRUE(fs::is_empty(dir.path() / "output_velmora"));
}

TEST(ChainSetUp, WithoutVelmoraTheProjectStructureDataServes) {
    TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.env = {{"MC_SEED", "3"}};
    // Removes a value inherited from the environment of the test process, which would otherwise
    // hide the default being tested.
    options.unset_env = {"VELMORA"};
    const auto run = testsupport::run_program("chainsim", options);
    EXPECT_EQ(0, run.exit_status) << run.err;
    // The model, its header naming the program that made it.
    const auto lines = testsupport::read_lines(dir.path() / "output_velmora/structure_000000.pdb");
    ASSERT_FALSE(lines.empty());
    // The version macro is joined to the literal at compile time, so test and program must be
    // built with the same project version.
    EXPECT_EQ("HEADER  Nucleic acid structure by chainsim (chromatin-mc " MC_PROJECT_VERSION ")",
              lines[0]);
}

TEST(ChainSetUp, MovesSetsTheLengthOfTheRunAndBadCountsAreRefused) {
    TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.env = {{"MC_SEED", "8"}, {"VELMORA", (testsupport::data_dir() / "structure").string()}};
    // In turn: a missing value, a negative count, exponent notation, a count above the largest
    // 32-bit signed integer (2147483647), an unknown option and a stray argument after a valid
    // count.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--moves"}, {"--moves", "-1"}, {"--moves", "1e5"},
          {"--moves", "3000000000"}, {"--steps", "10"}, {"--moves", "10", "more"}}) {
        options.args = bad;
        const auto run = testsupport::run_program("chainsim", options);
        EXPECT_EQ(1, run.exit_status) << bad.back();
        EXPECT_THAT(run.err, testing::StartsWith("chainsim: "));
        // One newline means the whole complaint is a single line, without a usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(fs::is_empty(dir.path() / "output_velmora"));
    }
    options.args = {"--moves", "2000"};
    const auto run = testsupport::run_program("chainsim", options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_THAT(run.out, testing::HasSubstr("Mean energy after 2000 steps and optimizing 1 times: "));
    const nlohmann::json record = mc::read_run_record((dir.path() / "run.json").string());
    EXPECT_EQ(record["iterations_done"], 2000);
    EXPECT_EQ(record["seed"], 8);
    EXPECT_EQ(record["status"], "complete");
    EXPECT_EQ(record["inputs"].size(), 4u);
}

TEST(ChainSetUp, BrokenStructureDataFailsTheRunInOneLineAndInItsRecord) {
    // A complete run first, then one whose base-pair file is broken: found
    // only by the rebuild, after the Monte Carlo.
    TempDir dir, data;
    chaintest::prepare_run_dir(dir.path());
    // The test breaks a private copy, so the structure data shared with other tests stays intact.
    fs::copy(testsupport::data_dir() / "structure", data.path(), fs::copy_options::recursive);
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.args = {"--moves", "200"};
    options.env = {{"MC_SEED", "5"}, {"VELMORA", data.path().string()}};
    ASSERT_EQ(0, testsupport::run_program("chainsim", options).exit_status);
    // Kept from the good run with seed 5, for comparison after the failed one.
    const std::string table = read_file(dir.path() / "output_tables_helpar/table_all_twis.dat");
    testsupport::write_file(data.file("BaseGeo/BPflat.dat"),
                            "header\nG-C 0 0 0 0 0 0\nA-T 0 0 0 0 0 0\n");
    // A different seed is what gives the later checks their force: with seed 5 again, a rewritten
    // table would look the same as an untouched one, and the record could not be told from the
    // first run's.
    options.env["MC_SEED"] = "6";

    const auto run = testsupport::run_program("chainsim", options);
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("chainsim: The first bp should be A-T!\n", run.err);
    const nlohmann::json record = mc::read_run_record((dir.path() / "run.json").string());
    EXPECT_EQ(record["status"], "failed");
    EXPECT_EQ(record["message"], "The first bp should be A-T!");
    EXPECT_EQ(record["seed"], 6);
    // The earlier outputs are left as they were, and nothing half-written beside them.
    EXPECT_EQ(table, read_file(dir.path() / "output_tables_helpar/table_all_twis.dat"));
    // Looks for names starting with a dot in the whole run directory, subdirectories included.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(ChainSetUp, GeneratorOptionOrEnvironmentSelectsXoshiroAndTheRecordSaysSo) {
    TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    // Every call runs in the same directory and replaces the previous results, so both files are
    // read before it returns. Seed and move count are fixed, which leaves the generator as the
    // only difference between calls.
    const auto run = [&](std::vector<std::string> args, std::map<std::string, std::string> env) {
        testsupport::ProgramOptions options;
        options.cwd = dir.path();
        options.args = std::move(args);
        options.args.insert(options.args.end(), {"--moves", "3000"});
        options.env = std::move(env);
        options.env["MC_SEED"] = "12";
        options.env["VELMORA"] = (testsupport::data_dir() / "structure").string();
        const auto r = testsupport::run_program("chainsim", options);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        return std::pair(read_file(dir.path() / "output_dnaflex/output_coordinates_000000.dat"),
                         mc::read_run_record((dir.path() / "run.json").string()));
    };
    const auto [from_rand, rand_record] = run({}, {});
    EXPECT_EQ(rand_record["generator"], "rand");
    EXPECT_EQ(rand_record["generator_from"], "default");
    const auto [xoshiro, record] = run({"--generator", "xoshiro256**"}, {});
    // With the same seed, equal coordinates would mean that the option was recorded but not used.
    EXPECT_NE(xoshiro, from_rand);
    EXPECT_EQ(record["generator"], "xoshiro256**");
    EXPECT_EQ(record["generator_from"], "--generator");
    const auto [again, env_record] = run({}, {{"MC_GENERATOR", "xoshiro256**"}});
    // The option and the environment variable must lead to the same chain; only the recorded
    // source differs.
    EXPECT_EQ(again, xoshiro);
    EXPECT_EQ(env_record["generator_from"], "MC_GENERATOR");

    // An unknown name stops before anything is written.
    testsupport::ProgramOptions bad;
    bad.cwd = dir.path();
    bad.args = {"--generator", "mt19937"};
    const auto refused = testsupport::run_program("chainsim", bad);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.err,
              "chainsim: --generator: expected rand or xoshiro256** but found "
              "'mt19937'\n");
    // The record still describes the last successful run, so the refused one did not overwrite it.
    EXPECT_EQ(mc::read_run_record((dir.path() / "run.json").string())["generator_from"],
              "MC_GENERATOR");
}

TEST(ChainSetUp, ExampleStartsAtTheEquilibriumOfTheModel) {
    // conf.dat is what chain_equilibrium writes for the example's sequence.
    TempDir dir;
    testsupport::ProgramOptions options;
    options.args = {(chaintest::example_dir() / "my_seq_56mer.dat").string(),
                    testsupport::data_file("output_reordered.tab").string(),
                    testsupport::data_file("stif_qfm0_dimer.dat").string(), dir.file("conf.dat")};
    ASSERT_EQ(0, testsupport::run_program("chain_equilibrium", options).exit_status);
    // Compared byte for byte, so a change in the tables, the model or the number format requires
    // conf.dat to be written again.
    EXPECT_EQ(read_file(chaintest::example_dir() / "conf.dat"), read_file(dir.file("conf.dat")));

    const ExampleModel model;
    mc::DoubleTable start = mc::dbl_aloc2d(6, model.n);
    mc::readini_mc(model.n, start, (chaintest::example_dir() / "conf.dat").string());
    // Exactly zero, without tolerance: digits lost when conf.dat was written would leave a small
    // energy and fail here.
    EXPECT_EQ(0.0, model.energy(start));
}

// A force of zero runs the chain of the default run, move for move, and
// samples its end: every file of the default run is the same, and the
// series' last row is the end of the final parameters built in full.
TEST(ChainStretch, ZeroForceRunsTheDefaultChainAndSamplesItsEnd) {
    TempDir plain, forced;
    for (const fs::path& d : {plain.path(), forced.path()}) chaintest::prepare_run_dir(d);
    testsupport::ProgramOptions options;
    options.env = {{"MC_SEED", "4"}, {"VELMORA", (testsupport::data_dir() / "structure").string()}};
    options.cwd = plain.path();
    options.args = {"--moves", "5000"};
    ASSERT_EQ(0, testsupport::run_program("chainsim", options).exit_status);
    options.cwd = forced.path();
    options.args = {"--moves", "5000", "--force", "0", "--sample-every", "500"};
    const auto run = testsupport::run_program("chainsim", options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_THAT(run.out, testing::HasSubstr("Mean extension "));
    // Identical files also show that sampling the end does not disturb the random sequence; one
    // extra draw would send the two chains apart.
    for (const char* f :
         {"output_dnaflex/output_coordinates_000000.dat", "output_tables_helpar/table_all_twis.dat",
          "output_velmora/structure_000000.pdb"})
        EXPECT_EQ(read_file(plain.path() / f), read_file(forced.path() / f)) << f;
    // The extension series is written only when the stretching options ask for it.
    EXPECT_FALSE(fs::exists(plain.path() / "output_tables_helpar/extension.tsv"));

    const auto rows = read_lines(forced.path() / "output_tables_helpar/extension.tsv");
    ASSERT_EQ(rows.size(), 12u);  // the header, the start and every 500 moves
    EXPECT_EQ(rows[0], "move\tend_x\tend_y\textension");
    std::istringstream last(rows.back());
    long long moves = 0;
    double end[3];
    last >> moves >> end[0] >> end[1] >> end[2];
    EXPECT_EQ(moves, 5000);
    const mc::DoubleTable p = chaintest::final_parameters(forced.path(), kSteps);
    mc::DoubleTable pos = mc::dbl_aloc2d(kSteps, 3);
    mc::DoubleTable3 orient = mc::dbl_aloc3d(kSteps, 3, 3), mid = orient, step = orient;
    // Builds the whole chain from the final parameters, independently of the positions the program
    // kept while moving. The last row of pos is the chain's end.
    mc::build_chain(kSteps, mc::kChainOrder, p, pos, orient, mid, step);
    // The parameter file holds six decimals: the end agrees to about 1e-3 A.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(end[c], pos[kSteps - 1][c], 2e-3) << c;
}

TEST(ChainStretch, BadForcesAndIntervalsAreRefusedInOneLine) {
    TempDir dir;
    chaintest::prepare_run_dir(dir.path());
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    // Covers text, a force beyond the accepted limit, a NaN that would parse as a number, a
    // missing value, an interval of zero and a fractional interval.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--force", "abc"}, {"--force", "1001"}, {"--force", "nan"},
          {"--force"}, {"--sample-every", "0"}, {"--sample-every", "2.5"}}) {
        options.args = bad;
        const auto run = testsupport::run_program("chainsim", options);
        EXPECT_EQ(1, run.exit_status) << bad.back();
        // The message has to name the option at fault, which is the first argument in each case.
        EXPECT_THAT(run.err, testing::StartsWith("chainsim: " + bad.front() + ": ")) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(fs::is_empty(dir.path() / "output_tables_helpar"));
    }
}

TEST(ChainReport, TimingLinesAndTheShareOfTheRebuild) {
    // 1234 ms is split into 1 whole second and the remaining 234 ms.
    EXPECT_EQ("Time taken for MC: 1 seconds 234 milliseconds\n",
              mc::time_line("Time taken for MC", 1234));
    // The share is the first time over the sum of both: 1 / (1 + 3) = 0.25, and 5 / (5 + 0) = 1 in
    // the next case.
    EXPECT_EQ("Percentage of computation time for VELMORA 0.250000 \n", mc::share_line(1, 3));
    EXPECT_EQ("Percentage of computation time for VELMORA 1.000000 \n", mc::share_line(5, 0));
    // Both times 0: the share 0 / 0 is printed as printf prints a NaN.
    EXPECT_THAT(mc::share_line(0, 0),
                testing::MatchesRegex("Percentage of computation time for VELMORA -?nan \n"));
}

// ---- Physics --------------------------------------------------------------

TEST(ChainPhysics, EquipartitionOverIndependentRuns) {
    // A short form of the slow test, which passes 1000 where this passes 40: 25 times as many runs
    // cut the statistical error by a factor of five.
    chaintest::expect_equipartition(40, 1000);
}

}  // namespace
