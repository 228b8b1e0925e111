/*
 * Checks the overall helix parameters and the naming of the helix form on tables filled by hand,
 * whose results can be worked out on paper, and checks the coordinate files on a small model.
 * Frames supplies the tables for TIRN_par and Phosphates those for classify, so these tests need
 * no atom file, and each of the two returns the captured text to its caller. The last test does go
 * through input, writes the atoms out and reads one file back to compare it with the atoms in
 * memory. Table rows count from 1, while the vectors that fill them count from 0.
 */
#include "structure/analysis/global.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"
#include "tests/structure/helix_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace structure;
using helixtest::capture;
using helixtest::find_line;
using helixtest::lines_of;

// Frame tables of pairs stacked on the z axis: pair k turned theta[k - 1]
// degrees about z at height z[k - 1], with the displacement (dx, dy) in its
// own frame.
struct Frames {
    // One row per pair, with three triples of x, y, z in columns 1 to 3, 4 to 6 and 7 to 9.
    DMatrix xa, ya, za, org;
    CMatrix bseq;
    DMatrix bp_par;
    // Declared last and so set last. The tables above therefore take their size from theta and
    // must not use n in their initialisers.
    long n;

    // The number of pairs is the length of theta, and z must be at least as long, since one height
    // is read for each angle.
    Frames(const std::vector<double>& theta, const std::vector<double>& z, double dx = 0.0,
           double dy = 0.0)
        : xa(1, static_cast<long>(theta.size()), 1, 9),
          ya(1, static_cast<long>(theta.size()), 1, 9),
          za(1, static_cast<long>(theta.size()), 1, 9),
          org(1, static_cast<long>(theta.size()), 1, 9),
          bseq(1, static_cast<long>(theta.size()), 1, 2),
          bp_par(1, static_cast<long>(theta.size()), 1, 6),
          n(static_cast<long>(theta.size())) {
        for (long k = 1; k <= n; ++k) {
            const double t = deg2rad(theta[static_cast<std::size_t>(k - 1)]);
            const double c = std::cos(t), s = std::sin(t);
            // The three triples of a row get the same axes and the same origin, so the expected
            // values do not depend on which triple is used.
            for (long col : {1L, 4L, 7L}) {
                // The axes are the columns of a rotation about z: x is (c, s, 0), y is (-s, c, 0),
                // and their cross product is (0, 0, 1).
                xa[k][col] = c, xa[k][col + 1] = s, xa[k][col + 2] = 0;
                ya[k][col] = -s, ya[k][col + 1] = c, ya[k][col + 2] = 0;
                za[k][col] = 0, za[k][col + 1] = 0, za[k][col + 2] = 1;
                // The origin is dx along the pair's x axis plus dy along its y axis. At 90
                // degrees, with dx 0.7 and dy -1.2, it lies at (1.2, 0.7), and measuring it in the
                // pair's frame must give 0.7 and -1.2 again.
                org[k][col] = dx * c - dy * s;
                org[k][col + 1] = dx * s + dy * c;
                org[k][col + 2] = z[static_cast<std::size_t>(k - 1)];
            }
            bseq[k][1] = 'A', bseq[k][2] = 'T';
        }
    }

    // capture returns only the text, so the parameters leave the lambda through h. The text
    // replaces what out held, and the side file is named base followed by "tirn".
    HelixRepeat tirn(std::string& out, const std::string& base) const {
        HelixRepeat h;
        out = capture(
            [&](std::FILE* fp) { h = TIRN_par(xa, ya, za, org, n, bseq, bp_par, base, fp); });
        return h;
    }
};

std::vector<double> arithmetic(long n, double step, double first = 0.0) {
    std::vector<double> v;
    // Each value is computed from k directly rather than by adding up, so rounding errors do not
    // grow along the list.
    for (long k = 0; k < n; ++k) v.push_back(first + step * static_cast<double>(k));
    return v;
}

TEST(GlobalParameters, StraightBDnaRepeatsEveryTenPairs) {
    testsupport::TempDir dir;
    const long n = 12;
    // The angles run from -20 to 376 degrees and so pass a full turn, yet each step must still
    // come out as 36. The start at -20 keeps the first pair's axes off the x and y axes.
    const Frames f(arithmetic(n, 36.0, -20.0), arithmetic(n, 3.38), 0.7, -1.2);
    std::string out;
    const HelixRepeat h = f.tirn(out, dir.file("b."));
    EXPECT_NEAR(3.38, h.mean_rise, 1e-9);
    EXPECT_NEAR(36.0, h.mean_twist, 1e-9);
    // A full turn of 360 degrees takes 360 / 36 = 10 pairs, and 10 rises of 3.38 make the repeat
    // of 33.8.
    EXPECT_NEAR(10.0, h.pairs_per_turn, 1e-9);
    EXPECT_NEAR(33.8, h.repeat, 1e-9);
    const auto lines = lines_of(out);
    EXPECT_GE(find_line(lines, "Mean helical rise per residue   3.38 Angstrom"), 0);
    EXPECT_GE(find_line(lines, "Mean helical twist per residue  36.00 degrees"), 0);
    EXPECT_GE(find_line(lines, "There are 10.00 base-pairs per turn"), 0);
    EXPECT_GE(find_line(lines, "The repeat distance is  33.80 Angstrom"), 0);

    // Rows: displacements in the pair's own frame; the last row has no step.
    const long at = find_line(lines, "    bp       X-disp");
    ASSERT_GE(at, 0);
    EXPECT_EQ("  1 A-T       0.70     -1.20      3.38      0.00      0.00     36.00",
              lines[at + 1]);
    EXPECT_EQ(" 12 A-T       0.70     -1.20       --       0.00      0.00       -- ",
              lines[at + n]);
    // The rows of the n pairs fill at + 1 to at + n, then come the rule and the averages. The
    // averages leave out the last row's missing step, so rise and twist stay at 3.38 and 36.
    EXPECT_EQ(std::string(10, ' ') + std::string(58, '~'), lines[at + n + 1]);
    EXPECT_EQ("    ave.      0.70     -1.20      3.38      0.00      0.00     36.00",
              lines[at + n + 2]);

    // The side file: pair 1 without a step, pair 2 with step 1.
    const auto tirn = testsupport::read_lines(dir.file("b.tirn"));
    // A count line and a heading come before the n rows, so pair k stands on tirn[k + 1].
    ASSERT_EQ(static_cast<std::size_t>(n + 2), tirn.size());
    EXPECT_EQ("  12 base-pairs", tirn[0]);
    EXPECT_EQ(
        "A-T     0.00    0.00    0.00    0.00    0.00    0.00    0.70   -1.20    0.00"
        "    0.00    0.00    0.00",
        tirn[2]);
    // The last 32 characters are the last four columns of eight, which run from the rise to the
    // twist of the step.
    EXPECT_EQ("    3.38    0.00    0.00   36.00", tirn[3].substr(tirn[3].size() - 32));
}

TEST(GlobalParameters, TwistAcrossTheHalfTurnIsShort) {
    testsupport::TempDir dir;
    // The plain difference from 170 to -170 is -340 degrees. It has to be brought to the short way
    // round, -340 + 360 = 20, the same as the second step.
    const Frames f({170.0, -170.0, -150.0}, {0.0, 3.0, 6.0});
    std::string out;
    const HelixRepeat h = f.tirn(out, dir.file("t."));
    EXPECT_NEAR(20.0, h.mean_twist, 1e-9);
    // The newline ties the match to the twist, the last column of a row.
    EXPECT_NE(std::string::npos, out.find("     20.00\n"));
}

TEST(GlobalParameters, LeftHandedEvenHelixAveragesOverNMinusTwoSteps) {
    testsupport::TempDir dir;
    // Twists -10, -50, -20 and rises 3, 4, 5: over the first two steps only.
    const Frames f({0.0, -10.0, -60.0, -80.0}, {0.0, 3.0, 7.0, 12.0});
    std::string out;
    const HelixRepeat h = f.tirn(out, dir.file("l."));
    // Four pairs leave n - 2 = 2 steps, so the twist is (-10 - 50) / 2 = -30 and the rise (3 + 4)
    // / 2 = 3.5. The pairs per turn stay positive although the twist is negative: 360 / 30 = 12,
    // and 12 times 3.5 gives 42.
    EXPECT_NEAR(-30.0, h.mean_twist, 1e-9);
    EXPECT_NEAR(3.5, h.mean_rise, 1e-9);
    EXPECT_NEAR(12.0, h.pairs_per_turn, 1e-9);
    EXPECT_NEAR(42.0, h.repeat, 1e-9);
    // The "ave." line keeps every step.
    const auto lines = lines_of(out);
    const long ave = find_line(lines, "    ave.");
    ASSERT_GE(ave, 0);
    // The label takes 8 characters and the two displacements 10 each, so the rise starts at 28.
    // Here it is (3 + 4 + 5) / 3 = 4.
    EXPECT_EQ("      4.00", lines[ave].substr(28, 10));
}

TEST(GlobalParameters, UndefinedOverallValuesPrintTheFiller) {
    testsupport::TempDir dir;
    // Each call of tirn replaces this text, so a line from the first helix cannot satisfy a check
    // on the second.
    std::string out;
    // No twist at all: no turn to count.
    Frames(arithmetic(3, 0.0), arithmetic(3, 3.4)).tirn(out, dir.file("z."));
    // A zero twist is a proper mean and is printed as a number. Only the values that would need a
    // division by it get the filler.
    EXPECT_NE(std::string::npos, out.find("Mean helical twist per residue   0.00 degrees\n"));
    EXPECT_NE(std::string::npos, out.find("There are   --  base-pairs per turn\n"));
    EXPECT_NE(std::string::npos, out.find("The repeat distance is    --  Angstrom\n"));
    // Two left-handed pairs leave no step to average; two pairs print no averages.
    Frames({0.0, -30.0}, {0.0, 3.0}).tirn(out, dir.file("z."));
    EXPECT_NE(std::string::npos, out.find("Mean helical rise per residue    --  Angstrom\n"));
    EXPECT_NE(std::string::npos, out.find("Mean helical twist per residue    --  degrees\n"));
    EXPECT_EQ(std::string::npos, out.find("ave."));
}

// ---- classify ----------------------------------------------------------

struct Phosphates {
    // One row per step, so one row fewer than there are pairs. Columns 1 to 3 are printed under
    // xI, yI, zI and columns 4 to 6 under xII, yII, zII.
    DMatrix phos;
    CMatrix bseq;
    long n;
    explicit Phosphates(const std::vector<double>& zp)
        : phos(1, static_cast<long>(zp.size()), 1, 6),
          bseq(1, static_cast<long>(zp.size()) + 1, 1, 2),
          n(static_cast<long>(zp.size()) + 1) {
        // The rows stop at n - 1, the last step, while the letters below are set for all n pairs.
        for (long k = 1; k < n; ++k) {
            phos[k][1] = 1.0, phos[k][2] = 8.9;
            phos[k][4] = -1.0, phos[k][5] = 8.9;
            // The two z values lie 0.5 below and above the given one, so neither strand alone has
            // the wanted value but their mean does: 2.0 is stored as 1.5 and 2.5.
            phos[k][3] = zp[static_cast<std::size_t>(k - 1)] - 0.5;
            phos[k][6] = zp[static_cast<std::size_t>(k - 1)] + 0.5;
        }
        for (long k = 1; k <= n; ++k) bseq[k][1] = 'G', bseq[k][2] = 'C';
    }
    std::string classify(long s, double mean_twist) const {
        // The prefix is needed because this member has the same name as the function it calls and
        // hides it.
        return capture(
            [&](std::FILE* fp) { structure::classify(phos, n, bseq, s, fp, mean_twist); });
    }
};

TEST(Classify, FormOfEveryStepAndOfTheHelix) {
    // The four values give five pairs. The first three lie above 1.5, below 0.5 and between the
    // two, and so call for the marks A, B and N in turn.
    const Phosphates p({2.0, 0.0, 1.0, -0.6});
    const std::string out = p.classify(4, 36.0);
    const auto lines = lines_of(out);
    const long head = find_line(lines, "  step      xI");
    ASSERT_GE(head, 0);
    EXPECT_EQ("  step      xI      yI      zI      xII     yII     zII     Form", lines[head]);
    EXPECT_EQ(" 1 GG/CC    1.00    8.90    1.50   -1.00    8.90    2.50  |  A", lines[head + 1]);
    EXPECT_EQ("  |  B", lines[head + 2].substr(lines[head + 2].size() - 6));
    EXPECT_EQ("  |  N", lines[head + 3].substr(lines[head + 3].size() - 6));
    // Four step rows fill head + 1 to head + 4, so the rule is at head + 5.
    EXPECT_EQ(std::string(8, ' ') + std::string(56, '~'), lines[head + 5]);
    EXPECT_EQ("    ave.", lines[head + 6].substr(0, 8));
    // Mean Zp (2 + 0 + 1 - 0.6) / 4 = 0.6: between the forms.
    EXPECT_NE(std::string::npos, out.find("This is a right-handed double helix\n"));
    EXPECT_NE(std::string::npos, out.find("  Mean Zp (  0.60) in [0.5--1.5]A, it is between A- "
                                          "and B-form\n"));
    EXPECT_NE(std::string::npos,
              out.find("Positive x-axis points from MINOR groove to MAJOR groove\n\n"));
    // The sum passed in is 4, equal to the number of steps, which stands for pairs that all face
    // the same way.
    EXPECT_EQ(std::string::npos, out.find("flipped"));
}

TEST(Classify, HandednessGroovesAndFlippedBases) {
    struct Case {
        const char* label;
        std::vector<double> zp;
        // Set against the number of steps: equal to it, the x axis points to the major groove;
        // equal to its negative, to the minor groove; anything between counts as flipped bases.
        long s;
        double twist;
        std::vector<std::string> texts;
    };
    // The B-form mean is (0.1 - 0.3 + 0.5) / 3 = 0.1 and the A-form mean (2.1 + 2.3) / 2 = 2.2.
    // The Z, W and R cases share the same heights and differ only in signs: a negative twist gives
    // Z with s = -3 and W with s = 3, while a positive twist with s = -3 gives R.
    const Case cases[] = {
        {"B-form",
         {0.1, -0.3, 0.5},
         3,
         35.0,
         {"  Since its mean Zp (  0.10) < 0.5A, it is in B-form\n"}},
        {"A-form", {2.1, 2.3}, 2, 31.0, {"  Since its mean Zp (  2.20) > 1.5A, it is in A-form\n"}},
        {"Z-form",
         {0.1, 0.2, 0.3},
         -3,
         -30.0,
         {"This is a left-handed Z-form DNA\n",
          "Positive x-axis points from MAJOR groove to MINOR groove\n\n"}},
        {"W-form", {0.1, 0.2, 0.3}, 3, -30.0, {"This is a left-handed W-form DNA\n"}},
        {"R-form",
         {0.1, 0.2, 0.3},
         -3,
         30.0,
         {"This is a right-handed double helix\n",
          "This is an R-form DNA (non-experimental evidence yet)!\n"}},
        {"flipped", {0.1, 0.2, 0.3}, 1, 30.0, {"This structure has bases flipped over.\n"}},
        {"no twist",
         {0.1, 0.2, 0.3},
         3,
         0.0,
         {"  step      xI      yI      zI      xII     yII     zII\n",
          "This is a right-handed double helix\n"}},
    };
    for (const Case& c : cases) {
        // Names the case in the message of a failing check.
        SCOPED_TRACE(c.label);
        const std::string out = Phosphates(c.zp).classify(c.s, c.twist);
        for (const std::string& t : c.texts) EXPECT_NE(std::string::npos, out.find(t)) << t;
        // The form marks come only with a positive twist.
        EXPECT_EQ(c.twist > 0.0, out.find("  |  ") != std::string::npos);
    }
    // Two pairs: no average lines, the mean Zp is that of the one step.
    const std::string two = Phosphates({2.1}).classify(1, 30.0);
    EXPECT_EQ(std::string::npos, two.find("ave."));
    // The stored heights are 1.6 and 2.6, whose mean is 2.1.
    EXPECT_NE(std::string::npos, two.find("mean Zp (  2.10) > 1.5A"));
}

TEST(WrtHelDat, WritesAllAtomsAndTheBaseAtoms) {
    testsupport::TempDir dir;
    const auto atoms = helixtest::uniform_model("ACG", {0, 0, 3.38, 0, 0, 36});
    helixtest::Analysis a;
    const std::string path = helixtest::write_atom_file(atoms, dir.path());
    // The printed text is dropped. The call is needed for the atoms and the base list it leaves in
    // a.
    capture([&](std::FILE* out) { a.input(path, out); });
    wrt_hel_dat(a.num, a.names, a.res_name, a.chain, a.res_num, a.xyz, a.base_list, a.num_base,
                dir.file("h."));
    EXPECT_EQ(a.num, pdb_atom_count(dir.file("h.all")));
    EXPECT_EQ(a.num_base, pdb_atom_count(dir.file("h.bp")));
    // Columns 0 to 3 hold a name of three characters and its end mark, so a row can be compared as
    // a C string.
    CMatrix names(1, a.num_base, 0, 3);
    CVector res(1, a.num_base), chain(1, a.num_base);
    LVector num(1, a.num_base);
    DMatrix xyz(1, a.num_base, 1, 3);
    long count = 0;
    rdpdb(count, names, res, chain, num, xyz, dir.file("h.bp"));
    for (long i = 1; i <= count; ++i) {
        // The file keeps the order of the base list, so record i is atom base_list[i] of the full
        // table, not atom i.
        const long at = a.base_list[i];
        EXPECT_STREQ(a.names[at].data(), names[i].data());
        EXPECT_EQ(a.res_num[at], num[i]);
        // Coordinates in a PDB file have three decimals, so rounding can move them by up to
        // 0.0005.
        EXPECT_NEAR(a.xyz[at][3], xyz[i][3], 5e-4);
    }
}

}  // namespace
