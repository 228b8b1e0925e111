// fibreanalyze on a run of the bundled 12-nucleosome example, as a user runs
// it: the independence table against the snapshots' centres, the analysis
// tables, the fitted nucleosome frames, and orderly stops on bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/analysis/run_analysis.hpp"
#include "mc/analysis/run_output.hpp"
#include "mc/base/sha256.hpp"
#include "tests/support/fibre_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using mc::Vec3;
using mc::operator-;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_lines;
using testsupport::run_program;
using testsupport::TempDir;

// The fixed seed makes the runs repeatable. AContinuedRunIsAnalysedAsOneUninterruptedRun depends
// on it, since its two runs must draw the same moves.
ProgramRun run_in(const fs::path& dir, const std::string& program, std::vector<std::string> args) {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir;
    options.env = {{"MC_SEED", "5"}};
    return run_program(program, options);
}

// Two separators in a row give an empty field, so "a,,b" split at commas has three. A separator at
// the very end gives none: "a,b," has two, and a table row whose last cell is empty therefore
// fails the checks on the number of columns.
std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string s; std::getline(in, s, separator);) f.push_back(s);
    return f;
}

// One run of the example (5000 iterations, five snapshots) for every test.
class ExampleRun : public ::testing::Test {
protected:
    // Prepares, simulates and analyses once, in that order, as each program reads what the one
    // before it left. The tests share the result; those that remove or alter files of the run do
    // so in a copy.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        testsupport::copy_data_files(dir_->path(), testsupport::kFibreDataFiles);
        for (const char* f : {"positions.dat", "linker.dat"})
            fs::copy_file(fs::path(MC_SOURCE_DIR) / "examples/fibre12" / f, dir_->path() / f);
        const ProgramRun prep = run_in(dir_->path(), "fibreprep", {"positions.dat", "linker.dat", "output"});
        ASSERT_EQ(prep.exit_status, 0) << prep.err;
        const ProgramRun sim = run_in(dir_->path(), "fibresim", {"positions.dat", "linker.dat", "5", "x", "output"});
        ASSERT_EQ(sim.exit_status, 0) << sim.err;
        // The exit status is not checked here but kept with the output, and the tests that need
        // the analysis assert it first.
        analysis_ = run_in(dir_->path(), "fibreanalyze", {"output"});
    }
    static void TearDownTestSuite() { dir_.reset(); }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while dir_ holds a directory.
    static fs::path out() { return dir_->path() / "output"; }

    // Static, as GoogleTest builds a new fixture object for each test and the run would otherwise
    // be repeated for them all.
    static std::unique_ptr<TempDir> dir_;
    static ProgramRun analysis_;
};
std::unique_ptr<TempDir> ExampleRun::dir_;
ProgramRun ExampleRun::analysis_;

TEST_F(ExampleRun, IndependenceRowsAreTheSnapshotsCentresMeasured) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    EXPECT_EQ(analysis_.err, "");
    const std::vector<int> snapshots = mc::snapshot_numbers(out().string());
    ASSERT_EQ(snapshots, (std::vector<int>{0, 1, 2, 3, 4}));
    const std::vector<std::string> energies = read_lines(out() / "output_velmora/energies_000000.dat");
    const std::vector<std::string> rows = read_lines(out() / "output_velmora/independence_000000.dat");
    ASSERT_EQ(rows.size(), snapshots.size() + 1);
    EXPECT_EQ(rows[0], "psi acc_mc tot_en sed_co rg");
    for (int s : snapshots) {
        SCOPED_TRACE(s);
        // Kirkwood's estimate and the radius of gyration, written out here.
        const std::vector<Vec3> c = mc::read_xyz(mc::nucl_path(out().string(), s));
        ASSERT_EQ(c.size(), 12u);
        // `inverse` gathers 1/distance over the pairs and `r2` the mean square distance from the
        // mean centre, whose root is the radius of gyration.
        double inverse = 0.0, r2 = 0.0;
        Vec3 mean{};
        for (std::size_t i = 0; i < c.size(); ++i) {
            // Starting j at i + 1 counts each pair once, and the factor 109.2 / 12 below goes with
            // that way of counting. Were the sum 0.1, the coefficient would be 11.1 * (1 + 9.1 *
            // 0.1) = 21.201, printed as 21.20100.
            for (std::size_t j = i + 1; j < c.size(); ++j) inverse += 1.0 / mc::norm(c[i] - c[j]);
            for (int k = 0; k < 3; ++k) mean[k] += c[i][k] / 12.0;
        }
        for (const Vec3& p : c) r2 += mc::dot(p - mean, p - mean) / 12.0;
        const std::vector<std::string> e = fields(energies[static_cast<std::size_t>(s + 1)], ' ');
        char expected[200];
        // The first column and the total energy are taken over as text from the energy table. The
        // energy has two more decimals here, hence the appended zeros: -12.345 becomes -12.34500.
        // The second column is the snapshot's number with three decimals, 2 as 2.000.
        std::snprintf(expected, sizeof expected, "%s %.3lf %s %.5lf %.5lf", e[0].c_str(), double(s),
                      (e[7] + "00").c_str(), 11.1 * (1 + 109.2 / 12 * inverse), std::sqrt(r2));
        // Compared as text, so the number of decimals and the single blanks between columns are
        // tested along with the values.
        EXPECT_EQ(rows[static_cast<std::size_t>(s + 1)], expected);
    }
}

TEST_F(ExampleRun, AnalysisTablesHaveARowPerSnapshotAndPerObservable) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    const std::vector<std::string>& columns = mc::observable_columns();
    const std::vector<std::string> observables = read_lines(out() / "analysis/observables.tsv");
    // A header and five snapshots.
    ASSERT_EQ(observables.size(), 6u);
    EXPECT_EQ(fields(observables[0], '\t'), columns);
    for (std::size_t r = 1; r < observables.size(); ++r) EXPECT_EQ(fields(observables[r], '\t').size(), columns.size());

    const std::vector<std::string> summary = read_lines(out() / "analysis/summary.tsv");
    EXPECT_EQ(summary[0], "observable\tmean\tsd\tse\ttau\tn_eff\tn\tcut_snapshot\tcut_move");
    // The first three observable columns have no summary row, and the header adds one line. Row 1
    // therefore belongs to columns[3], which is the r + 2 used below.
    ASSERT_EQ(summary.size(), columns.size() - 3 + 1);
    for (std::size_t r = 1; r < summary.size(); ++r) {
        const std::vector<std::string> f = fields(summary[r], '\t');
        ASSERT_EQ(f.size(), 9u);
        EXPECT_EQ(f[0], columns[r + 2]);
        // Samples kept plus those cut make the five snapshots (the first has no acceptance).
        const int kept_and_cut = std::stoi(f[6]) + std::stoi(f[7]);
        // With a cut at snapshot 1 and 4 samples kept the sum is 5. Acceptance has no value at
        // snapshot 0, so a cut at 0 keeps only 4 samples and the sum is 4; with a later cut it is
        // 5 again.
        if (f[0] == "acceptance") EXPECT_GE(kept_and_cut, 4) << summary[r];
        else EXPECT_EQ(kept_and_cut, 5) << summary[r];
    }
    EXPECT_THAT(analysis_.out, HasSubstr("analysed 5 snapshots"));
    // The leading newline ties the search to the start of a line, where a main result's name
    // stands. This run has no force, so its extension is not among them.
    EXPECT_THAT(analysis_.out, ::testing::Not(HasSubstr("\nextension")));
    EXPECT_THAT(analysis_.out, ::testing::ContainsRegex("\nsed_coeff +[0-9.]+ \\+- [0-9.e-]+ S \\(sd "));

    // Contact frequencies: symmetric, between 0 and 1, no nucleosome with itself.
    const std::vector<std::string> contacts = read_lines(out() / "analysis/contacts.tsv");
    ASSERT_EQ(contacts.size(), 13u);
    for (std::size_t i = 1; i <= 12; ++i) {
        const std::vector<std::string> row = fields(contacts[i], '\t');
        ASSERT_EQ(row.size(), 13u);
        // Field 0 of a row is its label, so field i of line i is the nucleosome with itself. It
        // must be a plain "0", not merely a small number.
        EXPECT_EQ(row[i], "0");
        for (std::size_t j = 1; j <= 12; ++j) {
            // The mirrored cells are compared as text, which holds only if both were printed from
            // the same value.
            EXPECT_EQ(row[j], fields(contacts[j], '\t')[i]);
            EXPECT_GE(std::stod(row[j]), 0.0);
            EXPECT_LE(std::stod(row[j]), 1.0);
        }
    }
}

// The lines of the main results in a printout: name, the column its value
// starts in, and the value.
struct PrintedResult {
    std::string name;
    // Counted from 0, so it equals the number of characters before the value.
    std::size_t value_column;
    // Kept as text, so that the printed digits can be compared and not just the number.
    std::string value;
};

// Picks the result lines out of a printout by their " +- " and splits them at blanks. From
// "rg_nucl       150.2 +- 1.5" it takes the name rg_nucl, column 14 and the value "150.2".
std::vector<PrintedResult> printed_results(const std::string& out) {
    std::vector<PrintedResult> results;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t end = line.find(' ');
        // Past this test the line is sure to hold " +- ", so the searches below find both a
        // character that is not blank and the blank that ends the value.
        if (end == std::string::npos || line.find(" +- ") == std::string::npos) continue;
        const std::size_t column = line.find_first_not_of(' ', end);
        results.push_back({line.substr(0, end), column,
                           line.substr(column, line.find(' ', column) - column)});
    }
    return results;
}

// The main results of a run and of replicas taken together are printed as a
// table whose values line up after the longest name, each the mean that
// summary.tsv holds.
TEST_F(ExampleRun, TheMainResultsArePrintedAsATableOfTheSummarysMeans) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    // An ensemble of a single replica is allowed. It reads the summary.tsv that fibreanalyze wrote
    // during the set-up, and writes t.tsv beside the output directory.
    const ProgramRun together = run_in(dir_->path(), "fibreanalyze", {"--ensemble", "t.tsv", "output"});
    ASSERT_EQ(together.exit_status, 0) << together.err;
    std::map<std::string, double> means;
    for (const std::string& row : read_lines(out() / "analysis/summary.tsv")) {
        const std::vector<std::string> f = fields(row, '\t');
        // The header is skipped because its second field is the word mean, on which stod would
        // throw.
        if (f[0] != "observable") means[f[0]] = std::stod(f[1]);
    }
    const std::set<std::string> shown = {"e_total", "sed_coeff", "sed_coeff_dna", "rg_nucl"};
    for (const std::string& printout : {analysis_.out, together.out}) {
        std::set<std::string> names;
        for (const PrintedResult& r : printed_results(printout)) {
            names.insert(r.name);
            // sed_coeff_dna is the longest name with 13 characters, so after one blank the values
            // begin in column 14, for the shorter names too.
            EXPECT_EQ(r.value_column, std::string("sed_coeff_dna").size() + 1) << printout;
            char expected[32];
            // The summary's mean is brought to six significant digits before comparing, as the
            // printout is rounded that way. A printed name that the summary lacks makes at() throw
            // and so fails the test.
            std::snprintf(expected, sizeof expected, "%.6g", means.at(r.name));
            EXPECT_EQ(r.value, expected) << printout;
        }
        // Checked in both directions: a missing result fails, and so does an extra one such as the
        // extension.
        EXPECT_EQ(names, shown) << printout;
    }
}

// The end-to-end vector: the last base pair of each snapshot's file (base
// pair 0 at the origin), of the length of end_to_end.
TEST_F(ExampleRun, TheEndToEndVectorIsTheLastBasePairOfEachSnapshot) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    const std::vector<std::string>& columns = mc::observable_columns();
    // Finds a column by its name, so the test does not depend on the order of the table. The name
    // has to exist: for an unknown one the result is columns.size(), past the end of a row.
    const auto at = [&](const char* name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                        columns.begin());
    };
    const std::vector<std::string> rows = read_lines(out() / "analysis/observables.tsv");
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> f = fields(rows[r], '\t');
        // The first field is the snapshot's number, which picks the coordinate file that belongs
        // to this row.
        const std::vector<Vec3> origins = mc::read_xyz(mc::cart_path(out().string(), std::stoi(f[0])));
        // There is no end_z column: the third component of the vector is the one listed as
        // extension.
        const Vec3 end{std::stod(f[at("end_x")]), std::stod(f[at("end_y")]),
                       std::stod(f[at("extension")])};
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(end[c], origins.back()[c], 1e-6) << rows[r];
        EXPECT_NEAR(mc::norm(end), std::stod(f[at("end_to_end")]), 1e-6) << rows[r];
    }
}

// A run under a force reports its extension among the main results, alone
// and with its replicas; a run without one does not.
TEST(StretchedRun, TheExtensionIsAMainResultOfARunUnderAForce) {
    // Needs a run of its own, since the shared example is simulated without a force.
    TempDir dir;
    testsupport::prepare_fibre_dir(dir);
    ASSERT_EQ(run_in(dir.path(), "fibreprep", {"pos.dat", "seq.dat", "out"}).exit_status, 0);
    const ProgramRun sim =
        run_in(dir.path(), "fibresim", {"--force", "3", "pos.dat", "seq.dat", "6", "x", "out"});
    ASSERT_EQ(sim.exit_status, 0) << sim.err;
    const ProgramRun alone = run_in(dir.path(), "fibreanalyze", {"out"});
    ASSERT_EQ(alone.exit_status, 0) << alone.err;
    EXPECT_THAT(alone.out, ::testing::ContainsRegex("\nextension +[0-9.e+-]+ \\+- [0-9.e+-]+ "
                                                    "angstrom at 3 pN \\(sd "));
    // The run stands in for its own replica. That is enough here, as only the label, the unit and
    // the force in the line are tested, not the statistics.
    const ProgramRun together =
        run_in(dir.path(), "fibreanalyze", {"--ensemble", "t.tsv", "out", "out"});
    ASSERT_EQ(together.exit_status, 0) << together.err;
    EXPECT_THAT(together.out, HasSubstr(" angstrom at 3 pN (R-hat "));
}

TEST_F(ExampleRun, ReplicasAnalysedSoAreTakenTogether) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    // The run twice over: every observable's row, the mean of the two
    // identical means, no spread between them; three snapshots after the
    // cut are too few for an R-hat.
    const ProgramRun together = run_in(dir_->path(), "fibreanalyze", {"--ensemble", "t.tsv", "output", "output"});
    ASSERT_EQ(together.exit_status, 0) << together.err;
    EXPECT_THAT(together.out, ::testing::ContainsRegex(
                                  "\nsed_coeff +[0-9.]+ \\+- 0 S \\(R-hat nan, n_eff nan over 3 snapshots each\\)"));
    const std::vector<std::string> table = read_lines(dir_->path() / "t.tsv");
    const std::vector<std::string> summary = read_lines(out() / "analysis/summary.tsv");
    ASSERT_EQ(table.size(), summary.size());
    EXPECT_EQ(table[0], "observable\treplicas\tmean\tse\trhat\tn_eff\tdraws");
    // Row r is the same observable in both tables. The mean must match to the last printed digit,
    // because the average of two equal numbers is that number, and their spread is exactly "0".
    for (std::size_t r = 1; r < table.size(); ++r) {
        const std::vector<std::string> row = fields(table[r], '\t');
        const std::vector<std::string> own = fields(summary[r], '\t');
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[0], own[0]);
        EXPECT_EQ(row[1], "2");
        EXPECT_EQ(row[2], own[1]);
        EXPECT_EQ(row[3], "0");
        // The draws are counted per replica, not summed: if the summary keeps 3 snapshots of a
        // run, the table says 3 here and not 6.
        EXPECT_EQ(row[6], own[6]) << "every snapshot after the cut is a draw";
    }
}

TEST_F(ExampleRun, ARunStillGoingIsMeasuredAsFarAsItGot) {
    TempDir copy;
    fs::copy(out(), copy.path() / "output", fs::copy_options::recursive);
    // Without this table the snapshots can still be measured from their coordinates, and only the
    // columns taken from it have to become nan.
    fs::remove(copy.path() / "output/output_velmora/energies_000000.dat");
    fs::remove_all(copy.path() / "output/analysis");
    // The last snapshot half written: its centres there, its base pairs not yet.
    fs::remove(copy.path() / "output/output_cart/cart_000000_000004.xyz");
    const ProgramRun r = run_in(copy.path(), "fibreanalyze", {"output"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> rows = read_lines(copy.path() / "output/analysis/observables.tsv");
    // A header and snapshots 0 to 3. Snapshot 4 has lost its base-pair file and is left out whole,
    // although its centres could be read.
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::string> first = fields(rows[1], '\t');
    const std::vector<std::string>& columns = mc::observable_columns();
    for (std::size_t c = 1; c < columns.size(); ++c) {
        // Column 0 is the snapshot's number, which is known from the file names; columns 1 to 9
        // come from the removed table. The test works in both directions, so a nan in a measured
        // column fails too.
        const bool energy_column = c < 10;  // move ... e_total come from the energy table
        EXPECT_EQ(first[c] == "nan", energy_column) << columns[c];
    }
    // The measured columns are those of the complete run.
    const std::vector<std::string> complete = fields(read_lines(out() / "analysis/observables.tsv")[1], '\t');
    // Compared as text from column 10 to the end: what is measured from the coordinates must not
    // depend on whether the energy table is there.
    EXPECT_EQ(std::vector<std::string>(first.begin() + 10, first.end()),
              std::vector<std::string>(complete.begin() + 10, complete.end()));
}

TEST_F(ExampleRun, CentresInOnePlaceLeaveTheSedimentationCoefficientNanWithAWarning) {
    TempDir copy;
    fs::copy(out(), copy.path() / "output", fs::copy_options::recursive);
    fs::remove_all(copy.path() / "output/analysis");
    // Snapshot 2 with the centre on line 9 moved onto the one on line 7.
    const fs::path nucl = copy.path() / "output/output_nucl/nucl_000000_000002.xyz";
    std::vector<std::string> lines = read_lines(nucl);
    lines[8] = lines[6];
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    testsupport::write_file(nucl, text);

    const ProgramRun r = run_in(copy.path(), "fibreanalyze", {"output"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The run is still analysed with status 0. The whole of stderr is compared, so the warning
    // must come once and name both lines of the file.
    EXPECT_EQ(r.err, "Warning: output/output_nucl/nucl_000000_000002.xyz: the centres on lines 7 and "
                     "9 coincide, so sed_coeff cannot be formed there (nan in 1 of 5 snapshots)\n");
    const std::vector<std::string> rows = read_lines(copy.path() / "output/analysis/observables.tsv");
    const std::vector<std::string>& columns = mc::observable_columns();
    const auto sed = static_cast<std::size_t>(
        std::find(columns.begin(), columns.end(), "sed_coeff") - columns.begin());
    // Row 0 is the header and snapshot 0 is on row 1, so the changed snapshot 2 is on row 3. That
    // row alone may have nan.
    for (std::size_t s = 1; s < rows.size(); ++s)
        EXPECT_EQ(fields(rows[s], '\t')[sed] == "nan", s == 3) << rows[s];
    // The summary counts the snapshots after the cut but the one left out;
    // nothing is infinite anywhere.
    for (const std::string& line : read_lines(copy.path() / "output/analysis/summary.tsv"))
        if (line.rfind("sed_coeff\t", 0) == 0) {
            const std::vector<std::string> f = fields(line, '\t');
            const int first_kept = std::stoi(f[7]);
            // Field 7 is the first snapshot kept and field 6 the number of samples. With a cut at
            // 1, snapshots 1 to 4 remain and one of them is nan, which leaves 5 - 1 - 1 = 3. With
            // a cut at 3 the nan lies before it, and 2 remain.
            EXPECT_EQ(std::stoi(f[6]), 5 - first_kept - (first_kept <= 2 ? 1 : 0)) << line;
        }
    for (const char* file : {"analysis/observables.tsv", "analysis/summary.tsv",
                             "analysis/frames.tsv", "output_velmora/independence_000000.dat"})
        EXPECT_EQ(testsupport::read_file(copy.path() / "output" / file).find("inf"), std::string::npos)
            << file;
}

TEST_F(ExampleRun, FittedFramesFollowEveryRigidCore) {
    // In its own frame every core of every snapshot has the same base-pair
    // origins, to the rounding of the files' three decimals.
    const std::string root = out().string();
    const std::vector<int> positions = mc::run_positions(root);
    // Filled from the first core of the first snapshot; the cores that follow, in that snapshot
    // and the later ones, are compared with it.
    std::vector<Vec3> reference;
    for (int s : mc::snapshot_numbers(root)) {
        const std::vector<Vec3> bp = mc::read_xyz(mc::cart_path(root, s));
        const std::vector<Vec3> centres = mc::read_xyz(mc::nucl_path(root, s));
        const std::vector<mc::NucleosomeFrame> frames = mc::fit_nucleosome_frames(bp, centres, positions);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const mc::NucleosomeFrame& f = frames[i];
            // Completes a right-handed set in the order dyad, third, axis, the order in which the
            // local coordinates are stored below.
            const Vec3 third = mc::cross(f.axis, f.dyad);
            std::vector<Vec3> local;
            const int first = mc::core_first_base_pair(static_cast<int>(i), positions[i]);
            for (int k = 0; k < 147; ++k) {
                const Vec3 d = bp[static_cast<std::size_t>(first + k)] - f.centre;
                // The offset from the centre, projected on the three directions. This takes out
                // where the core lies and how it is turned, so equal cores give equal coordinates.
                local.push_back({mc::dot(d, f.dyad), mc::dot(d, third), mc::dot(d, f.axis)});
            }
            if (reference.empty()) reference = local;
            for (int k = 0; k < 147; ++k)
                ASSERT_LT(mc::norm(local[static_cast<std::size_t>(k)] - reference[static_cast<std::size_t>(k)]), 0.02)
                    << "snapshot " << s << " core " << i << " base pair " << k;
        }
    }
    // The core's DNA winds at about 42 angstrom around the centre and rises
    // along the axis by one and a half pitches; its middle lies along the dyad.
    double radius = 0.0;
    // The first two local coordinates are at right angles to the axis, so hypot is the distance
    // from the axis and the sum over 147 base pairs becomes their mean.
    for (const Vec3& p : reference) radius += std::hypot(p[0], p[1]) / 147.0;
    EXPECT_NEAR(radius, 42.0, 2.0);
    // Without an absolute value, so the sense of the axis is tested as well: it must point from
    // the core's first base pair towards its last.
    EXPECT_GT(reference[146][2] - reference[0][2], 25.0);
    // Base pair 73 is the middle of 0 to 146. The tolerance is far finer than the three decimals
    // of the files, so it can be met only if the dyad is aimed at this base pair itself and not
    // fitted nearby; the next line checks that it points outwards.
    EXPECT_NEAR(reference[73][1], 0.0, 1e-9);
    EXPECT_GT(reference[73][0], 30.0);
}

TEST_F(ExampleRun, PlotScriptDrawsTheFiguresOfTheRun) {
    ASSERT_EQ(analysis_.exit_status, 0) << analysis_.err;
    ProgramOptions probe;
    probe.args = {"-c", "import matplotlib, numpy"};
    // The drawing libraries are optional, so their absence skips the test. The script is run by
    // the same interpreter that is probed here.
    if (run_program("/usr/bin/python3", probe).exit_status != 0)
        GTEST_SKIP() << "/usr/bin/python3 without matplotlib and numpy (Debian python3-matplotlib, "
                        "python3-numpy): the figures are not drawn";
    ProgramOptions options;
    options.args = {std::string(MC_SOURCE_DIR) + "/tools/plot_run.py", out().string()};
    const ProgramRun plot = run_program("/usr/bin/python3", options);
    ASSERT_EQ(plot.exit_status, 0) << plot.err;
    for (const char* name : {"traces.png", "contacts.png", "fibre.png"}) {
        const fs::path png = out() / "analysis" / name;
        EXPECT_THAT(plot.out, HasSubstr(png.string())) << name;
        const std::string bytes = testsupport::read_file(png);
        ASSERT_GT(bytes.size(), 2000u) << name;
        // The eight bytes with which a PNG file begins. Together with the size this tells a real
        // image from an empty or cut-off file.
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
    }
    // Only finished figures are left. A figure that cannot be renamed to its
    // name (a directory there) stops the script with one line naming it and
    // leaves no temporary behind.
    const auto hidden_entries = [](const fs::path& dir) {
        // Counts names that begin with a dot, the form in which a temporary left beside a figure
        // would show up.
        int hidden = 0;
        for (const auto& e : fs::directory_iterator(dir))
            hidden += e.path().filename().string().front() == '.';
        return hidden;
    };
    EXPECT_EQ(hidden_entries(out() / "analysis"), 0);
    TempDir copy;
    // The target directory exists already, so the contents of the output directory go straight
    // into it, without a level named output.
    fs::copy(out(), copy.path(), fs::copy_options::recursive);
    const fs::path blocked_png = copy.path() / "analysis/fibre.png";
    fs::remove(blocked_png);
    // A file cannot be renamed onto a directory, whatever the user's rights are, so the failure
    // also comes about when the tests run as root.
    fs::create_directory(blocked_png);
    options.args = {std::string(MC_SOURCE_DIR) + "/tools/plot_run.py", copy.path().string()};
    const ProgramRun blocked = run_program("/usr/bin/python3", options);
    EXPECT_EQ(blocked.exit_status, 1);
    EXPECT_THAT(blocked.err,
                ::testing::StartsWith("plot_run.py: " + blocked_png.string() + ": cannot write file: "));
    EXPECT_EQ(std::count(blocked.err.begin(), blocked.err.end(), '\n'), 1) << blocked.err;
    EXPECT_EQ(hidden_entries(copy.path() / "analysis"), 0);

    // Before fibreanalyze has run there is nothing to draw: one line, status 1.
    TempDir empty;
    options.args = {std::string(MC_SOURCE_DIR) + "/tools/plot_run.py", empty.path().string()};
    const ProgramRun missing = run_program("/usr/bin/python3", options);
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_THAT(missing.err, ::testing::StartsWith("plot_run.py: "));
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
}

// One run makes 4 thousand iterations at a stretch, the other 2 and then 2 more through
// --continue. With the same seed their tables can agree byte for byte only if the continuation
// takes up the state of the chain and of the random generator where the first part stopped.
TEST(Fibreanalyze, AContinuedRunIsAnalysedAsOneUninterruptedRun) {
    TempDir dir;
    testsupport::copy_data_files(dir.path(), testsupport::kFibreDataFiles);
    for (const char* f : {"positions.dat", "linker.dat"})
        fs::copy_file(fs::path(MC_SOURCE_DIR) / "examples/fibre12" / f, dir.path() / f);
    for (const char* out : {"whole", "parts"})
        ASSERT_EQ(run_in(dir.path(), "fibreprep", {"positions.dat", "linker.dat", out}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"positions.dat", "linker.dat", "4", "x", "whole"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"positions.dat", "linker.dat", "2", "x", "parts"}).exit_status, 0);
    ASSERT_EQ(run_in(dir.path(), "fibresim", {"--continue", "parts", "2"}).exit_status, 0);
    for (const char* out : {"whole", "parts"}) {
        const ProgramRun r = run_in(dir.path(), "fibreanalyze", {out});
        ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    for (const char* file : {"analysis/observables.tsv", "analysis/summary.tsv", "analysis/contacts.tsv",
                             "output_velmora/independence_000000.dat"}) {
        const std::string whole = testsupport::read_file(dir.path() / "whole" / file);
        // At least a header and two rows, so that the equality below is not one of tables with
        // next to nothing in them.
        EXPECT_GT(read_lines(dir.path() / "whole" / file).size(), 2u) << file;
        EXPECT_EQ(testsupport::read_file(dir.path() / "parts" / file), whole) << file;
    }
}

TEST(Fibreanalyze, PositionsComeFromTheRunRecordWhileItsFileIsUnchanged) {
    TempDir dir;
    fs::create_directories(dir.path() / "out/output_velmora");
    // The parameter file is the fallback for the positions. Its values 20 and 47 differ from those
    // in pos.dat below, so the result shows which source was used.
    testsupport::write_file(dir.path() / "out/output_velmora/pars_x.dat",
                            "Sequence s \nNucleosome positions 20 47 \n\n");
    const std::string root = (dir.path() / "out").string();
    EXPECT_EQ(mc::run_positions(root), (std::vector<int>{20, 47}));
    testsupport::write_file(dir.path() / "pos.dat", "30 60 90\n");
    // A minimal run record. The path is relative, so it has to be joined to working_directory, and
    // the digest is taken from the file as it is now. The extra braces around the input make
    // `inputs` an array with one object; with one pair fewer it would be the object itself.
    nlohmann::json record{{"program", "fibresim"},
                          {"working_directory", dir.path().string()},
                          {"inputs", {{{"path", "pos.dat"}, {"sha256", mc::sha256_file(dir.file("pos.dat"))}}}}};
    testsupport::write_file(dir.path() / "out/run.json", record.dump());
    EXPECT_EQ(mc::run_positions(root), (std::vector<int>{30, 60, 90}));
    // Changed since the run: the parameter file's positions hold.
    testsupport::write_file(dir.path() / "pos.dat", "30 60 95\n");
    // The file now has another digest than the record, so its 95 must not be mixed into a run that
    // was made with 90.
    EXPECT_EQ(mc::run_positions(root), (std::vector<int>{20, 47}));
}

TEST(Fibreanalyze, StopsWithOneLineOnBadInput) {
    TempDir dir;
    // The tree has its directories but no parameter file, no record and no snapshots, so the case
    // "run" gets past the directory and stops at the positions.
    fs::create_directories(dir.path() / "run/output_nucl");
    fs::create_directories(dir.path() / "run/output_velmora");
    struct Case { std::vector<std::string> args; std::string message; };
    const std::vector<Case> cases{
        {{}, "fibreanalyze: usage: fibreanalyze <output directory> | fibreanalyze --ensemble"},
        {{"--ensemble", "t.tsv"}, "fibreanalyze: usage: fibreanalyze <output directory> |"},
        {{"--ensemble", "t.tsv", "run"},
         "fibreanalyze: run/analysis/summary.tsv: missing: run fibreanalyze run first\n"},
        {{"missing"}, "fibreanalyze: missing: no nucleosome positions found"},
        {{"run"}, "fibreanalyze: run: no nucleosome positions found"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run_in(dir.path(), "fibreanalyze", c.args);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_THAT(r.err, ::testing::StartsWith(c.message));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Positions but no snapshots; then a truncated snapshot.
    testsupport::write_file(dir.path() / "run/output_velmora/pars_x.dat", "Sequence s \nNucleosome positions 20 \n\n");
    // With positions in place the next thing missing is reported, which also shows the order of
    // the checks: positions first, then snapshots.
    ProgramRun r = run_in(dir.path(), "fibreanalyze", {"run"});
    EXPECT_EQ(r.err, "fibreanalyze: run: no snapshots (output_nucl/nucl_000000_NNNNNN.xyz) to analyse\n");
    testsupport::write_file(dir.path() / "run/output_nucl/nucl_000000_000000.xyz", "1\ncomment\nN 1 2\n");
    fs::create_directories(dir.path() / "run/output_cart");
    // The snapshot needs its base pairs too: without this file it would count as half written and
    // be passed over, and the damaged centres would not be read.
    testsupport::write_file(dir.path() / "run/output_cart/cart_000000_000000.xyz", "1\ncomment\nC 0 0 0\n");
    r = run_in(dir.path(), "fibreanalyze", {"run"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "fibreanalyze: run/output_nucl/nucl_000000_000000.xyz:3: expected a name and three "
                     "coordinates but found 'N 1 2'\n");
    // The stop must come before any table is written, so that no partial result can be taken for
    // an analysis.
    EXPECT_FALSE(fs::exists(dir.path() / "run/analysis/observables.tsv"));
}

}  // namespace
