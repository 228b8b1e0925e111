// fibreprep, fibresim and fibresim_early run as a user runs them, on a
// two-nucleosome fibre of 201 linker bases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mc/base/sha256.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "mc/run/run_record.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::run_program;
using testsupport::TempDir;

// Runs a program with dir as its working directory, so relative names such as pos.dat and out
// resolve there. MC_SEED is set on every call, by default to 17, which is why tests can expect
// "seed 17" in the output.
ProgramRun run_in(const TempDir& dir, const std::string& program, std::vector<std::string> args,
                  const std::string& seed = "17") {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.env = {{"MC_SEED", seed}};
    return run_program(program, options);
}

// GoogleTest builds a new fixture object for each test, so every test has its own directory and
// may rename, overwrite or delete files in it without affecting the others.
class FibreRun : public ::testing::Test {
protected:
    // Fills the directory and then runs fibreprep, which leaves the starting parameters in
    // conf_fiber.dat and the output tree in out, both needed by fibresim. The checks are ASSERTs
    // because a fatal failure in SetUp keeps GoogleTest from running the test body on a
    // half-prepared directory.
    void SetUp() override {
        testsupport::prepare_fibre_dir(dir_);
        const ProgramRun prep = run_in(dir_, "fibreprep", {"pos.dat", "seq.dat", "out"});
        ASSERT_EQ(prep.exit_status, 0) << prep.err;
        ASSERT_THAT(prep.out, HasSubstr("the starting fibre is clear of overlaps"));
    }
    TempDir dir_;
};

TEST_F(FibreRun, FibreprepWritesEquilibriumParametersAndTheOutputTree) {
    // 6 x itot_mc numbers, one line per flexible step.
    const std::vector<std::string> lines = read_lines(dir_.path() / "conf_fiber.dat");
    EXPECT_EQ(lines.size(), 202u);
    for (const char* d : mc::kOutputDirs) EXPECT_TRUE(fs::is_directory(dir_.path() / "out" / d)) << d;
}

TEST_F(FibreRun, FibresimPrintsItsSetUpAndSummaryAndReproducesItsFiles) {
    // The third argument counts thousands, so "2" asks for 2000 iterations; the number comes back
    // as num_red_mc in the output and as mc_2000 in file names.
    const ProgramRun run = run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "2", "label", "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Pins the start of standard output character by character, even the space after 207, so a
    // change to one of these set-up lines has to be made here too. Positions are echoed with an
    // index counted from 0.
    EXPECT_THAT(run.out, StartsWith("pos.dat\n0 10\n1 180\nno_nucl 2\nseq.dat\nlabel\nout\n"
                                    "len_seq 207 \nno_nucl 2\nitot_mc 202\nlen_all 494\n"
                                    "red_bp_all 70\nred_ph 70\nseed 17\nenertot 0.000000\n"
                                    "num_red_mc 2000\nnum_red_mc 2000\npsi 0 start_sim 1\n"
                                    "it_each_en 0\n"));
    // Times differ between runs, so they are matched by pattern. A rate has to begin with "0.",
    // which rules out nan and values of 1 or more, and the closing $ allows nothing after the last
    // timing line.
    EXPECT_THAT(run.out,
                ::testing::ContainsRegex(
                    "Acceptance rate for Volume overlap: 0\\.[0-9]{6}\n"
                    "Acceptance rate for overall MC: 0\\.[0-9]{6}\n"
                    "Time taken for one MC step MC: [0-9]+ seconds [0-9]+ milliseconds\n"
                    "Time taken for one of the 1 variations with 1 MC steps: 0 seconds 0 "
                    "milliseconds\n"
                    "Time taken for reconstruction: 0 seconds 0 milliseconds\n"
                    "Mean energy after 2000 stabilization steps and modifying 1 times by 1 MC "
                    "steps: -?[0-9]+\\.[0-9]{6} eV\n"
                    "Time taken for whole algorithm: [0-9]+ seconds [0-9]+ milliseconds\n$"));

    // The complete output tree: snapshot 0 at the first acceptance, one more
    // per 1000 accepted moves, and the final files.
    const auto files = testsupport::read_tree(dir_.path() / "out");
    for (const char* name :
         {"output_cart/cart_000000.xyz", "output_cart/cart_000000_000000.xyz",
          "output_triad/triad_000000.dat", "output_nucl/nucl_000000.xyz",
          "output_nucl/nucl_000000_000000.xyz", "output_dnaflex/helpars_000000.dat",
          "output_dnaflex/helpars_000000_000000.dat", "output_pos/pos_000000.gro",
          "output_pos/pos_000000_000000.gro", "output_velmora/energies_000000.dat",
          "output_acc/acc_dna_mc_mcsteps_1_mc_2000_metr_2_simann_2_1.dat",
          "output_acc/acc_vol_mcsteps_1_mc_2000_metr_2_simann_2_1.dat",
          "output_acc/acc_wholemc_mcsteps_1_mc_2000_metr_2_simann_2_1.dat",
          "output_tables_helpar/table_all_shif.dat", "output_tables_helpar/table_all_twis.dat"}) {
        EXPECT_EQ(files.count(name), 1u) << name;
    }
    int snapshots = 0;
    for (const auto& [name, text] : files) {
        // The trailing underscore in the prefix matters: it matches cart_000000_000000.xyz but not
        // cart_000000.xyz, which would otherwise raise the count by one.
        if (name.rfind("output_cart/cart_000000_", 0) == 0) ++snapshots;
    }
    const std::vector<std::string> energies =
        read_lines(dir_.path() / "out/output_velmora/energies_000000.dat");
    EXPECT_EQ(energies[0],
              "psi acc_mc e_lj_bp_bpfl e_dh_ph_phfl e_nucl_lj e_nucl_dh endenergy/acc tot_en ");
    // One header line plus one row per snapshot, so three snapshots need four lines. Comparing
    // with the files counted above, not with a fixed number, keeps the check independent of how
    // many moves are accepted.
    EXPECT_EQ(static_cast<int>(energies.size()), snapshots + 1);
    EXPECT_THAT(energies[1], StartsWith("0.000 0.000 "));

    // Formats: the move table is one line, the helical rows one line of 202
    // values and an empty line, the XYZ files 494 + 1 atoms.
    const std::string every = files.at("output_acc/acc_dna_mc_mcsteps_1_mc_2000_metr_2_simann_2_1.dat");
    // There are as many spaces as iterations here, whereas the helical row below has 201 spaces
    // for 202 values, one between each two neighbours.
    EXPECT_EQ(std::count(every.begin(), every.end(), ' '), 2000);
    EXPECT_EQ(every.back(), '\n');
    const std::string shif = files.at("output_tables_helpar/table_all_shif.dat");
    EXPECT_EQ(std::count(shif.begin(), shif.end(), ' '), 201);
    EXPECT_EQ(shif.substr(shif.size() - 2), "\n\n");
    const std::vector<std::string> cart = read_lines(dir_.path() / "out/output_cart/cart_000000.xyz");
    EXPECT_EQ(cart[0], "495");
    EXPECT_EQ(cart[1], "generated by fibresim (chromatin-mc " MC_PROJECT_VERSION ")");
    EXPECT_EQ(cart.size(), 497u);
    int pars = 0;
    for (const auto& [name, text] : files) {
        // The file name ends in the total energy, which is not known beforehand, so the file is
        // found by its prefix. Counting the matches also catches a second parameter file with
        // another energy.
        if (name.rfind("output_velmora/pars_mcsteps_1_mc_2000_metr_2_simann_2_tot_en_", 0) == 0) {
            ++pars;
            EXPECT_THAT(text, HasSubstr("Sequence seq.dat \nNucleosome positions 10 180 \n\n"));
        }
    }
    EXPECT_EQ(pars, 1);

    // The same seed gives the same files, byte for byte.
    fs::rename(dir_.path() / "out", dir_.path() / "first");
    const ProgramRun prep = run_in(dir_, "fibreprep", {"pos.dat", "seq.dat", "out"});
    ASSERT_EQ(prep.exit_status, 0);
    // The label differs from that of the first run, so the comparison below also requires that it
    // has no effect on the compared results.
    const ProgramRun again = run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "2", "other", "out"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_TRUE(testsupport::read_result_tree(dir_.path() / "out") ==
                testsupport::read_result_tree(dir_.path() / "first"));
}

TEST_F(FibreRun, NoIterationsWritesTheInitialState) {
    // Zero is a valid count, unlike -1 or 1.5 in the bad-input cases. There are no moves to take a
    // rate of, yet the rate has to be printed as 0.000000.
    const ProgramRun run = run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "0", "x", "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("Acceptance rate for Volume overlap: 0.000000\n"));
    EXPECT_EQ(read_file(dir_.path() / "out/output_acc/acc_vol_mcsteps_1_mc_0_metr_2_simann_2_1.dat"),
              "\n");
    // Just the header line: a row goes with a snapshot, and the first snapshot comes with the
    // first accepted move, which this run does not have.
    EXPECT_EQ(read_lines(dir_.path() / "out/output_velmora/energies_000000.dat").size(), 1u);
    // The parameter file records the accepted (starting) total energy.
    EXPECT_TRUE(fs::exists(dir_.path() /
                           "out/output_velmora/pars_mcsteps_1_mc_0_metr_2_simann_2_tot_en_"
                           "1000000.0000.dat"));
}

TEST_F(FibreRun, EarlyDriverRecordsThreeOverlapFlags) {
    const ProgramRun run = run_in(dir_, "fibresim_early", {"pos.dat", "seq.dat", "out"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, "out\nseed 17\n");
    const std::string flags = read_file(dir_.path() / "out/output_velmora/vol_olap_000000.dat");
    // MatchesRegex has to match the whole text, so a fourth flag or a missing final line end fails
    // the test. Whether a flag is 0 or 1 is left open.
    EXPECT_THAT(flags, ::testing::MatchesRegex("[01]\n[01]\n[01]\n"));
    for (const char* name : {"output_cart/cart_000000.xyz", "output_triad/triad_000000.dat",
                             "output_nucl/nucl_000000.xyz"}) {
        EXPECT_TRUE(fs::exists(dir_.path() / "out" / name)) << name;
    }
    const std::vector<std::string> roll =
        read_lines(dir_.path() / "out/output_tables_helpar/table_all_roll.dat");
    ASSERT_EQ(roll.size(), 2u);
    EXPECT_EQ(std::count(roll[0].begin(), roll[0].end(), ' '), 201);
    EXPECT_EQ(roll[1], "");
}

TEST_F(FibreRun, RunRecordsNameProgramSeedEngineInputsAndOutcome) {
    // Without MC_SEED the seed is the process id, printed and recorded:
    // MC_SEED with that value repeats the run.
    ProgramOptions options;
    options.args = {"pos.dat", "seq.dat", "1", "x", "out"};
    options.cwd = dir_.path();
    // run_in would set MC_SEED, so the options are filled in by hand. FIBRESIM_ENGINE is removed
    // too, or a value in the caller's environment could change the recorded engine, expected below
    // to be "fast".
    options.unset_env = {"MC_SEED", "FIBRESIM_ENGINE"};
    const ProgramRun run = run_program("fibresim", options);
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const nlohmann::json record = mc::read_run_record((dir_.path() / "out/run.json").string());
    EXPECT_EQ(record["program"], "fibresim");
    EXPECT_THAT(record["version"].get<std::string>(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+"));
    EXPECT_THAT(record["commit"].get<std::string>(),
                ::testing::MatchesRegex("([0-9a-f]{40}(-dirty)?)|unknown"));
    EXPECT_EQ(record["command"].size(), 6u);
    EXPECT_EQ(record["command"][1], "pos.dat");
    EXPECT_EQ(fs::path(record["working_directory"].get<std::string>()),
              fs::canonical(dir_.path()));
    EXPECT_EQ(record["seed_from"], "process id");
    const unsigned seed = record["seed"].get<unsigned>();
    // The line ends on both sides make this match a whole line, so that seed 123 is not satisfied
    // by "seed 1234".
    EXPECT_THAT(run.out, HasSubstr("\nseed " + std::to_string(seed) + "\n"));
    EXPECT_EQ(record["engine"], "fast");
    EXPECT_EQ(record["status"], "complete");
    EXPECT_EQ(record["iterations_done"], 1000);
    EXPECT_THAT(record["started"].get<std::string>(),
                ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z"));
    EXPECT_TRUE(record["finished"].is_string());
    std::map<std::string, std::string> inputs;
    for (const auto& [path, digest] : mc::recorded_inputs(record)) inputs[path] = digest;
    for (const char* f : {"pos.dat", "seq.dat", "conf_fiber.dat", "stif_qfm1_k_avg_miniorb.dat",
                          "stif_qfm1_di_k_avg_miniorb.dat", "conf_nucl_merge_plex_curves.dat",
                          "seq_nucl_1kx5.dat"}) {
        ASSERT_EQ(inputs.count(f), 1u) << f;
        // The digest is computed again from the file on disk after the run, so this also requires
        // that the run left its inputs unchanged.
        EXPECT_EQ(inputs[f], mc::sha256_file((dir_.path() / f).string())) << f;
    }
    // The set-up's own record is kept inside.
    EXPECT_EQ(record["setup"]["program"], "fibreprep");
    EXPECT_EQ(record["setup"]["status"], "complete");
    // Ties the two records together: the digest that fibreprep recorded for its first output has
    // to be that of the conf_fiber.dat which fibresim read.
    EXPECT_EQ(record["setup"]["outputs"][0]["sha256"], inputs["conf_fiber.dat"]);

    fs::rename(dir_.path() / "out", dir_.path() / "first");
    ASSERT_EQ(run_in(dir_, "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    const ProgramRun again =
        run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"}, std::to_string(seed));
    ASSERT_EQ(again.exit_status, 0) << again.err;
    // The two run.json files differ in seed_from, "process id" against "MC_SEED", so this equality
    // relies on read_result_tree setting that file, or at least that field, aside.
    EXPECT_TRUE(testsupport::read_result_tree(dir_.path() / "out") ==
                testsupport::read_result_tree(dir_.path() / "first"));
    EXPECT_EQ(mc::read_run_record((dir_.path() / "out/run.json").string())["seed_from"], "MC_SEED");
}

// A run that fails before it starts keeps the set-up's record, which still
// describes the tree; where there is no record, it writes one of its failure.
TEST_F(FibreRun, AFailedStartKeepsTheEarlierRecordOrRecordsItsError) {
    // The emptied table makes fibresim fail on its inputs. The record written by fibreprep in
    // SetUp is read beforehand so that it can be compared byte for byte after the failure.
    testsupport::write_file(dir_.path() / "seq_nucl_1kx5.dat", "");
    const std::string setup = read_file(dir_.path() / "out/run.json");
    const ProgramRun kept = run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"});
    ASSERT_EQ(kept.exit_status, 1);
    EXPECT_EQ(read_file(dir_.path() / "out/run.json"), setup);

    fs::remove(dir_.path() / "out/run.json");
    const ProgramRun run = run_in(dir_, "fibresim", {"pos.dat", "seq.dat", "1", "x", "out"});
    ASSERT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, kept.err);
    const nlohmann::json record = mc::read_run_record((dir_.path() / "out/run.json").string());
    EXPECT_EQ(record["status"], "failed");
    // The recorded message is the error line without its "fibresim: " prefix and its line end;
    // adding both back must give standard error exactly.
    EXPECT_EQ("fibresim: " + record["message"].get<std::string>() + "\n", run.err);
    EXPECT_TRUE(record["finished"].is_string());
}

// One faulty way to start fibresim. The name becomes the suffix of a GoogleTest test name, so it
// has to be unique and made of letters, digits and underscores; message is a part of the expected
// error line.
struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* positions;  // nullptr: no positions file
    const char* message;
};

// GoogleTest finds this overload by argument-dependent lookup when it reports a parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class FibresimBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(FibresimBadInput, StopsWithOneLineAndNonZeroStatus) {
    const BadInput& c = GetParam();
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    // The output tree is made by hand because fibreprep is not run here, so fibresim itself is the
    // first program to meet the bad positions.
    for (const char* d : mc::kOutputDirs) fs::create_directories(dir.path() / "out" / d);
    // One step of six numbers, far short of the 1212 needed. Cases that expect another message
    // therefore also show that their check comes before the one on this count.
    testsupport::write_file(dir.path() / "conf_fiber.dat", "0 0 3.4 0 0 36\n");
    if (c.positions != nullptr) {
        testsupport::write_file(dir.path() / "pos.dat", c.positions);
    } else {
        fs::remove(dir.path() / "pos.dat");
    }
    const ProgramRun run = run_in(dir, "fibresim", c.args);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_THAT(run.err, StartsWith("fibresim: "));
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

const std::vector<std::string> kArgs{"pos.dat", "seq.dat", "1", "x", "out"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FibresimBadInput,
    ::testing::Values(
        BadInput{"too_few_arguments", {"pos.dat", "seq.dat", "1"}, "10 180\n",
                 "usage: fibresim <positions file> <linker sequence file> "
                 "<thousands of iterations> <label> <output directory>"},
        BadInput{"negative_iterations", {"pos.dat", "seq.dat", "-1", "x", "out"}, "10 180\n",
                 "argument 3: expected a whole number of thousands"},
        BadInput{"fractional_iterations", {"pos.dat", "seq.dat", "1.5", "x", "out"}, "10 180\n",
                 "but found '1.5'"},
        BadInput{"missing_output_tree", {"pos.dat", "seq.dat", "1", "x", "elsewhere"}, "10 180\n",
                 "elsewhere: the output directory lacks the sub-directories output_tables_helpar, "
                 "output_cart"},
        BadInput{"missing_positions", kArgs, nullptr,
                 "pos.dat: expected a readable file but found No such file or directory"},
        BadInput{"position_not_a_number", kArgs, "10 1x0\n",
                 "pos.dat:1: expected nucleosome position 2 but found '1x0'"},
        BadInput{"positions_not_increasing", kArgs, "180 10\n",
                 "expected position 2 above the one before it (180) but found 10"},
        BadInput{"position_beyond_linker", kArgs, "10 200\n",
                 "expected position 2 between 2 and 199 (the linker has 200 steps) but found 200"},
        BadInput{"position_too_early", kArgs, "1 180\n", "expected position 1 between 2 and 199"},
        BadInput{"short_initial_parameters", kArgs, "10 180\n",
                 "conf_fiber.dat: expected 1212 numbers (six for each of 202 steps) but found "
                 "only 6 numbers"},
        BadInput{"unknown_outputs", {"--outputs", "some", "pos.dat", "seq.dat", "1", "x", "out"},
                 "10 180\n", "--outputs: expected all or compact but found 'some'"},
        BadInput{"no_snapshots", {"--snapshot-every", "0", "pos.dat", "seq.dat", "1", "x", "out"},
                 "10 180\n", "--snapshot-every: expected a whole number from 1 to"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The bundled tetranucleotide table with the roll stiffness of AAAA set to 0.
std::string zero_roll_stiffness() {
    std::vector<std::string> lines =
        read_lines(testsupport::data_file("stif_qfm1_k_avg_miniorb.dat"));
    std::string row = lines[5];  // row 4 (roll) of the first matrix
    std::istringstream in(row);
    std::vector<std::string> values(6);
    for (auto& v : values) in >> v;
    values[4] = "0";
    lines[5] = values[0] + " " + values[1] + " " + values[2] + " " + values[3] + " " +
               values[4] + " " + values[5];
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

TEST(FibresimBadData, BadSequenceAndTablesStopBeforeAnyMove) {
    struct Case {
        const char* file;
        std::string text;
        const char* message;
    };
    // The 196 letters A bring the first text to 201 bases, so its length is right and the N at
    // position 5 is the fault. "AA 1 2 3" supplies K[0][0] to K[0][2], so reading ends at K[0][3].
    const Case cases[] = {
        {"seq.dat", "ACGTN" + std::string(196, 'A') + "\n",
         "seq.dat:1: expected only the bases A, C, G, T but found 'N' at position 5"},
        {"stif_qfm1_di_k_avg_miniorb.dat", "AA 1 2 3\n",
         "stif_qfm1_di_k_avg_miniorb.dat: expected stiffness value K[0][3] of entry 1 of 16 "
         "(AA) but found the end of the file"},
        {"seq_nucl_1kx5.dat", "ACGT\n", "seq_nucl_1kx5.dat"},
        {"stif_qfm1_k_avg_miniorb.dat", zero_roll_stiffness(),
         "stif_qfm1_k_avg_miniorb.dat:6: expected a positive diagonal element K[4][4] of entry "
         "1 of 256 (AAAA) but found 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        testsupport::prepare_fibre_dir(dir);
        for (const char* d : mc::kOutputDirs) fs::create_directories(dir.path() / "out" / d);
        testsupport::write_file(dir.path() / c.file, c.text);
        const ProgramRun run = run_in(dir, "fibresim", kArgs);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // A good run prints "psi 0 start_sim 1" as the simulation begins, so the absence of "psi
        // 0" shows that the run stopped before that point.
        EXPECT_THAT(run.out, ::testing::Not(HasSubstr("psi 0")));
        // Nothing half-written is left as a result.
        EXPECT_TRUE(fs::is_empty(dir.path() / "out/output_tables_helpar"));
    }
}

TEST(Fibreprep, ReportsEveryOverlapOfTheStart) {
    TempDir dir;
    // Two cores 24 linker base pairs apart: their centres clash.
    testsupport::prepare_fibre_dir(dir, "10 34\n");
    const ProgramRun run = run_in(dir, "fibreprep", {"pos.dat", "seq.dat", "out"});
    // Status 2 tells an overlapping start from a usage error, which gives 1 as checked below. The
    // overlaps are listed on standard output, while standard error carries the summary.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_THAT(run.out, HasSubstr("overlap: "));
    EXPECT_THAT(run.err, HasSubstr("fibreprep: the starting fibre has "));
    const ProgramRun usage = run_in(dir, "fibreprep", {"pos.dat"});
    EXPECT_EQ(usage.exit_status, 1);
    EXPECT_THAT(usage.err, HasSubstr("usage: fibreprep [options] <positions file>"));
}

}  // namespace
