/*
 * Checks the printed tables of groove widths, polar coordinates and lambda angles on uniform
 * helices, where the expected text follows from the one step that is repeated. Listed writes a
 * model to an atom file and runs input on it, which leaves the atom lists and coordinates in its
 * Analysis. The tests pass these to the printing functions and compare the captured text by line
 * and column, counting from a heading they look up first.
 */
#include "structure/analysis/grooves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/structure/helix_fixture.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace structure;
using helixtest::Analysis;
using helixtest::Atom;
using helixtest::capture;
using helixtest::find_line;
using helixtest::lines_of;

using helixtest::kBStep;

struct Listed {
    testsupport::TempDir dir;
    Analysis a;
    explicit Listed(const std::vector<Atom>& atoms) {
        const std::string path = helixtest::write_atom_file(atoms, dir.path());
        // Only the filled Analysis matters here, so the text that input prints is dropped.
        capture([&](std::FILE* out) { a.input(path, out); });
    }
    std::string grooves() const {
        return capture([&](std::FILE* fp) {
            // The count of P atoms goes in beside the pair count because it varies: the list is
            // two entries shorter without the 5'-terminal P atoms.
            groove_width(a.p_list, a.p_count(), a.o4, a.xyz, a.num_bp, a.bseq, fp);
        });
    }
};

std::vector<Atom> without_terminal_p(std::vector<Atom> atoms, long n) {
    // Strand II starts at residue n + 1, so the two 5' ends are residues 1 and n + 1. The list is
    // taken by value and the caller's model stays whole.
    std::erase_if(atoms,
                  [&](const Atom& a) { return a.name == "P  " && (a.res == 1 || a.res == n + 1); });
    return atoms;
}

// The lines of the phosphorus matrix block by block: the column numbers
// line of each block and its rows.
TEST(GrooveWidth, ThirteenStepsMakeBlocksOfTwelveAndOneColumns) {
    // Must equal the length of seq, since it also picks the first residue of strand II.
    const long n = 14;
    const std::string seq = "ACGTTGCAACGTTG";
    const Listed all(helixtest::uniform_model(seq, kBStep));
    const Listed cut(without_terminal_p(helixtest::uniform_model(seq, kBStep), n));
    const std::string with_p = all.grooves(), without_p = cut.grooves();
    const auto lines = lines_of(with_p);

    const long note = find_line(lines, "(Note: 5' terminal P atoms NOT included!)");
    ASSERT_GE(note, 0);
    EXPECT_EQ(std::string::npos, without_p.find("NOT included"));
    // Block 1: columns 1..12, its letters and 13 rows; then block 2: column 13.
    std::string numbers(6, ' ');
    // Each column is six wide: five blanks before one digit, four before two.
    for (int j = 1; j <= 12; ++j) numbers += std::string(j < 10 ? 5 : 4, ' ') + std::to_string(j);
    EXPECT_EQ(numbers, lines[note + 2]);
    // The columns belong to strand II. Opposite A, C, G, T it has T, G, C, A, which makes the
    // steps T-G, G-C and C-A.
    EXPECT_EQ(std::string(8, ' ') + "  T-G   G-C   C-A ", lines[note + 3].substr(0, 26));
    EXPECT_EQ(" 1 A-C  ", lines[note + 4].substr(0, 8));
    // A row is a label of 8 characters and 12 values of 6, 80 in all.
    EXPECT_EQ(8u + 12 * 6, lines[note + 4].size());
    EXPECT_EQ("13 T-G  ", lines[note + 16].substr(0, 8));
    EXPECT_EQ("", lines[note + 17]);
    EXPECT_EQ(std::string(80, '-'), lines[note + 18]);
    EXPECT_EQ(std::string(6, ' ') + "    13", lines[note + 19]);
    // The second block has one column, so its rows are 14 long. They run from note + 21 to note +
    // 33, then a blank line and the rule follow.
    EXPECT_EQ(8u + 6, lines[note + 21].size());
    EXPECT_EQ(std::string(80, '-'), lines[note + 35]);

    // The O4' matrix covers the 14 pairs: blocks of 12 and 2 columns.
    const long o4 = find_line(lines, "O4'-O4' distance reduced by 2.8A for oxygen vdW radii");
    ASSERT_GE(o4, 0);
    EXPECT_EQ(std::string(6, ' ') + "     T     G", lines[o4 + 3].substr(0, 18));
    EXPECT_EQ(" 1  A   ", lines[o4 + 4].substr(0, 8));
    // The first O4' block has 14 rows, o4 + 4 to o4 + 17. A blank line and a rule come next, so
    // the second block starts at o4 + 20.
    EXPECT_EQ(std::string(6, ' ') + "    13    14", lines[o4 + 20]);

    // Leaving out the 5'-terminal P atoms changes nothing in the matrix.
    const auto cut_lines = lines_of(without_p);
    const long cut_at = find_line(cut_lines, std::string(6, ' ') + "     1");
    ASSERT_GE(cut_at, 0);
    // The 14 lines compared are the column numbers, the letters and the first twelve rows.
    for (long r = 0; r < 14; ++r) EXPECT_EQ(lines[note + 2 + r], cut_lines[cut_at + r]) << r;
}

TEST(GrooveWidth, DistancesOfAUniformHelixDependOnTheOffsetOnly) {
    const Listed m(helixtest::uniform_model("AAAAAAAA", kBStep));
    const auto lines = lines_of(m.grooves());
    const long top = find_line(lines, " 1 A-A  ");
    ASSERT_GE(top, 0);
    // Row and column count from 1. The label takes 8 characters and each value 6, so column 3
    // starts at 20.
    auto value = [&](long i, long j) { return lines[top + i - 1].substr(8 + 6 * (j - 1), 6); };
    // Eight pairs make seven steps, so i + 2 may not pass 7. The entries (1, 3), (2, 4) and on to
    // (5, 7) must be equal as text.
    for (long i = 1; i + 2 <= 7; ++i) EXPECT_EQ(value(1, 3), value(i, i + 2)) << i;
}

TEST(PolarCoord, StepsAcrossTheHalfTurnAndTheLastRow) {
    const long n = 8;
    const Listed m(helixtest::uniform_model("AAAAAAAA", kBStep));
    const std::string out =
        capture([&](std::FILE* fp) { polar_coord(m.a.c1, n, "C1'", m.a.xyz, m.a.bseq, fp); });
    const auto lines = lines_of(out);
    // Both strands are printed by the one call, each with its own heading.
    for (const char* strand : {"C1' atoms on strand I:", "C1' atoms on strand II:"}) {
        const long head = find_line(lines, strand);
        ASSERT_GE(head, 0);
        EXPECT_EQ("  base        r     phi       z    d_phi     dz      dxy    dxyz   pitch",
                  lines[head + 1]);
        // Every step turns 36 degrees, also where phi passes 180, and rises 3.38.
        for (long k = 1; k < n; ++k) {
            const std::string& row = lines[head + 1 + k];
            // The label and the columns r, phi and z come first, so d_phi starts at 8 + 3 * 8 = 32
            // and dz at 40.
            EXPECT_EQ("   36.00", row.substr(8 + 3 * 8, 8)) << row;
            EXPECT_EQ("    3.38", row.substr(8 + 4 * 8, 8)) << row;
        }
        // The last atom has no next one, so its five step columns hold the filler but keep their
        // width of 40 characters.
        EXPECT_EQ(5 * 8u, lines[head + 1 + n].size() - 8 - 3 * 8);
        EXPECT_EQ(std::string(5, ' ') + "-- ", lines[head + 1 + n].substr(8 + 3 * 8, 8));
        EXPECT_EQ(std::string(8, ' ') + std::string(64, '~'), lines[head + 2 + n]);
        // The text starts at 16, after the label and the mean of r. A mean of phi or z has no use
        // in a helix and is shown as the filler.
        EXPECT_EQ("    --      --     36.00    3.38", lines[head + 3 + n].substr(16, 32));
        EXPECT_EQ("    s.d.", lines[head + 4 + n].substr(0, 8));
    }
}

TEST(PolarCoord, TwoPairsLeaveTheStepDeviationsUndefined) {
    const Listed m(helixtest::uniform_model("AC", kBStep));
    const auto lines = lines_of(
        capture([&](std::FILE* fp) { polar_coord(m.a.c1, 2, "C1'", m.a.xyz, m.a.bseq, fp); }));
    const long sd = find_line(lines, "    s.d.");
    ASSERT_GE(sd, 0);
    // The radius has two values and so a deviation, but the single step leaves none for the step
    // columns.
    EXPECT_EQ("    s.d.    0.", lines[sd].substr(0, 14));
    EXPECT_EQ("    --      --       --      --      --      --      -- ", lines[sd].substr(16));
}

TEST(GetLambda, EveryPairOfAUniformHelixAlike) {
    const long n = 5;
    const Listed m(helixtest::uniform_model("AAAAA", kBStep));
    const auto lines = lines_of(capture(
        [&](std::FILE* fp) { get_lambda(m.a.c1, m.a.rn9, m.a.rc8, n, m.a.xyz, m.a.bseq, fp); }));
    const long head = find_line(lines, "   bp    Lambda(I) Lambda(II) C1'-C1'   RC8-YC6");
    ASSERT_GE(head, 0);
    // The first six characters hold the pair number, which differs from row to row, and are left
    // out.
    for (long k = 2; k <= n; ++k) EXPECT_EQ(lines[head + 1].substr(6), lines[head + k].substr(6));
    EXPECT_EQ(" 1 A-T", lines[head + 1].substr(0, 6));
    EXPECT_EQ(std::string(8, ' ') + std::string(38, '~'), lines[head + n + 1]);
    EXPECT_EQ("  s.d.      0.00      0.00      0.00      0.00", lines[head + n + 3]);
    // The reference atoms of the standard pair lie 2 x 4.942 apart.
    EXPECT_EQ("      9.88", lines[head + 1].substr(36, 10));
}

}  // namespace
