/*
 * Checks sugar puckers and the printed backbone and sugar tables against input whose answer is
 * known: rings built from a chosen phase and amplitude, and uniform helix models. For the tables,
 * a model is written to an atom file and read by Analysis, and the printed text is captured and
 * split into lines. Rows are then located by their distance from the strand heading: column
 * titles, one row per base pair, then a rule. Values are read back from fixed columns, after a
 * label of six characters, so a change of layout breaks these tests even when the numbers stay
 * right.
 */
#include "structure/analysis/backbone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure/numerics/vecmat.hpp"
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

TEST(SugarPucker, RecoversPhaseAndAmplitudeOfThePseudorotationRing) {
    // v_j = tm cos(P + 144 (j - 2)) is the ring of phase P and amplitude tm.
    for (double phase = 0.5; phase < 360.0; phase += 17.25) {
        for (double tm : {25.0, 38.5, 45.0}) {
            double v[5];
            // The middle torsion has no offset: phase 17.75 and amplitude 38.5 give v[2] = 38.5
            // cos(17.75), about 36.67.
            for (int j = 0; j < 5; ++j) v[j] = tm * std::cos(deg2rad(phase + 144.0 * (j - 2)));
            // Neither start value can pass for a result, so an output left unset fails the test.
            double p = -1.0, amp = -1.0;
            sugar_pucker(v, p, amp);
            EXPECT_NEAR(phase, p, 1e-9) << phase;
            EXPECT_NEAR(tm, amp, 1e-9) << phase;
        }
    }
}

TEST(SugarPucker, ClassesInStepsOf36Degrees) {
    struct Case {
        double phase;
        const char* name;
    };
    const Case cases[] = {{0.0, "C3'-endo"},    {18.0, "C3'-endo"},    {35.99, "C3'-endo"},
                          {36.0, "C4'-exo "},   {90.0, "O4'-endo"},    {126.0, "C1'-exo "},
                          {162.0, "C2'-endo"},  {198.0, "C3'-exo "},   {234.0, "C4'-endo"},
                          {270.0, "O4'-exo "},  {306.0, "C1'-endo"},   {342.0, "C2'-exo "},
                          {359.99, "C2'-exo "}, {359.996, "C3'-endo"}, {360.0, "C3'-endo"}};
    for (const Case& c : cases) EXPECT_STREQ(c.name, pucker_name(c.phase)) << c.phase;
}

// get_data, get_list and set_str of a model.
struct Listed {
    // Declared before the analysis so that the directory exists first and is removed last.
    testsupport::TempDir dir;
    Analysis a;
    explicit Listed(const std::vector<Atom>& atoms) {
        const std::string path = helixtest::write_atom_file(atoms, dir.path());
        // The listing that input prints is captured and dropped; the tests need just the filled
        // model.
        capture([&](std::FILE* out) { a.input(path, out); });
    }
};

// The number of undefined fields ("--") in a line.
long fillers(const std::string& line) {
    // The search resumes two characters on, so a filler of two or three dashes counts once, and
    // the single minus of a negative number is not counted.
    long n = 0;
    for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at + 2))
        ++n;
    return n;
}

TEST(MainChain, UndefinedTorsionsAtTheStrandEnds) {
    struct Case {
        const char* label;
        bool terminal_p;
        long first_row_fillers;
    };
    // At a 5' end alpha is undefined, as it needs the O3' of the residue before. Without the
    // terminal phosphate beta is lost as well, which makes two.
    const Case cases[] = {{"with 5' P", true, 1}, {"without 5' P", false, 2}};
    const long n = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Atom> atoms = helixtest::uniform_model("AGCTA", kBStep);
        if (!c.terminal_p)
            std::erase_if(
                atoms, [](const Atom& a) { return a.name == "P  " && (a.res == 1 || a.res == 6); });
        const Listed m(atoms);
        const std::string out = capture([&](std::FILE* fp) {
            main_chain(m.a.backbone, m.a.num_backbone, m.a.chi, m.a.num_bp, m.a.xyz, m.a.bseq, fp);
        });
        const auto lines = lines_of(out);
        for (const char* strand : {"Strand I", "Strand II"}) {
            const long head = find_line(lines, strand);
            ASSERT_GE(head, 0);
            EXPECT_EQ(" base    alpha    beta   gamma   delta epsilon    zeta   ep-ze    chi",
                      lines[head + 1]);
            // Row 1 is the 5' end of strand I but the 3' end of strand II.
            const bool strand_one = std::string(strand) == "Strand I";
            const long five_prime = strand_one ? head + 2 : head + 1 + n;
            const long three_prime = strand_one ? head + 1 + n : head + 2;
            EXPECT_EQ(c.first_row_fillers, fillers(lines[five_prime])) << lines[five_prime];
            // Epsilon and zeta need atoms of the next residue, and their difference falls with
            // them: three fields.
            EXPECT_EQ(3, fillers(lines[three_prime])) << lines[three_prime];
            for (long r = head + 3; r < head + 1 + n; ++r) EXPECT_EQ(0, fillers(lines[r]));
            EXPECT_EQ(std::string(7, ' ') + std::string(63, '~'), lines[head + 2 + n]);
        }
        EXPECT_EQ(" 1  A ", lines[find_line(lines, "Strand I") + 2].substr(0, 6));
        EXPECT_EQ(" 1  T ", lines[find_line(lines, "Strand II") + 2].substr(0, 6));
    }
}

TEST(MainChain, TorsionsOfAUniformHelixRepeat) {
    const Listed m(helixtest::uniform_model("AAAAAA", kBStep));
    const auto lines = lines_of(capture([&](std::FILE* fp) {
        main_chain(m.a.backbone, m.a.num_backbone, m.a.chi, m.a.num_bp, m.a.xyz, m.a.bseq, fp);
    }));
    const long head = find_line(lines, "Strand I");
    // Inner residues of a homopolymer helix share every torsion.
    for (long r = head + 4; r < head + 7; ++r)
        EXPECT_EQ(lines[head + 3].substr(6), lines[r].substr(6));
}

TEST(MainChain, EpsilonMinusZetaLiesInTheTorsionRange) {
    const long n = 6;
    const Listed m(helixtest::uniform_model("GATCGA", kBStep));
    const auto lines = lines_of(capture([&](std::FILE* fp) {
        main_chain(m.a.backbone, m.a.num_backbone, m.a.chi, m.a.num_bp, m.a.xyz, m.a.bseq, fp);
    }));
    const long head = find_line(lines, "Strand I");
    // Records that at least one row needed the correction by 360; otherwise the test could pass
    // without touching the case it is for.
    bool wrapped = false;
    // Stops before the last row, the 3' end, whose fillers std::stod could not convert.
    for (long r = head + 2; r < head + 1 + n; ++r) {
        const std::string& row = lines[r];
        // Epsilon is the fifth column, after four fields of eight characters: 6 + 32 = 38. Zeta
        // and the difference follow at 46 and 54.
        const double eps = std::stod(row.substr(6 + 4 * 8, 8));
        const double zeta = std::stod(row.substr(6 + 5 * 8, 8));
        const double epze = std::stod(row.substr(6 + 6 * 8, 8));
        double d = eps - zeta;
        // Brings the difference back between -180 and 180: -170 and 100 give -270, which becomes
        // 90.
        if (d > 180.0) d -= 360.0, wrapped = true;
        if (d < -180.0) d += 360.0, wrapped = true;
        // The inputs are printed values, so the tolerance leaves room for one unit in the second
        // decimal.
        EXPECT_NEAR(d, epze, 0.011) << row;
    }
    EXPECT_TRUE(wrapped);
}

TEST(SugarAna, TablesOfBothStrandsWithTheirClasses) {
    const long n = 4;
    const Listed m(helixtest::uniform_model("ACGT", kBStep));
    const std::string out =
        capture([&](std::FILE* fp) { sugar_ana(m.a.sugar, m.a.num_bp, m.a.xyz, m.a.bseq, fp); });
    const auto lines = lines_of(out);
    for (const char* strand : {"Strand I:", "Strand II:"}) {
        const long head = find_line(lines, strand);
        ASSERT_GE(head, 0);
        EXPECT_EQ(" base      v0      v1      v2      v3      v4      P       tm   Puckering",
                  lines[head + 1]);
        for (long r = head + 2; r < head + 2 + n; ++r) {
            // The class printed is that of the printed phase.
            const std::string& row = lines[r];
            // Label, seven numbers of eight characters, and eleven characters that end in the
            // class name. The fixed length is what makes the cuts below valid.
            ASSERT_EQ(6u + 7 * 8 + 11, row.size()) << row;
            const double phase = std::stod(row.substr(6 + 5 * 8, 8));
            // Needs the padding of the names to eight characters. Since the phase is read back as
            // printed, a value rounded up to 360.00 must carry the class of 0.
            EXPECT_EQ(std::string(pucker_name(phase)), row.substr(row.size() - 8)) << row;
        }
        EXPECT_EQ(std::string(7, ' ') + std::string(66, '~'), lines[head + 2 + n]);
        // The averages and standard deviations stand below the rule, outside the n rows checked
        // above.
        EXPECT_EQ("  ave.", lines[head + 3 + n].substr(0, 6));
        EXPECT_EQ("  s.d.", lines[head + 4 + n].substr(0, 6));
    }
    // Strand II in base-pair order: row 1 is the partner of pair 1 (T).
    EXPECT_EQ(" 1  T ", lines[find_line(lines, "Strand II:") + 2].substr(0, 6));
    // The bond angles have a table of their own, with fields of ten characters instead of eight.
    const long angles = find_line(lines, "Sugar bond angles for strand II:");
    ASSERT_GE(angles, 0);
    EXPECT_EQ(" base    C4-O4-C1  O4-C1-C2  C1-C2-C3  C2-C3-C4  C3-C4-O4", lines[angles + 1]);
    EXPECT_EQ(std::string(7, ' ') + std::string(49, '~'), lines[angles + 2 + n]);
    // Ring angles of a five-membered ring lie near 105 degrees.
    const double angle = std::stod(lines[angles + 2].substr(6, 10));
    EXPECT_GT(angle, 95.0);
    EXPECT_LT(angle, 115.0);
}

}  // namespace
