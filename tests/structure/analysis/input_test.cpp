/*
 * Checks how an atom file becomes the arrays and index lists of the analysis, and how the helix is
 * then turned onto the z axis. The tests follow the order of the work: get_data reads the atoms,
 * get_list and check_p_residues sort them into lists per residue, and the full input call also
 * places the axis. Small hand-written texts serve for the reading and model helices for the rest.
 * For the error cases a single atom is removed, moved or misnamed, or a count is made wrong, and
 * the exact message is expected. Atoms, residues and pairs count from 1 in the arrays, but from 0
 * in the expected tables.
 */
#include "structure/analysis/input.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "structure/analysis/axis.hpp"
#include "structure/analysis/lists.hpp"
#include "structure/numerics/vecmat.hpp"
#include "tests/structure/helix_fixture.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace structure;
using helixtest::Analysis;
using helixtest::Atom;
using structuretest::structure_error;

using helixtest::kBStep;

// get_data of a text, with its main output.
struct Data {
    LVector ry, res_num;
    CMatrix names, bseq;
    DMatrix xyz;
    CVector res_name, chain;
    long num = 0, num_bp = 0;
    std::string output;

    // The matrices and vectors start without a size and get it from get_data. The input file is
    // needed during the call alone, so its directory is local here, while its name "in.atm" is
    // what the error tests look for.
    explicit Data(const std::string& text) {
        testsupport::TempDir dir;
        const std::string path = dir.file("in.atm");
        testsupport::write_file(path, text);
        output = helixtest::capture([&](std::FILE* out) {
            get_data(ry, names, bseq, xyz, res_name, chain, res_num, num, num_bp, path, out);
        });
    }
};

// Two residues per strand, a few atoms each.
const char* const kSmall =
    "P A 1 1 2 3\n"
    "c1* a 1 0.5 0.25 -1\n"
    "N9 A 1 0 0 0\n"
    "H8 A 1 9 9 9\n"
    "O1' A 1 0 0 0\n"
    "C1' C 2 0 0 0\n"
    "N1 C 2 0 0 0\n"
    "OL G 3 0 0 0\n"
    "OR G 3 0 0 0\n"
    "N9 G 3 0 0 0\n"
    "\n"
    "C1' T 4 0 0 0\n"
    "N3 T 4 0 0 0\n";

// Twelve atom lines less the hydrogen H8 leave 11 atoms, and the blank line counts for nothing.
// Four residues make two pairs: the first half of the residues is strand A, the second half strand
// B.
TEST(GetData, NamesLettersStrandsAndPurineFlags) {
    const Data d(kSmall);
    ASSERT_EQ(11, d.num);
    ASSERT_EQ(2, d.num_bp);
    // Hydrogens are dropped, "*" becomes a prime, old names are translated.
    const char* names[] = {"P  ", "C1'", "N9 ", "O4'", "C1'", "N1 ",
                           "O1P", "O2P", "N9 ", "C1'", "N3 "};
    // One letter per atom, not per residue; the lower-case "a" of the second line comes out as A.
    const char letters[] = "AAAACCGGGTT";
    const long ry[] = {1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0};
    const char chains[] = "AAAAAABBBBB";
    for (long i = 1; i <= d.num; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(names[i - 1], d.names[i].data());
        EXPECT_EQ(letters[i - 1], d.res_name[i]);
        EXPECT_EQ(ry[i - 1], d.ry[i]);
        EXPECT_EQ(chains[i - 1], d.chain[i]);
    }
    // Atom 2 is the c1* line, and its second coordinate is y.
    EXPECT_DOUBLE_EQ(0.25, d.xyz[2][2]);
    // Pair 1 joins residue 1 and residue 4, pair 2 residues 2 and 3.
    EXPECT_EQ('A', d.bseq[1][1]);
    // With n pairs, pair k joins residue k to residue 2n - k + 1, so column 2 runs through strand
    // II from its end.
    EXPECT_EQ('T', d.bseq[1][2]);
    EXPECT_EQ('C', d.bseq[2][1]);
    EXPECT_EQ('G', d.bseq[2][2]);
}

TEST(GetData, HeadingCountsAndSequenceBlocks) {
    // 22 pairs of two-atom residues: a block of 21 pairs and one of 1.
    std::string text;
    const std::string seq = "ACGTACGTACGTACGTACGTAC";
    for (std::size_t k = 0; k < seq.size(); ++k)
        text += "C1' " + std::string(1, seq[k]) + " " + std::to_string(k + 1) + " 0 0 0\nN9 " +
                seq[k] + " " + std::to_string(k + 1) + " 0 0 0\n";
    // Strand II is written from its own start, opposite the last pair: k = 21 gives residue 44 -
    // 21 = 23, and k = 0 gives residue 44. The test k-- > 0 ends the loop without taking the
    // unsigned k below zero inside it.
    for (std::size_t k = seq.size(); k-- > 0;) {
        const char c = helixtest::complement(seq[k]);
        const std::string r = std::to_string(2 * seq.size() - k);
        text += "C1' " + std::string(1, c) + " " + r + " 0 0 0\nN1 " + c + " " + r + " 0 0 0\n";
    }
    const Data d(text);
    const auto lines = helixtest::lines_of(d.output);
    const long at = helixtest::find_line(lines, "No. of heavy atoms:");
    ASSERT_GE(at, 0);
    EXPECT_EQ("No. of heavy atoms:   88", lines[at]);
    EXPECT_EQ("No. of base-pairs:    22", lines[at + 1]);
    EXPECT_EQ("Base pair sequence: ", lines[at + 3]);
    // The four rows start with 11 characters, blanks or the strand label, so that the three-column
    // entries of a pair stand under each other.
    std::string numbers = std::string(11, ' '), strand1 = "Strand  I: ", bars(11, ' '),
                strand2 = "Strand II: ";
    for (int k = 1; k <= 21; ++k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d", k);
        numbers += buf;
        strand1 += std::string("  ") + seq[static_cast<std::size_t>(k - 1)];
        bars += "  |";
        strand2 += std::string("  ") + helixtest::complement(seq[static_cast<std::size_t>(k - 1)]);
    }
    EXPECT_EQ(numbers, lines[at + 4]);
    EXPECT_EQ(strand1, lines[at + 5]);
    EXPECT_EQ(bars, lines[at + 6]);
    EXPECT_EQ(strand2, lines[at + 7]);
    EXPECT_EQ("", lines[at + 8]);
    // The 22nd pair starts a second block with its own row of numbers. Its letter is seq[21], a C,
    // opposite a G.
    EXPECT_EQ(std::string(11, ' ') + " 22", lines[at + 9]);
    EXPECT_EQ("Strand  I:   C", lines[at + 10]);
    EXPECT_EQ("Strand II:   G", lines[at + 12]);
    // Heading before the counts.
    EXPECT_EQ(std::string(76, '*'), lines[0]);
    // Presence alone is checked, since the file's path and the time differ from run to run.
    EXPECT_GE(helixtest::find_line(lines, "Name of input data file: "), 0);
    EXPECT_GE(helixtest::find_line(lines, "Date and time of this analysis: "), 0);
}

// A message is followed by the file's path and the detail in brackets. The path holds a temporary
// directory, so the start and the end are compared and the middle is left open.
TEST(GetDataErrors, BadInputStopsWithItsMessage) {
    struct Case {
        const char* label;
        const char* text;
        const char* message;
        const char* detail;  // after the file's name
    };
    const Case cases[] = {
        {"odd residue count",
         "C1' A 1 0 0 0\nN9 A 1 0 0 0\nC1' T 2 0 0 0\nN1 T 2 0 0 0\n"
         "C1' G 3 0 0 0\nN9 G 3 0 0 0\n",
         "The two strands are not of equal length!", ": 3 residues"},
        {"only hydrogens", "H1 A 1 0 0 0\nH2 A 1 0 0 0\n", "Empty input file!", ""},
        {"name of four characters", "C1XX A 1 0 0 0\n", "Wrong atomic idenfication!",
         ", line 1: C1XX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THAT(structure_error([&] { Data{c.text}; }),
                    testing::AllOf(testing::StartsWith(std::string(c.message) + " ("),
                                   testing::EndsWith(std::string("in.atm") + c.detail + ")")));
    }
    // Lines outside the data model name the file and the line.
    EXPECT_THAT(structure_error([&] { Data{"C1' A 1 0 0 0\nN9 A 1 0 0\n"}; }),
                testing::HasSubstr("in.atm, line 2: six fields expected"));
    // The sixth field is there but is not a number, and this gets the same message as a missing
    // field.
    EXPECT_THAT(structure_error([&] { Data{"C1' A 1 0 0 0\nN9 A 1 0 0 x\n"}; }),
                testing::HasSubstr("line 2: six fields expected"));
    // A regular expression is used because the path stands in the middle of this message.
    EXPECT_THAT(structure_error([&] { Data{"C1' A 1 0 0 0\nN9 A 1 0 0 0\nC1' T 2 0 0 0\n"}; }),
                testing::ContainsRegex("Residue 2 T of .*in\\.atm holds a single atom \\(C1'\\)"));
}

// ---- get_list ----------------------------------------------------------

std::vector<Atom> without(std::vector<Atom> atoms, const std::string& name,
                          const std::vector<long>& residues) {
    // Works on the caller's vector by value, so one model can serve many cases. An atom goes when
    // both its padded name and its residue match; the same name in other residues stays.
    std::erase_if(atoms, [&](const Atom& a) {
        if (a.name != name) return false;
        for (long r : residues)
            if (a.res == r) return true;
        return false;
    });
    return atoms;
}

// Runs the reading and the listing but not the axis, so the lists can be tested by themselves. The
// lists hold atom numbers that point into the arrays of the same Analysis.
Analysis lists_of(const std::vector<Atom>& atoms) {
    testsupport::TempDir dir;
    const std::string path = helixtest::write_atom_file(atoms, dir.path());
    Analysis a;
    helixtest::capture([&](std::FILE* out) {
        get_data(a.ry, a.names, a.bseq, a.xyz, a.res_name, a.chain, a.res_num, a.num, a.num_bp,
                 path, out);
    });
    // get_list needs the names, flags and counts that get_data has just set.
    get_list(a.c1, a.rn9, a.p_list, a.o4, a.rc8, a.chi, a.backbone, a.num_backbone, a.sugar,
             a.base_list, a.num_base, a.ry, a.names, a.num_bp, a.num, a.xyz);
    // Comes after get_list because it examines p_list: the right number of P atoms can still
    // belong to the wrong residues.
    check_p_residues(a.p_list, a.res_name, a.res_num, a.num, a.num_bp);
    return a;
}

// The name and residue of atom i.
std::string atom_id(const Analysis& a, long i) {
    // Gives for example "N9 /3", with the name at its padded width of three characters.
    return std::string(a.names[i].data()) + "/" + std::to_string(a.res_num[i]);
}

TEST(GetList, PerResidueListsFollowTheResidues) {
    const Analysis a = lists_of(helixtest::uniform_model("ACGTG", kBStep));
    const long n2 = 10;
    ASSERT_EQ(n2, a.c1.size());
    ASSERT_EQ(n2, a.p_list.size());
    // Six backbone atoms for each of the 10 residues of five pairs make 60.
    ASSERT_EQ(12 * 5, a.num_backbone);
    for (long k = 1; k <= n2; ++k) {
        SCOPED_TRACE(k);
        const std::string r = "/" + std::to_string(k);
        // The flag is stored per atom, so the residue's C1' is used to look it up.
        const bool purine = a.ry[a.c1[k]] == 1;
        // The slash is at position 3, after the padded name. It is replaced by a blank, so residue
        // 2 reads "C1' 2" on both sides.
        EXPECT_EQ("C1' " + r.substr(1), atom_id(a, a.c1[k]).replace(3, 1, " "));
        EXPECT_EQ((purine ? "N9 " : "N1 ") + r, atom_id(a, a.rn9[k]));
        EXPECT_EQ((purine ? "C8 " : "C6 ") + r, atom_id(a, a.rc8[k]));
        EXPECT_EQ("O4'" + r, atom_id(a, a.o4[k]));
        const char* chi[] = {"O4'", purine ? "N9 " : "N1 ", purine ? "C4 " : "C2 "};
        // chi has four entries per residue, from 4k - 3 to 4k: residue 2 has entries 5 to 8. The
        // first, third and fourth are compared here.
        EXPECT_EQ(std::string(chi[0]) + r, atom_id(a, a.chi[4 * k - 3]));
        EXPECT_EQ(std::string(chi[1]) + r, atom_id(a, a.chi[4 * k - 1]));
        EXPECT_EQ(std::string(chi[2]) + r, atom_id(a, a.chi[4 * k]));
        const char* sugar[] = {"C4'", "O4'", "C1'", "C2'", "C3'"};
        // Five ring atoms per residue, in ring order from C4': residue 2 has entries 6 to 10.
        for (long j = 0; j < 5; ++j) EXPECT_EQ(sugar[j] + r, atom_id(a, a.sugar[5 * k - 4 + j]));
        const char* bb[] = {"P  ", "O5'", "C5'", "C4'", "C3'", "O3'"};
        // Six atoms per residue in chain order from P to O3': residue 2 has entries 7 to 12.
        for (long j = 0; j < 6; ++j) EXPECT_EQ(bb[j] + r, atom_id(a, a.backbone[6 * k - 5 + j]));
    }
    // The base atoms: no hydrogen, sugar or phosphate atom.
    for (long i = 1; i <= a.num_base; ++i)
        EXPECT_TRUE(is_base_atom(a.names[a.base_list[i]].data()));
}

// Residues 1 and 5 start the two strands of four pairs. Without their P the list has 6 phosphates,
// and the backbone has 46 entries, 23 for each strand.
TEST(GetList, WithoutTerminalPhosphatesEachStrandHasSixNMinusOneEntries) {
    const long n = 4;
    const Analysis a = lists_of(without(helixtest::uniform_model("GATC", kBStep), "P  ", {1, 5}));
    ASSERT_EQ(2 * n - 2, a.p_list.size());
    ASSERT_EQ(12 * n - 2, a.num_backbone);
    // Strand I: O5'..O3' of residue 1, then P of residue 2, ...; strand II likewise.
    for (long strand = 0; strand < 2; ++strand) {
        // first is the number of entries before the strand. For strand II it is 23, so entry 24 is
        // O5' of residue 5, entry 28 its O3', entry 29 the P of residue 6 and entry 46 the O3' of
        // residue 8.
        const long first = strand * (6 * n - 1), res0 = strand * n;
        EXPECT_EQ("O5'/" + std::to_string(res0 + 1), atom_id(a, a.backbone[first + 1]));
        EXPECT_EQ("O3'/" + std::to_string(res0 + 1), atom_id(a, a.backbone[first + 5]));
        EXPECT_EQ("P  /" + std::to_string(res0 + 2), atom_id(a, a.backbone[first + 6]));
        EXPECT_EQ("O3'/" + std::to_string(res0 + n), atom_id(a, a.backbone[first + 6 * n - 1]));
    }
}

TEST(GetListErrors, MissingAtomsStopWithTheirMessage) {
    struct Case {
        const char* label;
        const char* name;
        std::vector<long> residues;
        const char* message;
    };
    // The residue matters where purines have an atom of the same name: N1, C6 and C2 are taken
    // from residue 2, a C. One missing P leaves 7, which fits neither 8 nor 6. Two missing leave
    // 6, the count of a helix without its two terminal phosphates, so the count cannot show that
    // one is gone from the middle; that case has its own message.
    const Case cases[] = {
        {"C1'", "C1'", {2}, "C1' atom #s does not match #s of base-pairs!"},
        {"glycosidic N of a pyrimidine",
         "N1 ",
         {2},
         "RN9/YN1 atom #s does not match #s of base-pairs!"},
        {"C6 of a pyrimidine", "C6 ", {2}, "RC8/YC6 atom #s does not match #s of base-pairs!"},
        {"O5'", "O5'", {4}, "O5' atom #s does not match #s of base-pairs!"},
        {"C5'", "C5'", {4}, "C5' atom #s does not match #s of base-pairs!"},
        {"C4'", "C4'", {4}, "C4' atom #s does not match #s of base-pairs!"},
        {"C3'", "C3'", {4}, "C3' atom #s does not match #s of base-pairs!"},
        {"O3'", "O3'", {4}, "O3' atom #s does not match #s of base-pairs!"},
        {"one P", "P  ", {3}, "P atom #s does not match #s of base-pairs!"},
        {"a middle P and the strand-II terminal P",
         "P  ",
         {3, 5},
         "There are missing P atoms in the middle of the strucutre!"},
        {"a middle P and the strand-I terminal P",
         "P  ",
         {1, 3},
         "There are missing P atoms in the middle of the strucutre!"},
        {"C2 of a pyrimidine", "C2 ", {2}, "RC4'/YC2' atom #s does not match #s of base-pairs!"},
        {"O4'", "O4'", {6}, "O4' atom #s does not match #s of base-pairs!"},
        {"C2'", "C2'", {6}, "C2' atom #s does not match #s of base-pairs!"},
    };
    const std::vector<Atom> model = helixtest::uniform_model("ACGT", kBStep);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<Atom> atoms = without(model, c.name, c.residues);
        EXPECT_EQ(structure_error([&] { lists_of(atoms); }), c.message);
    }
}

// ---- set_str -----------------------------------------------------------

// The model turned and moved somewhere in space.
std::vector<Atom> displaced(std::vector<Atom> atoms) {
    // The point is multiplied by r = a b, so the turn b acts first and a second, and the shift is
    // added last. The distances within the model stay the same.
    DMatrix a(1, 3, 1, 3), b(1, 3, 1, 3), r(1, 3, 1, 3);
    rotx(a, 63.0);
    rotz(b, -121.0);
    mul_dmatrix(r, a, b, 3, 3, 3, 3);
    for (Atom& at : atoms) {
        double p[3];
        // The three sums are collected in p first because each needs the old x, y and z. r counts
        // from 1 and xyz from 0.
        for (long i = 1; i <= 3; ++i)
            p[i - 1] = r[i][1] * at.xyz[0] + r[i][2] * at.xyz[1] + r[i][3] * at.xyz[2];
        at.xyz[0] = p[0] + 12.5, at.xyz[1] = p[1] - 40.0, at.xyz[2] = p[2] + 7.25;
    }
    return atoms;
}

// The model is displaced first, so a helix that already lay along z cannot make the test pass by
// itself.
TEST(SetStr, TurnsTheHelixAxisOntoZ) {
    // A straight B-DNA: the pair origins lie on the axis, 3.38 apart.
    const long n = 8;
    testsupport::TempDir dir;
    const std::string path = helixtest::write_atom_file(
        displaced(helixtest::uniform_model("AAAAAAAA", kBStep)), dir.path());
    Analysis a;
    const std::string out = helixtest::capture([&](std::FILE* fp) { a.input(path, fp); });
    EXPECT_NE(std::string::npos, out.find("Helical axis: "));
    for (long k = 1; k <= n; ++k) {
        SCOPED_TRACE(k);
        // The C8 or C6 atoms of a pair are residue k and its partner 17 - k. Their midpoint must
        // lie on the z axis, with pair 1 at height 0 and pair 8 at 7 times 3.38, or 23.66.
        const long i = a.rc8[k], j = a.rc8[2 * n - k + 1];
        EXPECT_NEAR(0.0, (a.xyz[i][1] + a.xyz[j][1]) / 2.0, 1e-4);
        EXPECT_NEAR(0.0, (a.xyz[i][2] + a.xyz[j][2]) / 2.0, 1e-4);
        EXPECT_NEAR(3.38 * static_cast<double>(k - 1), (a.xyz[i][3] + a.xyz[j][3]) / 2.0, 1e-4);
        // Every C1' of strand I at the same distance from the axis.
        const long c = a.c1[k], c0 = a.c1[1];
        EXPECT_NEAR(std::hypot(a.xyz[c0][1], a.xyz[c0][2]), std::hypot(a.xyz[c][1], a.xyz[c][2]),
                    1e-4);
    }
    // Pair 1's y axis (strand II to strand I reference atom) becomes +y.
    const long i = a.rc8[1], j = a.rc8[2 * n];
    EXPECT_NEAR(0.0, a.xyz[i][1] - a.xyz[j][1], 1e-4);
    EXPECT_GT(a.xyz[i][2] - a.xyz[j][2], 9.0);
    EXPECT_NEAR(0.0, a.xyz[i][3] - a.xyz[j][3], 1e-4);
}

// A direction along the helix needs at least one step between pairs, and a single pair has none.
TEST(SetStrErrors, OneBasePairHasNoAxis) {
    testsupport::TempDir dir;
    const std::string path =
        helixtest::write_atom_file(helixtest::uniform_model("G", kBStep), dir.path());
    EXPECT_EQ(structure_error([&] {
                  Analysis a;
                  helixtest::capture([&](std::FILE* fp) { a.input(path, fp); });
              }),
              "Not enough vectors to define helical axis!");
}

TEST(SetStrErrors, BaseAtomsSplitByAnotherAtomAreANamingError) {
    // A sugar atom among the base atoms of residue 2 splits that base in two.
    std::vector<Atom> atoms = helixtest::uniform_model("ACGT", kBStep);
    auto c2p = std::find_if(atoms.begin(), atoms.end(),
                            [](const Atom& a) { return a.res == 2 && a.name == "C2'"; });
    // Copied before the erase, which invalidates the iterator.
    const Atom moved = *c2p;
    atoms.erase(c2p);
    auto last =
        std::find_if(atoms.rbegin(), atoms.rend(), [](const Atom& a) { return a.res == 2; });
    // last.base() points just behind the last atom of residue 2, so the C2' lands before the final
    // two atoms of that residue. No atom is lost; the order alone is wrong.
    atoms.insert(last.base() - 2, moved);
    testsupport::TempDir dir;
    const std::string path = helixtest::write_atom_file(atoms, dir.path());
    EXPECT_EQ(structure_error([&] {
                  Analysis a;
                  helixtest::capture([&](std::FILE* fp) { a.input(path, fp); });
              }),
              "Something wrong with naming in you PDB file!");
}

}  // namespace
