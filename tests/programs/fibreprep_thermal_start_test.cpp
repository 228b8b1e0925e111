// fibreprep --thermal-start as a user runs it: a start clear of overlaps for
// a fibre whose equilibrium overlaps, fixed by its seed, from which fibresim
// runs; its errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mc/fibre/fibre_model.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/regular_fibre.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::TempDir;

// Runs fibreprep and fibresim in a temporary directory to check starts drawn at random instead of
// taken from the equilibrium fibre. The fixture writes a fibre whose equilibrium overlaps; its
// prepare() runs fibreprep, checks that it succeeded and returns the starting file as text, so
// that tests can compare runs byte for byte. Other checks read out/run.json, which a later run in
// the same directory replaces, so it has to be read before the next call. The rest cover the mean
// energy of the drawn steps, a simulation begun from such a start, and failures with their exit
// status.
ProgramRun run_in(const TempDir& dir, const std::string& program, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {}) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env = std::move(env);
    // A seed in the tester's shell would stand in for a missing --seed, so it is removed unless
    // the test passes one itself.
    if (!options.env.count("MC_SEED")) options.unset_env = {"MC_SEED"};
    // Found without its namespace through argument-dependent lookup, since the type of options
    // belongs to testsupport.
    return run_program(program, options);
}

// Twelve nucleosomes 47 linker base pairs apart: the equilibrium overlaps.
class ThermalStartRun : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::prepare_regular_fibre_dir(dir_, testsupport::regular_fibre(12, 47, 12));
    }
    // Takes the options alone and appends the three operands. The checks are EXPECT_ because
    // ASSERT_ needs a function returning void; after a failed run the text returned may therefore
    // be that of an earlier call.
    std::string prepare(std::vector<std::string> options,
                        std::map<std::string, std::string> env = {}) {
        options.insert(options.end(), {"pos.dat", "seq.dat", "out"});
        const ProgramRun run = run_in(dir_, "fibreprep", options, std::move(env));
        EXPECT_EQ(run.exit_status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, HasSubstr("the starting fibre is clear of overlaps"));
        last_out_ = run.out;
        return read_file(dir_.path() / "conf_fiber.dat");
    }
    TempDir dir_;
    std::string last_out_;
};

// Status 2 means that the arguments were fine but no clear start came out; bad arguments give 1.
TEST_F(ThermalStartRun, EquilibriumOverlapsAndTheMessageNamesTheOption) {
    const ProgramRun run = run_in(dir_, "fibreprep", {"pos.dat", "seq.dat", "out"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_THAT(run.err, HasSubstr("--thermal-start"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
}

TEST_F(ThermalStartRun, TheSeedFixesTheFileByteForByte) {
    const std::string first = prepare({"--thermal-start", "--seed", "5"});
    EXPECT_THAT(last_out_, HasSubstr("thermal start: seed 5\n"));
    EXPECT_THAT(last_out_, HasSubstr("wrote conf_fiber.dat: the thermal parameters of the 623 "
                                     "flexible steps\n"));
    nlohmann::json record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["seed"], 5);
    EXPECT_EQ(record["seed_from"], "--seed");
    // Only a lower bound, one more than the twelve nucleosomes.
    EXPECT_GE(record["thermal_start"]["draws"].get<int>(), 13);
    // The same seed given in three ways, as two words, with an equals sign and through the
    // environment, has to give the same file.
    EXPECT_EQ(prepare({"--thermal-start", "--seed=5"}), first);
    EXPECT_EQ(prepare({"--thermal-start"}, {{"MC_SEED", "5"}}), first);
    record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["seed_from"], "MC_SEED");
    // --seed wins over MC_SEED.
    EXPECT_EQ(prepare({"--thermal-start", "--seed", "5"}, {{"MC_SEED", "6"}}), first);
    // Guards against a seed that is accepted and recorded but has no effect on the draw.
    EXPECT_NE(prepare({"--thermal-start", "--seed", "6"}), first);
    // Without a seed the process id serves, and is printed.
    prepare({"--thermal-start"});
    EXPECT_THAT(last_out_, ::testing::ContainsRegex("thermal start: seed [0-9]+\n"));
}

// Holds the seed at 5 throughout, so that a difference between files can come only from the
// generator.
TEST_F(ThermalStartRun, TheGeneratorIsChosenByOptionOrEnvironmentAndRecorded) {
    const std::string from_rand = prepare({"--thermal-start", "--seed", "5"});
    nlohmann::json record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["generator"], "rand");
    EXPECT_EQ(record["generator_from"], "default");

    const std::string xoshiro =
        prepare({"--thermal-start", "--seed", "5", "--generator", "xoshiro256**"});
    EXPECT_NE(xoshiro, from_rand);
    record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["generator"], "xoshiro256**");
    EXPECT_EQ(record["generator_from"], "--generator");
    EXPECT_EQ(prepare({"--thermal-start", "--seed", "5"}, {{"MC_GENERATOR", "xoshiro256**"}}),
              xoshiro);
    record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["generator_from"], "MC_GENERATOR");
    // --generator wins over MC_GENERATOR.
    EXPECT_EQ(prepare({"--thermal-start", "--seed", "5", "--generator", "rand"},
                      {{"MC_GENERATOR", "xoshiro256**"}}),
              from_rand);
}

TEST_F(ThermalStartRun, StepsAreDrawnAtTheRunsTemperatureAndDivisor) {
    // Equipartition of the drawn start: 3 k_B T D per flexible step (six
    // quadratic terms). Over n steps and s seeds the mean per step has a
    // standard deviation of sqrt(3 / (n s)) k_B T D (each step's energy is a
    // gamma variable of shape 3); the growth's overlap tests barely bias it.
    struct Case {
        // Temperature and divisor are kept as text because they go straight onto the command line;
        // kt_d is the matching k_B T D as a number.
        const char* temperature;
        const char* divisor;
        double kt_d;  // kcal/mol
    };
    const int seeds = 4;
    // From one case to the next a single setting changes, and the expected energy per step goes
    // from about 1.78 to 12.4 to 14.6 kcal/mol, so ignoring either option would miss the window.
    for (const Case& c : {Case{"298", "1", 0.00198717 * 298.0},
                          Case{"298", "7", 0.00198717 * 298.0 * 7.0},
                          Case{"350", "7", 0.00198717 * 350.0 * 7.0}}) {
        double per_step = 0.0;
        int steps = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            prepare({"--thermal-start", "--seed", std::to_string(seed), "--temperature",
                     c.temperature, "--elastic-divisor", c.divisor});
            // The two readers below are given no path, so the test itself has to stand in the
            // directory for as long as they run.
            const testsupport::ScopedCwd cwd(dir_.path());
            const mc::FibreModel model = testsupport::read_fixture_model();
            steps = model.topology.flexible_steps();
            per_step += mc::read_starting_parameters(model, false, 0).elastic_energy / steps;
        }
        per_step /= seeds;
        // With 623 steps and 4 seeds this is sqrt(3 / 2492) = 0.035 k_B T D, so the check below
        // accepts 3 give or take 0.104 k_B T D. In the last case that is about 0.5 kcal/mol, well
        // under the 2.2 that separate it from the case at 298.
        const double sd = std::sqrt(3.0 / (steps * seeds)) * c.kt_d;
        EXPECT_NEAR(per_step, 3.0 * c.kt_d, 3.0 * sd)
            << "T " << c.temperature << " D " << c.divisor << ": " << per_step / c.kt_d
            << " k_B T D per step";
    }
    // The record left over is that of the last case, 350 and 7.
    const nlohmann::json record = nlohmann::json::parse(read_file(dir_.path() / "out/run.json"));
    EXPECT_EQ(record["model"]["temperature"], 350.0);
    EXPECT_EQ(record["model"]["elastic_divisor"], 7.0);
}

TEST_F(ThermalStartRun, FibresimRunsFromTheStart) {
    prepare({"--seed", "3", "--thermal-start"});
    // The third argument counts thousands of iterations, so this is a run of one thousand.
    const ProgramRun run =
        run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "1", "thermal", "out"}, {{"MC_SEED", "3"}});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // The first move is accepted at once: snapshot 0 and the first moves.
    EXPECT_TRUE(fs::exists(dir_.path() / "out/output_pos/pos_000000_000000.gro"));
    EXPECT_THAT(run.out, HasSubstr("psi 0 start_sim 1\n"));
    // The pattern wants a rate of at least 0.1 and below 1: 0.05 would not match, nor would 1.0.
    EXPECT_THAT(run.out, ::testing::ContainsRegex("Acceptance rate for overall MC: 0\\.[1-9]"));
}

TEST_F(ThermalStartRun, BadOptionsStopWithOneLineAndWriteNothing) {
    // Besides missing or malformed values, the list holds a seed and a generator without
    // --thermal-start, a missing output directory, a shortened option name and an unknown
    // generator.
    const std::vector<std::vector<std::string>> cases = {
        {"--thermal-start", "--seed"},
        {"--thermal-start", "--seed", "x1", "pos.dat", "seq.dat", "out"},
        {"--thermal-start", "--seed", "-1", "pos.dat", "seq.dat", "out"},
        {"--seed", "4", "pos.dat", "seq.dat", "out"},
        {"--thermal-start", "pos.dat", "seq.dat"},
        {"--thermal", "pos.dat", "seq.dat", "out"},
        {"--generator", "xoshiro256**", "pos.dat", "seq.dat", "out"},
        {"--thermal-start", "--generator", "mt19937", "pos.dat", "seq.dat", "out"},
    };
    for (const auto& args : cases) {
        const ProgramRun run = run_in(dir_, "fibreprep", args);
        EXPECT_EQ(run.exit_status, 1) << args.size();
        EXPECT_THAT(run.err, ::testing::StartsWith("fibreprep: "));
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // The cases share one directory, so a file written by one would fail the later ones too.
        EXPECT_FALSE(fs::exists(dir_.path() / "conf_fiber.dat"));
    }
    const ProgramRun bad_env =
        run_in(dir_, "fibreprep", {"--thermal-start", "pos.dat", "seq.dat", "out"},
               {{"MC_SEED", "seven"}});
    EXPECT_EQ(bad_env.exit_status, 1);
    EXPECT_THAT(bad_env.err, HasSubstr("MC_SEED"));
    // The start of a generator's name is not enough. The whole message is compared, which also
    // proves that it is a single line.
    const ProgramRun bad_generator =
        run_in(dir_, "fibreprep", {"--thermal-start", "pos.dat", "seq.dat", "out"},
               {{"MC_GENERATOR", "xoshiro"}});
    EXPECT_EQ(bad_generator.err,
              "fibreprep: MC_GENERATOR: expected rand or xoshiro256** but found 'xoshiro'\n");
}

TEST(ThermalStartFailure, ASpacingTooShortStopsWithStatusTwoNamingTheUnit) {
    TempDir dir;
    testsupport::RegularFibre fibre = testsupport::regular_fibre(3, 30, 3);
    // Replaces the regular positions with neighbours one base pair apart, far too close for two
    // cores. Nucleosomes count from 0, so the one named below, at 31, is the second.
    fibre.positions = "30 31 32\n";
    testsupport::prepare_regular_fibre_dir(dir, fibre);
    // At the tables' own stiffness: at the default divisor 7 the steps swing
    // wide enough to turn a core one step on clear of the one before.
    const ProgramRun run = run_in(dir, "fibreprep",
                                  {"--thermal-start", "--elastic-divisor", "1", "--seed", "1",
                                   "pos.dat", "seq.dat", "out"});
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_THAT(run.err, HasSubstr("fibreprep: no clear thermal start: nucleosome 1 (linker "
                                   "position 31) with the linker before it could not be placed"));
    EXPECT_THAT(run.err, HasSubstr("seed 1"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "conf_fiber.dat"));
}

}  // namespace
