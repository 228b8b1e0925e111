/*
 * Covers the rebuild from global helix parameters, from the typed dialogue to the atomic model.
 * Answers are fed in as standard input while the output is captured, and the dialogue functions
 * fill the pair count, the two strands and one-based parameter tables. The tests compare those
 * tables row by row or pass them on, first to set_bppar and then to atomic_TIRN, which need them
 * filled. global_frames is checked against closed formulas, and its result is then the reference
 * for frames fitted to a written PDB file.
 */
#include "structure/rebuild/rebuild_global.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "structure/dialogue/console.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/numerics/vecmat.hpp"
#include "structure/rebuild/helix_model.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using rebuildtest::ScopedEnv;
using rebuildtest::StdinText;
using structuretest::structure_error;
using testsupport::close_to;
using Row = std::array<double, 6>;

// The fitted frames come from coordinates that a PDB file stores with three decimals, so they can
// match only to a few thousandths.
constexpr double kFitTol = 2e-3;

// Gives every test an empty working directory, the data root in the environment and fresh tables.
// The dialogue reads and writes files by relative name, so a file written by one call can be read
// by the next one in the same test.
class GlobalRebuild : public testing::Test {
  protected:
    // Runs body with the answers as its standard input, one line per question, and returns what it
    // printed. An error from body is passed on to the caller.
    std::string capture(const std::string& answers, const std::function<void()>& body) {
        StdinText in(answers);
        testing::internal::CaptureStdout();
        try {
            body();
        } catch (...) {
            // Googletest allows one capture of standard output at a time, so one left open here
            // would abort the next call.
            testing::internal::GetCapturedStdout();  // the capture ends with the error
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }
    testsupport::TempDir work_;
    testsupport::ScopedCwd cwd_{work_.path()};
    ScopedEnv velmora_{"VELMORA", rebuildtest::data_root()};
    long num_ = 0;
    CMatrix strands_ = strand_strings();
    DMatrix bppar_{1, 100, 1, 6};
    DMatrix glb_{1, 100, 1, 6};
};

// The expected row counts from zero and the table from one, hence j - 1.
void expect_row(const Row& expected, const DMatrix& par, long k) {
    for (long j = 1; j <= 6; ++j)
        EXPECT_TRUE(close_to(expected[static_cast<std::size_t>(j - 1)], par[k][j], {1e-12, 0}))
            << "row " << k << " column " << j;
}

TEST_F(GlobalRebuild, DefaultFormIsBDnaWithoutRiseAndTwistOnTheFirstPair) {
    // The answers in order are an empty line for the default form, 2 for a typed unit, the unit A,
    // three repeats, and an empty line for the default file name.
    capture("\n2\nA\n3\n\n", [&] { std_TIRN(num_, strands_, glb_); });
    ASSERT_EQ(3, num_);
    // No pair comes before the first, so its rise and twist are zero while the inclination of -6
    // stays.
    expect_row({0, 0, 0, -6, 0, 0}, glb_, 1);
    expect_row({0, 0, 3.4, -6, 0, 36}, glb_, 2);
    expect_row({0, 0, 3.4, -6, 0, 36}, glb_, 3);
    EXPECT_EQ(
        "    3 base-pairs\n"
        "       X-dsp   Y-dsp    Rise   Incl.    Tip    Twist\n"
        "A-T     0.00    0.00    0.00   -6.00    0.00    0.00\n"
        "A-T     0.00    0.00    3.40   -6.00    0.00   36.00\n"
        "A-T     0.00    0.00    3.40   -6.00    0.00   36.00\n",
        testsupport::read_file("TIRN_seq.dat"));
}

TEST_F(GlobalRebuild, ZFormAlternatesItsTwoStepsRiseAndTwistOneRowLater) {
    // Two repeats of CG give the four pairs C, G, C, G, and so the steps CG, GC, CG.
    const std::string out =
        capture("4\n2\nCG\n2\nz.dat\n", [&] { std_TIRN(num_, strands_, glb_); });
    ASSERT_EQ(4, num_);
    expect_row({-3, -2.2, 0, 6, 0, 0}, glb_, 1);
    // A step is spread over two rows: the CG step puts its Y displacement of -2.2 in row 1 but its
    // rise and twist of -11 in row 2. The GC step likewise has 2.2 in row 2 and -49 in row 3.
    expect_row({-3, 2.2, 3.7, 6, 0, -11}, glb_, 2);
    expect_row({-3, -2.2, 3.7, 6, 0, -49}, glb_, 3);
    expect_row({-3, 2.2, 3.7, 6, 0, -11}, glb_, 4);
    EXPECT_NE(std::string::npos,
              out.find("4. Standard Z-form DNA (Twist=-11, Y_disp=-2.2 for CG step)\n"
                       "                        Twist=-49, Y_disp=+2.2 for GC step)\n"
                       "               Rise=3.7, Incl=6 and X_disp=-3 for all steps\n"
                       "5. Other regular double helical structures\n"
                       "Input your choice (1-5, Dft 2): "));
    EXPECT_NE(std::string::npos,
              out.find("\nOutput sequence TIRN parameter data file name (Dft TIRN_seq.dat): "));
}

TEST_F(GlobalRebuild, OwnValuesAreAskedForAgainAndTheEndOfInputStops) {
    // The line with two numbers is refused and the question is asked again; the following line
    // with six is accepted.
    const std::string out =
        capture("5\n1 2\n1 2 3 4 5 6\n2\nT\n2\n\n", [&] { std_TIRN(num_, strands_, glb_); });
    EXPECT_NE(std::string::npos, out.find("\nInput 6 GLOBAL parameters in the order of: \n"
                                          "X-disp  Y-disp  Rise  Inclination  Tip  Twist\n"
                                          "Six Global-parameters needed. Try again!\n"));
    // Of the typed values, the rise 3 and the twist 6 are dropped for the first pair.
    expect_row({1, 2, 0, 4, 5, 0}, glb_, 1);
    expect_row({1, 2, 3, 4, 5, 6}, glb_, 2);
    // The input ends after the refused line, so asking again must stop with an error and not
    // repeat without end.
    EXPECT_EQ(
        structure_error([&] { capture("5\n1 2\n", [&] { std_TIRN(num_, strands_, glb_); }); }),
        "Unexpected end of input");
}

TEST_F(GlobalRebuild, SequenceFileIsReadBackAndItsStrandsMustPair) {
    capture("1\n2\nGAC\n1\n\n", [&] { std_TIRN(num_, strands_, glb_); });
    DMatrix again(1, 100, 1, 6);
    CMatrix strands = strand_strings();
    long num = 0;
    // The empty answer opens the default file, which the call to std_TIRN above has just written.
    capture("\n", [&] { step_TIRN(num, strands, again); });
    ASSERT_EQ(3, num);
    EXPECT_STREQ("GAC", strands[1].data());
    // The second strand is stored pair by pair, so letter k is the partner of letter k in the
    // first strand, with no reversal.
    EXPECT_STREQ("CTG", strands[2].data());
    // The file keeps two decimals, so a value read back may differ by up to half of 0.01.
    for (long k = 1; k <= 3; ++k)
        for (long j = 1; j <= 6; ++j) EXPECT_NEAR(glb_[k][j], again[k][j], 0.005) << k << " " << j;

    // A-C does not pair: found after the whole file is read.
    testsupport::write_file("bad.dat", "2 base-pairs\nheader\nA-T 0 0 0 0 0 0\nA-C 0 0 3 0 0 36\n");
    EXPECT_EQ(
        structure_error([&] { capture("bad.dat\n", [&] { step_TIRN(num, strands, again); }); }),
        "There are mismatched bases!");
    // The second pair has two numbers where six are needed, and the error names that line although
    // the promised third pair is absent too.
    testsupport::write_file("cut.dat", "3 base-pairs\nheader\nA-T 0 0 0 0 0 0\nA-T 0 0\n");
    EXPECT_EQ(
        structure_error([&] { capture("cut.dat\n", [&] { step_TIRN(num, strands, again); }); }),
        "Base pair 2 of cut.dat: six numbers expected for each table");
}

TEST_F(GlobalRebuild, ExactFileHoldsBaseAndGlobalParametersOfEveryPair) {
    // Each line holds twelve numbers: the first six go to the base-pair table and the last six to
    // the global table. Lower-case base letters are stored as capitals.
    testsupport::write_file("exact.dat",
                            "    2 base-pairs\nheader\n"
                            "a-t 0.1 0.2 0.3 1 2 3   -1 0.5 0 4 1 0\n"
                            "C-g 0 0 0 0 0 0   -1 0.5 3.3 4 1 35\n");
    capture("exact.dat\n", [&] { exact_TIRN(num_, strands_, bppar_, glb_); });
    ASSERT_EQ(2, num_);
    EXPECT_STREQ("AC", strands_[1].data());
    EXPECT_STREQ("TG", strands_[2].data());
    expect_row({0.1, 0.2, 0.3, 1, 2, 3}, bppar_, 1);
    expect_row({-1, 0.5, 3.3, 4, 1, 35}, glb_, 2);
}

TEST(GlobalFrames, PairsLieOnAHelixAboutZ) {
    // Inclination and tip zero: frame Rz(W), origin Rz(W) (X, Y, Z).
    DMatrix glb(1, 4, 1, 6);
    for (long k = 1; k <= 4; ++k) {
        const double row[6] = {1.5, -0.5, k == 1 ? 0.0 : 3.4, 0.0, 0.0, k == 1 ? 0.0 : 36.0};
        for (long j = 1; j <= 6; ++j) glb[k][j] = row[j - 1];
    }
    const HelixFrames f = global_frames(4, glb);
    for (long k = 1; k <= 4; ++k) {
        // Rise and twist are given per step, so height and angle add up over the k - 1 steps below
        // the pair.
        const double w = deg2rad(36.0 * (k - 1)), z = 3.4 * (k - 1);
        // This is Rz(w) applied to (1.5, -0.5). For k = 2, w is 36 degrees and the origin lies
        // near (1.507, 0.477, 3.4).
        EXPECT_NEAR(1.5 * std::cos(w) + 0.5 * std::sin(w), f.origins[k][1], 1e-12);
        EXPECT_NEAR(1.5 * std::sin(w) - 0.5 * std::cos(w), f.origins[k][2], 1e-12);
        EXPECT_NEAR(z, f.origins[k][3], 1e-12);
        // The rotations are stored from index zero, the origins from one.
        const DMatrix& r = f.rotations[static_cast<std::size_t>(k - 1)];
        EXPECT_NEAR(std::cos(w), r[1][1], 1e-12);
        EXPECT_NEAR(std::sin(w), r[2][1], 1e-12);
        EXPECT_NEAR(1.0, r[3][3], 1e-12);
    }
}

TEST(GlobalFrames, InclinationTurnsTheAxisAboutTheTurnedX) {
    // M = B Rz(W) with B the rotation by the inclination about x_W: the z
    // axis of the pair becomes (sin i sin W, -sin i cos W, cos i).
    DMatrix glb(1, 3, 1, 6);
    for (long k = 1; k <= 3; ++k) {
        glb[k][4] = 20.0;
        // The first pair has a twist of its own here, and it counts: the angles add up to 10, 46
        // and 82 degrees.
        glb[k][6] = k == 1 ? 10.0 : 36.0;
    }
    const HelixFrames f = global_frames(3, glb);
    double w = 0.0;
    const double i = deg2rad(20.0);
    for (long k = 1; k <= 3; ++k) {
        // Added before use, because the twist in row k already turns pair k.
        w += glb[k][6];
        const DMatrix& r = f.rotations[static_cast<std::size_t>(k - 1)];
        // The third column of the rotation is the z axis of the pair. For the second pair, sin 20
        // x sin 46 is about 0.246.
        EXPECT_NEAR(std::sin(i) * std::sin(deg2rad(w)), r[1][3], 1e-12);
        EXPECT_NEAR(-std::sin(i) * std::cos(deg2rad(w)), r[2][3], 1e-12);
        EXPECT_NEAR(std::cos(i), r[3][3], 1e-12);
    }
}

TEST_F(GlobalRebuild, AtomicModelHasTheFramesOfTheGlobalParameters) {
    // GATC repeated twice gives the eight pairs expected below. This call must come first, as
    // set_bppar uses the count and the strands it fills.
    capture("\n2\nGATC\n2\n\n", [&] { std_TIRN(num_, strands_, glb_); });
    set_bppar(bppar_, num_, strands_);
    capture("\n", [&] { atomic_TIRN(num_, strands_, bppar_, glb_, 0, "tirn.pdb"); });
    const HelixFrames expected = global_frames(num_, glb_);
    const auto fitted = rebuildtest::fit_pair_frames("tirn.pdb", num_);
    ASSERT_EQ(8u, fitted.size());
    for (long k = 1; k <= num_; ++k) {
        SCOPED_TRACE(k);
        // The fitted frames and the rotations count from zero, while the origins and their
        // components count from one.
        const auto& f = fitted[static_cast<std::size_t>(k - 1)];
        const DMatrix& r = expected.rotations[static_cast<std::size_t>(k - 1)];
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(expected.origins[k][i + 1], f.origin[static_cast<std::size_t>(i)], kFitTol);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(r[i + 1][c + 1],
                            f.axes[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)],
                            kFitTol);
        }
    }
}

TEST_F(GlobalRebuild, QuitReturnsWithoutWriting) {
    // The answer 4 leaves the menu, and the directory must still be empty afterwards.
    capture("4\n", [] { TIRN_build(); });
    EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
}

}  // namespace
