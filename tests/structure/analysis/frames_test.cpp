/*
 * Checks the base-pair and step parameters that the analysis finds in a model helix whose geometry
 * is known beforehand. A model is built from step rows or from one repeated step, written as an
 * atom file and put through input and then frames. The tests then compare the numbers in the
 * result, the printed tables and the files written under the prefix "m." with the steps that went
 * in. The last test removes a ring atom and expects the analysis to stop with a message that names
 * strand, pair and residue.
 */
#include "structure/analysis/frames.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/analysis/local.hpp"
#include "structure/io/files.hpp"
#include "tests/structure/helix_fixture.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using helixtest::Analysis;
using helixtest::Atom;
using helixtest::Row6;
using structuretest::structure_error;
using testsupport::close_to;

// The analysis of a model up to the local parameters, with its main output.
struct Analysed {
    // Has to live as long as the tests read the files written under "m.", so it is a member and
    // not a local of the constructor.
    testsupport::TempDir dir;
    Analysis a;
    std::string output;

    // input comes first because frames works on the atoms and lists it leaves in a. Both print to
    // the same captured stream, so output holds the tables of the two in that order.
    explicit Analysed(const std::vector<Atom>& atoms) {
        const std::string path = helixtest::write_atom_file(atoms, dir.path());
        output = helixtest::capture([&](std::FILE* out) {
            a.input(path, out);
            a.frames(dir.file("m."), out);
        });
    }
};

// A varied table of steps (angstrom and degrees) for a sequence of n pairs.
std::vector<Row6> varied_steps(long n) {
    std::vector<Row6> steps;
    // n pairs have n - 1 steps: 16 pairs give 15 rows. Row 0 is shift 0, slide 0.2, rise 3.1, tilt
    // 4, roll 0 and twist 34; twist stays between 28 and 40 and rise between 2.7 and 3.5.
    for (long k = 0; k + 1 < n; ++k) {
        const double t = static_cast<double>(k);
        steps.push_back({0.4 * std::sin(t), -0.3 + 0.5 * std::cos(1.7 * t),
                         3.1 + 0.4 * std::sin(0.9 * t), 4.0 * std::cos(2.3 * t),
                         9.0 * std::sin(0.6 * t), 34.0 + 6.0 * std::sin(1.3 * t)});
    }
    return steps;
}

TEST(LocalParameters, ModelBuiltFromStepsGivesThemBack) {
    const std::string seq = "GATTACACGTGCATGA";
    const std::vector<Row6> steps = varied_steps(static_cast<long>(seq.size()));
    const Analysed m(helixtest::build_model(seq, steps));
    ASSERT_EQ(static_cast<long>(seq.size()) - 1, m.a.step_par.rows());
    // step_par counts rows and columns from 1 and steps from 0, hence the k - 1 and j - 1.
    for (long k = 1; k < static_cast<long>(seq.size()); ++k)
        for (long j = 1; j <= 6; ++j)
            EXPECT_TRUE(close_to(steps[static_cast<std::size_t>(k - 1)][j - 1], m.a.step_par[k][j],
                                 {2e-4, 0}))
                << "step " << k << " parameter " << j;
    // All pairs face the same way.
    EXPECT_EQ(static_cast<long>(seq.size()) - 1, m.a.dir_sum);

    // The parameter file: pair 1 with zero steps, pair k with step k - 1.
    const auto lines = testsupport::read_lines(m.dir.file("m.volk"));
    // A count line, a heading line and one line per pair: 18 lines for 16 pairs.
    ASSERT_EQ(seq.size() + 2, lines.size());
    EXPECT_EQ("  16 base-pairs", lines[0]);
    EXPECT_EQ(
        "        Shear    Str    Stag    Buck    Prop    Open   Shift   Slide    Rise    Tilt"
        "    Roll   Twist",
        lines[1]);
    EXPECT_EQ("G-C ", lines[2].substr(0, 4));
    // The last column is the twist in eight characters. Pair 1 has no pair before it, so its twist
    // reads 0.00.
    EXPECT_EQ(std::string(4, ' ') + "0.00", lines[2].substr(lines[2].size() - 8));
    char expected[16];
    // lines[3] is pair 2, which carries the step from pair 1: a twist of 34 prints as "   34.00".
    std::snprintf(expected, sizeof expected, "%8.2f", steps[0][5]);
    EXPECT_EQ(expected, lines[3].substr(lines[3].size() - 8));
}

// The {3} given to build_model flips a base of pair 3, so that row has a star after the letters
// where the others have a blank.
TEST(LocalParameters, WatsonCrickPairsAreBlankAndAFlippedBaseIsMarked) {
    const Analysed m(helixtest::build_model("ACGTA", varied_steps(5), {}, {3}));
    const auto lines = helixtest::lines_of(m.output);
    const long at = helixtest::find_line(lines, "                Ox        Oy");
    ASSERT_GE(at, 0);
    EXPECT_EQ("  1 A-T  ", lines[at + 1].substr(0, 9));
    EXPECT_EQ("  2 C-G  ", lines[at + 2].substr(0, 9));
    EXPECT_EQ("  3 G-C* ", lines[at + 3].substr(0, 9));
    EXPECT_EQ("  4 T-A  ", lines[at + 4].substr(0, 9));
}

// With one step the mean twist is that step's own 31 degrees. The row at + 1 is the last line of
// the output, so no averages follow it.
TEST(LocalParameters, TwoPairsHaveOneStepRowAndNoStatistics) {
    const Row6 step = {0.1, -0.4, 3.3, 2, 5, 31};
    const Analysed m(helixtest::build_model("CG", {step}));
    EXPECT_NEAR(31.0, m.a.mean_twist, 2e-4);
    const auto lines = helixtest::lines_of(m.output);
    const long at = helixtest::find_line(lines, "  step       Shift");
    ASSERT_GE(at, 0);
    EXPECT_EQ(" 1 CG/CG", lines[at + 1].substr(0, 8));
    EXPECT_EQ(static_cast<long>(lines.size()), at + 2);
}

// Two step rows take at + 1 and at + 2, so the rule and the averages start at at + 3. The twists
// are 34 and about 39.78, with a mean of about 36.89.
TEST(LocalParameters, ThreePairsPrintStepAverages) {
    const Analysed m(helixtest::build_model("CGA", varied_steps(3)));
    const auto lines = helixtest::lines_of(m.output);
    const long at = helixtest::find_line(lines, "  step       Shift");
    ASSERT_GE(at, 0);
    EXPECT_EQ(std::string(9, ' ') + std::string(59, '~'), lines[at + 3]);
    EXPECT_EQ("    ave.", lines[at + 4].substr(0, 8));
    EXPECT_EQ("    s.d.", lines[at + 5].substr(0, 8));
    EXPECT_NEAR((varied_steps(3)[0][5] + varied_steps(3)[1][5]) / 2, m.a.mean_twist, 2e-4);
}

TEST(MidStepFrames, EveryStepOfAUniformHelixLooksTheSame) {
    const Analysed m(helixtest::uniform_model("AAAAA", {0.2, 0.5, 3.3, 1, 4, 33}));
    // Uses the mid-step frames and origins that the constructor's frames call has filled in.
    wrt_mst(m.a.names, m.a.res_name, m.a.chain, m.a.res_num, m.a.xyz, m.a.bseq, m.a.num, m.a.num_bp,
            m.a.mst_frames, m.a.mst_orig, m.dir.file("m."));
    const auto lines = testsupport::read_lines(m.dir.file("m.mst"));
    std::vector<std::vector<std::string>> models;
    for (const std::string& l : lines) {
        // A HEADER line opens a new model, so it must come before the first ATOM line, or
        // models.back() would act on an empty vector. The first 30 characters hold the serial
        // number, names and residue, which differ from step to step; the rest must agree as text.
        if (l.rfind("HEADER", 0) == 0) models.emplace_back();
        if (l.rfind("ATOM", 0) == 0) models.back().push_back(l.substr(30));
    }
    // Five pairs have four steps, and so four models.
    ASSERT_EQ(4u, models.size());
    EXPECT_EQ("HEADER    Base-Pair step #01 with reference to the MST", lines[0]);
    EXPECT_EQ("COMPND    Strand  I in 5'-->3': AA", lines[1]);
    EXPECT_EQ("COMPND    Strand II in 3'-->5': TT", lines[2]);
    EXPECT_EQ("AUTHOR    ", lines[3].substr(0, 10));
    for (std::size_t s = 1; s < models.size(); ++s) EXPECT_EQ(models[0], models[s]) << s;
    // Four residues per model: strand-I residues k, k + 1 and their partners.
    EXPECT_EQ(static_cast<std::size_t>(2 * m.a.num / m.a.num_bp), models[0].size());
    // The first atom line follows four heading lines. These 30 characters are the part that was
    // cut off for the comparison above.
    EXPECT_EQ("ATOM      1  P     A A   1    ", lines[4].substr(0, 30));
}

TEST(GetFrameErrors, MissingRingAtomsStop) {
    struct Case {
        long residue;
        const char* message;
    };
    // Strand II runs backwards along strand I: with four pairs, pair k joins residues k and 9 - k,
    // so pair 2 holds residues 2 and 7.
    const Case cases[] = {{2, "The strand I base of pair 2 (residue 2) has no ring atom C5"},
                          {7, "The strand II base of pair 2 (residue 7) has no ring atom C5"}};
    const std::vector<Atom> model = helixtest::uniform_model("ACGT", {0, 0, 3.38, 0, 0, 36});
    for (const Case& c : cases) {
        std::vector<Atom> atoms = model;
        // Atom names are padded to three characters, so "C5" without the blank would match nothing
        // and leave the model whole.
        std::erase_if(atoms, [&](const Atom& a) { return a.res == c.residue && a.name == "C5 "; });
        EXPECT_EQ(structure_error([&] { Analysed{atoms}; }), c.message);
    }
}

}  // namespace
