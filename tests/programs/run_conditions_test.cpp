// The conditions of a run as a user gives them: recorded in run.json with
// every setting, kept by a continuation that equals one uninterrupted run,
// refused with one line when a continuation names another value or a value
// lies outside its range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mc/fibre/model_settings.hpp"
#include "mc/run/run_record.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramRun;
using testsupport::TempDir;

// The tests run fibreprep, fibresim, fibreanalyze and others in a temporary directory and judge
// them by exit status, standard error and the files they leave. The fixed MC_SEED lets the trees
// of two runs be compared byte for byte. Order matters: fibreprep sets up an output tree before
// fibresim runs in it, and a --continue call needs a run already made there. The run.json of a
// tree carries the conditions from one call to the next, so the checks read it again between
// calls.
ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
    testsupport::ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "23"}};
    return testsupport::run_program(program, options);
}

// Reads the file anew at each call, so a call after a continuation sees what that continuation
// left. at() throws when the record has no "model", which fails the test.
nlohmann::json model_of(const fs::path& root) {
    return mc::read_run_record((root / "run.json").string()).at("model");
}

// Counts newline characters: a message without its final newline counts 0, so an expected 1 asks
// for exactly one finished line.
int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Options and values alternate, ready to be put into an argument vector. Salt, temperature,
// elastic divisor and force differ from the defaults checked in the plain run below, so a setting
// that was dropped would show.
const std::vector<std::string> kConditions = {
    "--salt",         "0.02", "--temperature",       "310", "--elastic-divisor", "2",
    "--permittivity", "78.5", "--nucleosome-charge", "4",   "--force",           "1.5"};

TEST(RunConditions, RecordedKeptByAContinuationAndAnotherValueRefused) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    for (const char* root : {"whole", "parts", "plain"})
        ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", root}).exit_status, 0);
    // Takes the arguments by value and puts the options in front of the positional ones, leaving
    // kConditions as it is for the next call.
    const auto with_conditions = [](std::vector<std::string> args) {
        args.insert(args.begin(), kConditions.begin(), kConditions.end());
        return args;
    };
    // "whole" runs 2 in one go, "parts" runs 1 here and 1 more by --continue further down: 1 + 1 =
    // 2, so the two trees must end alike.
    ASSERT_EQ(
        run_in(dir.path(), "fibresim", with_conditions({"pos.dat", "seq.dat", "2", "x", "whole"}))
            .exit_status,
        0);
    ASSERT_EQ(
        run_in(dir.path(), "fibresim", with_conditions({"pos.dat", "seq.dat", "1", "x", "parts"}))
            .exit_status,
        0);

    // Every setting recorded, the salt's screening and cut-offs with them.
    const nlohmann::json model = model_of(dir.path() / "parts");
    // Compared without a tolerance: the record must give back the very number named on the command
    // line.
    EXPECT_EQ(model["salt"], 0.02);
    EXPECT_EQ(model["temperature"], 310.0);
    EXPECT_EQ(model["elastic_divisor"], 2.0);
    EXPECT_EQ(model["permittivity"], 78.5);
    EXPECT_EQ(model["nucleosome_charge"], 4.0);
    EXPECT_EQ(model["force"], 1.5);
    // Worked through: 0.2 * 80 * 298 / (78.5 * 310) = 0.1959, its root 0.4426, times 0.103 gives
    // about 0.0456, less than half the value without salt.
    const double kappa = model["inverse_debye_length"].get<double>();
    // kappa scales as sqrt(c / (epsilon_r T)) from 0.103 at 0.1 mol/L, 80, 298 K.
    EXPECT_NEAR(kappa, 0.103 * std::sqrt(0.02 / 0.1 * 80.0 * 298.0 / (78.5 * 310.0)), 1e-4);
    // Taken from the recorded kappa rather than the formula, so the comparison can be tight.
    // Cut-off times kappa stays constant, 20.6 and 51.5: at 0.0456 the cut-offs grow from 200 and
    // 500 to about 452 and 1130.
    EXPECT_DOUBLE_EQ(model["dh_cut_off"].get<double>(), 200.0 * 0.103 / kappa);
    EXPECT_DOUBLE_EQ(model["nucl_dh_cut_off"].get<double>(), 500.0 * 0.103 / kappa);

    // Another value of any condition is refused with one line naming it.
    for (const auto& [option, value] :
         std::vector<std::pair<std::string, std::string>>{{"--salt", "0.1"},
                                                          {"--temperature", "298"},
                                                          {"--elastic-divisor", "7"},
                                                          {"--nucleosome-charge", "6"},
                                                          {"--force", "0"}}) {
        // The values 298, 7 and 0 are the defaults: naming a default counts as another value too
        // when the run was made with something else.
        const ProgramRun refused =
            run_in(dir.path(), "fibresim", {"--continue", option, value, "parts", "1"});
        EXPECT_EQ(refused.exit_status, 1) << option;
        EXPECT_EQ(lines(refused.err), 1) << refused.err;
        EXPECT_THAT(refused.err, HasSubstr("fibresim: " + option + ": the run was made "));
        EXPECT_THAT(refused.err, HasSubstr("a continued run keeps the conditions of its run"));
    }
    // After all the refusals the record still says complete: a refused call must not mark the run
    // as started or failed, since the real continuation below goes on from this same tree.
    EXPECT_EQ(mc::read_run_record((dir.path() / "parts/run.json").string())["status"], "complete");

    // The same value is no change; without options the recorded conditions
    // hold, and the continued run is the uninterrupted one file for file.
    const ProgramRun continued =
        run_in(dir.path(), "fibresim", {"--continue", "--salt", "0.02", "parts", "1"});
    ASSERT_EQ(continued.exit_status, 0) << continued.err;
    const auto whole = testsupport::read_result_tree(dir.path() / "whole");
    const auto parts = testsupport::read_result_tree(dir.path() / "parts");
    // The loop below looks up only the names in "whole"; equal sizes with it rule out an extra
    // file in "parts".
    EXPECT_EQ(whole.size(), parts.size());
    for (const auto& [name, text] : whole)
        EXPECT_TRUE(parts.count(name) && parts.at(name) == text) << name;
    // `model` was read before the continuation, so this shows that going on neither drops nor
    // alters a recorded setting, the derived kappa and cut-offs included.
    EXPECT_EQ(model_of(dir.path() / "parts"), model);

    // A run without options records the defaults; a continuation that names
    // a salt is refused.
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "plain"}).exit_status,
              0);
    const nlohmann::json plain = model_of(dir.path() / "plain");
    // No salt is recorded as null, not as a number; the inverse length then stays at 0.103 and the
    // cut-off at 200.
    EXPECT_TRUE(plain["salt"].is_null());
    EXPECT_EQ(plain["inverse_debye_length"], 0.103);
    EXPECT_EQ(plain["elastic_divisor"], 7.0);
    EXPECT_EQ(plain["temperature"], 298.0);
    EXPECT_EQ(plain["dh_cut_off"], 200.0);
    EXPECT_EQ(plain["force"], 0.0);
    // 0.1 mol/L is the reference concentration of the formula above, yet it is refused: a null
    // salt equals no number.
    const ProgramRun salted =
        run_in(dir.path(), "fibresim", {"--continue", "--salt", "0.1", "plain", "1"});
    EXPECT_EQ(salted.exit_status, 1);
    EXPECT_THAT(salted.err, HasSubstr("--salt: the run was made with no salt given"));

    // fibreanalyze reads the conditions from the record, and takes replicas
    // together only when they share them.
    const ProgramRun analysed = run_in(dir.path(), "fibreanalyze", {"whole"});
    ASSERT_EQ(analysed.exit_status, 0) << analysed.err;
    EXPECT_THAT(analysed.out, HasSubstr("conditions: temperature 310 K, elastic-divisor 2, "
                                        "permittivity 78.5, nucleosome-charge 4 e, salt 0.02 "
                                        "mol/L"));
    // "whole" comes first and gives the reference, 310 K; "plain" at 298 K is the one the message
    // reports.
    const ProgramRun mixed =
        run_in(dir.path(), "fibreanalyze", {"--ensemble", "table.tsv", "whole", "plain"});
    EXPECT_EQ(mixed.exit_status, 1);
    EXPECT_THAT(mixed.err, HasSubstr("plain/run.json: temperature 298, but whole was run at 310: "
                                     "replicas of one system share its conditions"));
    // The refusal comes before any table is written, so no partial result is left behind.
    EXPECT_FALSE(fs::exists(dir.path() / "table.tsv"));
}

TEST(RunConditions, ARunAtOtherConditionsThanItsThermalStartIsWarned) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep",
                     {"--thermal-start", "--seed", "2", "--elastic-divisor", "1", "pos.dat",
                      "seq.dat", "out"})
                  .exit_status,
              0);
    EXPECT_EQ(model_of(dir.path() / "out")["elastic_divisor"], 1.0);
    // Without options fibresim takes its default divisor of 7 and does not adopt the 1 that
    // fibreprep recorded; this mismatch is what brings the warning.
    const ProgramRun run = run_in(dir.path(), "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The whole of standard error is compared, so the warning must be the only thing said, and the
    // run still ends with status 0.
    EXPECT_EQ(run.err,
              "fibresim: warning: the thermal start was drawn with elastic-divisor 1, the run has "
              "7: it starts out of equilibrium (fibreprep --thermal-start takes the run's "
              "conditions)\n");
}

TEST(RunConditions, ValuesOutsideTheirRangeStopWithOneLineNamingTheOption) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    // A tree that is ready to run leaves the option's value as the reason for the fibresim and
    // fibresim_early calls to stop.
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* message;
    };
    // Cases below a bound (0, 0.5), above one (1e4 = 10000 against 1000), not a number at all
    // ("warm"), and nan, for which every ordered comparison is false, so a test of "below or
    // above" alone would let it through. chainsim has no --salt and must say so.
    const std::vector<Case> cases = {
        {"fibresim",
         {"--salt", "0", "pos.dat", "seq.dat", "1", "x", "out"},
         "--salt: expected a number from 0.0001 to 2 mol/L but found '0'"},
        {"fibresim",
         {"--temperature", "warm", "pos.dat", "seq.dat", "1", "x", "out"},
         "--temperature: expected a number from 200 to 400 K"},
        {"fibresim_early",
         {"--elastic-divisor", "0.5", "pos.dat", "seq.dat", "out"},
         "--elastic-divisor: expected a number from 1 to 1000"},
        {"fibreprep",
         {"--permittivity", "nan", "pos.dat", "seq.dat", "out"},
         "--permittivity: expected a number"},
        {"chainsim", {"--salt", "0.1"}, "--salt: unknown option"},
        {"fibresim",
         {"--force", "1e4", "pos.dat", "seq.dat", "1", "x", "out"},
         "--force: expected a number from -1000 to 1000 pN but found '1e4'"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = run_in(dir.path(), c.program, c.args);
        EXPECT_EQ(run.exit_status, 1) << c.message;
        EXPECT_EQ(lines(run.err), 1) << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
    // The cases share one tree; its record still names fibreprep, so no refused call took it over.
    EXPECT_EQ(mc::read_run_record((dir.path() / "out/run.json").string())["program"], "fibreprep");
}

// fibresim --help names every condition a run records and its continuation
// keeps, among them those that came last (--force was missing).
TEST(RunConditions, FibresimsHelpNamesEveryConditionItRecords) {
    TempDir dir;
    const ProgramRun help = run_in(dir.path(), "fibresim", {"--help"});
    ASSERT_EQ(help.exit_status, 0) << help.err;
    // Cut before the option list, where a name would be found even if the description left it out.
    const std::string description = help.out.substr(0, help.out.find("\nOptions:"));
    const std::size_t kept = description.find("--continue keeps them");
    ASSERT_NE(kept, std::string::npos) << description;
    // Searches backwards from the closing words, so the nearest "The conditions" before them opens
    // the stretch that is checked.
    const std::size_t from = description.rfind("The conditions", kept);
    ASSERT_NE(from, std::string::npos) << description;
    const std::string sentence = description.substr(from, kept - from);
    // Driven by the program's own table: a setting added there with an option fails this test
    // until the help names it.
    for (const mc::ModelSetting& setting : mc::kModelSettings) {
        if (setting.option) {
            EXPECT_THAT(sentence, HasSubstr(std::string("--") + setting.name));
        }
    }
}

// A force of zero named on the command line is no force: fibresim and
// fibresim_early write the trees of the runs without it, byte for byte.
TEST(RunConditions, AnExplicitZeroForceGivesTheDefaultRun) {
    for (const char* program : {"fibresim", "fibresim_early"}) {
        TempDir dir;
        testsupport::prepare_fibre_dir(dir);
        std::vector<std::map<std::string, std::string>> trees;
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{}, std::vector<std::string>{"--force", "0"}}) {
            const std::string root = options.empty() ? "plain" : "zero";
            ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", root}).exit_status, 0);
            std::vector<std::string> args = options;
            args.insert(args.end(), {"pos.dat", "seq.dat"});
            // fibresim takes two more arguments between the sequence and the root, which must come
            // last: --force 0 pos.dat seq.dat 2 x zero.
            if (std::string(program) == "fibresim") args.insert(args.end(), {"2", "x"});
            args.push_back(root);
            const ProgramRun run = run_in(dir.path(), program, args);
            ASSERT_EQ(run.exit_status, 0) << run.err;
            trees.push_back(testsupport::read_result_tree(dir.path() / root));
        }
        // A failed run leaves the test at the ASSERT above, so both trees are present here.
        EXPECT_TRUE(trees[0] == trees[1]) << program;
        // Two empty trees would also compare equal; this makes sure there was something to
        // compare.
        EXPECT_GT(trees[0].size(), 5u) << program;
    }
}

// A condition given as -0 is 0: recorded as 0, and a continuation that gives
// 0 goes on (it was refused: "made with force 0 pN, not 0"), as one that
// gives -0 goes on with a run made at 0.
TEST(RunConditions, ANegativeZeroIsZero) {
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    const ProgramRun run = run_in(
        dir.path(), "fibresim",
        {"--force", "-0", "--nucleosome-charge", "-0", "pos.dat", "seq.dat", "1", "x", "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    for (const char* key : {"force", "nucleosome_charge"}) {
        const double recorded = model_of(dir.path() / "out").at(key).get<double>();
        EXPECT_EQ(recorded, 0.0) << key;
        // -0.0 == 0.0 holds in floating point, so the comparison above cannot tell them apart;
        // only the sign bit can.
        EXPECT_FALSE(std::signbit(recorded)) << key;
    }
    // Both continuations extend the same tree in turn, the second going on from where the first
    // ended.
    for (const char* zero : {"0", "-0"}) {
        const ProgramRun continued =
            run_in(dir.path(), "fibresim",
                   {"--continue", "--force", zero, "--nucleosome-charge", zero, "out", "1"});
        EXPECT_EQ(continued.exit_status, 0) << zero << ": " << continued.err;
    }
}

}  // namespace
