/*
 * Builds small PDB texts and checks the atom lines that pdb_to_atom_lines makes from two strands,
 * the errors it gives when two equal strands cannot be picked, and how is_pdb_file tells PDB files
 * from plain atom lines. The helpers stack up: atom fills in a record, two_strands joins records
 * into a model, and convert writes a text to a temporary file and returns the resulting lines.
 */
#include "structure/io/pdb_atoms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;

// One ATOM (or other) record in the fixed PDB columns.
std::string record(const char* kind, int serial, const char* name, char alt, const char* res,
                   char chain, const char* resnum, double x, double y, double z,
                   const char* element) {
    // A record takes 78 characters and a newline. resnum covers five columns, four for the number
    // and one for the insertion code, and name is given with its leading blank because the columns
    // depend on it.
    char line[100];
    std::snprintf(line, sizeof line,
                  "%-6s%5d %-4s%c%3s %c%5s   %8.3f%8.3f%8.3f  1.00 20.00          %2s\n", kind,
                  serial, name, alt, res, chain, resnum, x, y, z, element);
    return line;
}

std::string atom(const char* name, const char* res, char chain, const char* resnum, double x,
                 const char* element = " C", char alt = ' ') {
    return record("ATOM", 1, name, alt, res, chain, resnum, x, 1.5, -2.25, element);
}

// Two strands of two residues, with a protein chain, water, hydrogens,
// alternate locations and a second model around them.
std::string two_strands() {
    // x numbers the atoms from 1 to 14, and ten should remain: 3 is a hydrogen, 5 the second
    // alternate location, 6 belongs to a protein, and 14 follows ENDMDL. The water has x = 0. Atom
    // 7 returns to residue A 1 after the protein atom, so a residue may be interrupted.
    return "HEADER    DNA\n" + atom(" P  ", " DA", 'A', "   1 ", 1.0, " P") +
           atom(" OP1", " DA", 'A', "   1 ", 2.0, " O") +
           atom("H5''", " DA", 'A', "   1 ", 3.0, " H") +
           atom(" C1'", " DA", 'A', "   1 ", 4.0, " C", 'A') +
           atom(" C1'", " DA", 'A', "   1 ", 5.0, " C", 'B') +
           atom(" CA ", "ALA", 'C', "   1 ", 6.0) + atom(" N9 ", " DA", 'A', "   1 ", 7.0, " N") +
           atom(" OP2", "  C", 'A', "   2 ", 8.0, " O") + atom(" C1'", "  C", 'A', "   2 ", 9.0) +
           record("HETATM", 2, " O  ", ' ', "HOH", 'A', "   3 ", 0, 0, 0, " O") + "TER\n" +
           atom(" OP3", " DG", 'B', "  -3 ", 10.0, " O") + atom(" C1'", " DG", 'B', "  -3 ", 11.0) +
           atom(" C1*", " DT", 'B', "  -2 ", 12.0) + atom(" N3 ", " DT", 'B', "  -2 ", 13.0, " N") +
           "ENDMDL\n" + atom(" C1'", " DT", 'B', "  -1 ", 14.0) + "END\n";
}

std::vector<std::string> convert(const std::string& text, char c1 = 0, char c2 = 0,
                                 const std::string& name = "in.pdb") {
    // The directory has to outlive the call that reads the file. A zero chain character means that
    // no chain is named.
    testsupport::TempDir dir;
    const std::string path = dir.file(name);
    testsupport::write_file(path, text);
    return pdb_to_atom_lines(path, c1, c2);
}

TEST(PdbAtoms, TwoStrandsBecomeAtomLines) {
    // OP1, OP2 and OP3 come out as O1P, O2P and O3P, C1* stays as it is, and both DA and C reduce
    // to one letter.
    const std::vector<std::string> expected = {
        "P   A 1 1.000 1.500 -2.250",   "O1P A 1 2.000 1.500 -2.250",
        "C1' A 1 4.000 1.500 -2.250",   "N9  A 1 7.000 1.500 -2.250",
        "O2P C 2 8.000 1.500 -2.250",   "C1' C 2 9.000 1.500 -2.250",
        "O3P G -3 10.000 1.500 -2.250", "C1' G -3 11.000 1.500 -2.250",
        "C1* T -2 12.000 1.500 -2.250", "N3  T -2 13.000 1.500 -2.250"};
    EXPECT_EQ(expected, convert(two_strands()));
}

TEST(PdbAtoms, NamedChainsInTheirOrder) {
    // The argument order decides the strand order. Chain B gives four lines, so chain A starts at
    // lines[4].
    const std::vector<std::string> lines = convert(two_strands(), 'B', 'A');
    ASSERT_EQ(10u, lines.size());
    EXPECT_EQ("O3P G -3 10.000 1.500 -2.250", lines[0]);
    EXPECT_EQ("P   A 1 1.000 1.500 -2.250", lines[4]);
}

TEST(PdbAtoms, AlikeNeighboursAreRenumbered) {
    // Strand I ends with residue 2 A and strand II starts with residue 2 A.
    const std::string text =
        atom(" C1'", " DA", 'A', "   1 ", 1) + atom(" C1'", " DA", 'A', "   2 ", 2) +
        atom(" C1'", " DA", 'B', "   2 ", 3) + atom(" C1'", " DA", 'B', "   2A", 4);
    // The lines carry no chain or insertion code, so A 2 next to B 2, and B 2 next to B 2A, would
    // each look like one residue. The four nucleotides therefore get the numbers 1 to 4.
    const std::vector<std::string> lines = convert(text);
    ASSERT_EQ(4u, lines.size());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ("C1' A " + std::to_string(i + 1), lines[i].substr(0, 7)) << lines[i];
}

TEST(PdbAtomsErrors, WithoutTwoEqualStrandsTheFileIsNamed) {
    struct Case {
        const char* label;
        std::string text;
        char c1, c2;
        const char* message;
    };
    const std::string a = atom(" C1'", " DA", 'A', "   1 ", 1);
    const std::string b = atom(" C1'", " DT", 'B', "   1 ", 1);
    const std::string b2 = atom(" C1'", " DT", 'B', "   2 ", 1);
    const std::string c = atom(" C1'", " DT", 'C', "   1 ", 1);
    // The messages are matched as regular expressions, hence the escaped dots and parentheses, and
    // anywhere in the text, since the path in front varies. The protein atom does not make a
    // nucleic-acid chain, which gives 0 and not 1.
    const Case cases[] = {
        {"one chain", a, 0, 0,
         "in\\.pdb: 1 nucleic-acid chains found \\(A\\); a double helix needs two"},
        {"three chains", a + b + c, 0, 0, "in\\.pdb: 3 nucleic-acid chains found \\(A, B, C\\)"},
        {"no nucleotides", atom(" CA ", "ALA", 'A', "   1 ", 1), 0, 0,
         "in\\.pdb: 0 nucleic-acid chains found;"},
        {"unequal", a + b + b2, 0, 0,
         "in\\.pdb: chains A and B hold 1 and 2 nucleotides; a double helix needs two strands of "
         "equal length"},
        {"missing chain", a + b + c, 'A', 'J',
         "in\\.pdb: no nucleic-acid chain J \\(found: A, B, C; chain identifiers are "
         "case-sensitive\\)"},
        {"a chain in the other case", a + b, 'A', 'b', "in\\.pdb: no nucleic-acid chain b"},
        {"same chain twice", a + b, 'A', 'A', "in\\.pdb: the two strands must be different chains"},
        {"short record", "ATOM      1  C1'  DA A   1      1.000\n", 0, 0,
         "ATOM record shorter than 54 characters \\(line 1 of .*in\\.pdb\\)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_THAT(structure_error([&] { convert(k.text, k.c1, k.c2); }),
                    testing::ContainsRegex(k.message));
    }
}

TEST(PdbAtoms, RecognisedByExtensionOrRecords) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        bool pdb;
    };
    // The extension counts in upper or lower case, so x.pdb and the empty x.ENT pass whatever they
    // hold. Without it an ATOM or HETATM record is needed, and a plain atom line is not enough.
    const Case cases[] = {
        {"x.pdb", "C1' A 1 0 0 0\n", true},
        {"x.ENT", "", true},
        {"x.atm", "C1' A 1 0 0 0\n", false},
        {"model", "REMARK\nATOM      1  P    DA A\n", true},
        {"het", "HETATM    1  O   HOH\n", true},
        {"plain", "P A 1 0 0 0\n", false},
    };
    for (const Case& c : cases) {
        testsupport::write_file(dir.file(c.name), c.text);
        EXPECT_EQ(c.pdb, is_pdb_file(dir.file(c.name))) << c.name;
    }
}

}  // namespace
