/*
 * Checks the PDB and ALCHEMY readers and writers, and some small text helpers, by passing files
 * through a temporary directory. The two table structs own 1-based arrays of fixed size and hand
 * them to the library calls, so a test fills or reads a table, writes a file and compares tables
 * or text. Capacity is set at construction, and some error tests rely on that by reading more
 * records than a table takes. Failures are compared by the message that structure_error yields
 * from the failing call.
 */
#include "structure/io/files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;
namespace fs = std::filesystem;

// Atom tables of the PDB side, sized for n atoms.
struct PdbTables {
    // Rows run from 1 to n. Name columns run from 0 to 3, room for three characters and the
    // terminating zero, so names are padded to three, as in "P  ".
    explicit PdbTables(long n)
        : names(1, n, 0, 3), res_name(1, n), chain(1, n), res_num(1, n), xyz(1, n, 1, 3) {}
    long num = 0;
    CMatrix names;
    CVector res_name, chain;
    LVector res_num;
    DMatrix xyz;

    void read(const std::string& path) { rdpdb(num, names, res_name, chain, res_num, xyz, path); }
    void write(const std::string& path) const {
        wrtpdb(num, names, res_name, chain, res_num, xyz, path);
    }
    // The caller keeps i within 1 to n and the name within three characters, because strcpy does
    // no bounds check. num is left alone and has to be set separately before write.
    void set(long i, const char* name, char res, char ch, long rnum, double x, double y, double z) {
        std::strcpy(names[i].data(), name);
        res_name[i] = res;
        chain[i] = ch;
        res_num[i] = rnum;
        xyz[i][1] = x, xyz[i][2] = y, xyz[i][3] = z;
    }
};

// A small two-chain model with residue numbers that need the whole field and more.
PdbTables sample_model() {
    // The residue numbers probe the four-column field: 1234 fills it, -73 carries a sign, and
    // 10000 and 123456 have more digits than columns. Atoms 1 and 2 share residue 1, so six atoms
    // make five residues.
    PdbTables t(6);
    t.num = 6;
    t.set(1, "P  ", 'A', 'A', 1, 1.5, -2.25, 3.125);
    t.set(2, "C1'", 'A', 'A', 1, -10.001, 20.5, -999.5);
    t.set(3, "N9 ", 'G', 'A', 1234, 9999.123, 0.0, -0.001);
    t.set(4, "O1P", 'C', 'B', -73, 0.5, 0.25, 0.125);
    t.set(5, "C5'", 'T', 'B', 10000, 1.0, 2.0, 3.0);
    t.set(6, "N1 ", 'T', 'B', 123456, 4.0, 5.0, 6.0);
    return t;
}

TEST(Pdb, WrittenModelReadsBackUnchanged) {
    testsupport::TempDir dir;
    const PdbTables model = sample_model();
    model.write(dir.file("m.pdb"));

    PdbTables back(10);
    back.read(dir.file("m.pdb"));
    ASSERT_EQ(model.num, back.num);
    for (long i = 1; i <= model.num; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(model.names[i].data(), back.names[i].data());
        EXPECT_EQ(model.res_name[i], back.res_name[i]);
        EXPECT_EQ(model.chain[i], back.chain[i]);
        EXPECT_EQ(model.res_num[i], back.res_num[i]);  // 1234 and beyond kept whole
        // Coordinates are written with three decimals, so half a unit of the last one, 0.0005, is
        // the largest rounding error.
        for (long k = 1; k <= 3; ++k) EXPECT_NEAR(model.xyz[i][k], back.xyz[i][k], 5e-4);
    }

    // Writing what was read gives the same file.
    back.write(dir.file("again.pdb"));
    EXPECT_EQ(testsupport::read_file(dir.file("m.pdb")),
              testsupport::read_file(dir.file("again.pdb")));

    // Every record keeps its columns.
    const auto lines = testsupport::read_lines(dir.file("m.pdb"));
    // Two header lines, six atoms and END make nine. Atom i is therefore at lines[i + 1], for
    // example atom 3 at lines[4].
    ASSERT_EQ(9u, lines.size());
    EXPECT_EQ("HEADER  Nucleic acid structure by chromatin-mc " MC_PROJECT_VERSION,
              lines[0]);
    EXPECT_EQ("AUTHOR  The chromatin-mc developers", lines[1]);
    EXPECT_EQ("ATOM      3  N9   DG A1234    9999.123   0.000  -0.001", lines[4]);
    // Residue 10000 has five digits, so the field holds the four-character code A000 right after
    // chain B.
    EXPECT_EQ("ATOM      5  C5'  DT BA000       1.000   2.000   3.000", lines[6]);
    for (std::size_t i = 2; i < 8; ++i) EXPECT_EQ(54u, lines[i].size()) << lines[i];
    EXPECT_EQ("END", lines[8]);
}

TEST(Pdb, ReaderSkipsOtherRecordsAndStopsAtEnd) {
    testsupport::TempDir dir;
    const std::string atom = "ATOM      1  N9   DA A   7       1.000   2.000   3.000";
    struct Case {
        std::string text;
        long num;
    };
    // ENDMDL and END both stop the reading, so an atom after them is not counted. HETATM is passed
    // over, lower-case records are accepted, and a carriage return may end a line. An empty file
    // gives zero atoms rather than an error.
    const Case cases[] = {
        {"END\n" + atom + "\n", 0},
        {"REMARK x\nHETATM    1  O    HOH W   1       1.000   2.000   3.000\n" + atom + "\n", 1},
        {atom + "\nENDMDL\n" + atom + "\n", 1},
        {atom + "\nEND\n" + atom + "\n", 1},
        {"atom      1  c1'  da a   7       1.000   2.000   3.000\n" + atom + "\r\n", 2},
        {"", 0},
    };
    for (const Case& c : cases) {
        testsupport::write_file(dir.file("c.pdb"), c.text);
        PdbTables t(4);
        t.read(dir.file("c.pdb"));
        EXPECT_EQ(c.num, t.num) << c.text;
        EXPECT_EQ(c.num, pdb_atom_count(dir.file("c.pdb"))) << c.text;
        if (c.num == 2) {
            EXPECT_STREQ("C1'", t.names[1].data());  // upper-cased
            EXPECT_EQ('A', t.res_name[1]);
            EXPECT_EQ('A', t.chain[1]);
            EXPECT_EQ(7, t.res_num[1]);
        }
    }
}

TEST(PdbErrors, FilesBeyondTheTablesOrWithBrokenRecordsStop) {
    testsupport::TempDir dir;
    const std::string atom = "ATOM      1  N9   DA A   7       1.000   2.000   3.000\n";
    testsupport::write_file(dir.file("three.pdb"), atom + atom + atom);
    // Room for two atoms against three in the file. The same table serves the later reads, which
    // fail for reasons other than its size.
    PdbTables t(2);
    EXPECT_EQ(structure_error([&] { t.read(dir.file("three.pdb")); }),
              "File " + dir.file("three.pdb") + " holds more than 2 atoms");

    testsupport::write_file(dir.file("bad.pdb"),
                            "ATOM      1  N9   DA A   7       1.000   x.000   3.000\n");
    EXPECT_EQ(structure_error([&] { t.read(dir.file("bad.pdb")); }),
              "Unreadable coordinate (line 1 of " + dir.file("bad.pdb") + ")");

    // The limit also holds for record types the reader would skip: 7 + 600 = 607 characters is
    // over 511.
    testsupport::write_file(dir.file("long.pdb"), "REMARK " + std::string(600, 'x') + "\n");
    EXPECT_EQ(structure_error([&] { t.read(dir.file("long.pdb")); }),
              "Line longer than 511 characters in " + dir.file("long.pdb"));
}

TEST(PdbErrors, FieldsThatWouldLoseTheirColumnsAreRefusedBeforeWriting) {
    testsupport::TempDir dir;
    PdbTables t = sample_model();
    // With its sign -1000 takes five characters and the field has four; -999 would still fit.
    t.res_num[2] = -1000;
    EXPECT_EQ(
        structure_error([&] { t.write(dir.file("r.pdb")); }),
        "Residue number -1000 does not fit the PDB residue field (" + dir.file("r.pdb") + ")");
    t = sample_model();
    // Printed as 12345.000 the value needs nine characters, and a coordinate field has eight.
    t.xyz[4][2] = 12345.0;
    EXPECT_THAT(structure_error([&] { t.write(dir.file("c.pdb")); }),
                testing::HasSubstr("does not fit the PDB coordinate field"));
    EXPECT_FALSE(fs::exists(dir.file("c.pdb")));
}

// Tries the PATH directories in order and returns the first entry the process may execute, or an
// empty string. An unset PATH is treated as empty, and empty entries are skipped rather than read
// as the current directory.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');) {
        const fs::path p = fs::path(d) / name;
        if (!d.empty() && access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

// The number after "<label>:" in gemmi's report, or -1.
long gemmi_count(const std::string& out, const std::string& label) {
    const std::size_t pos = out.find(label + ":");
    if (pos == std::string::npos) return -1;
    return std::strtol(out.c_str() + pos + label.size() + 1, nullptr, 10);
}

TEST(Pdb, IndependentReaderSeesTheSameAtomsResiduesAndChains) {
    const std::string gemmi = find_on_path("gemmi");
    if (gemmi.empty()) GTEST_SKIP() << "gemmi is not installed (Debian package gemmi)";
    testsupport::TempDir dir;
    const PdbTables model = sample_model();
    model.write(dir.file("m.pdb"));

    testsupport::ProgramOptions options;
    options.args = {"contents", dir.file("m.pdb")};
    const auto run = testsupport::run_program(gemmi, options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ(6, gemmi_count(run.out, "Heavy (not H) atom count")) << run.out;
    // Residues are told apart by chain and number: A 1, A 1234, B -73, B 10000 and B 123456. The
    // last two are both T and stay separate only because their coded numbers differ.
    EXPECT_EQ(5, gemmi_count(run.out, "Residue count excl. solvent and buffer")) << run.out;
    std::size_t chains = 0;
    for (std::size_t pos = 0; (pos = run.out.find("sequence for chain", pos)) != std::string::npos;
         ++pos)
        ++chains;
    EXPECT_EQ(2u, chains) << run.out;
}

TEST(TextUtilities, StrIdxComparesWholeNames) {
    CMatrix names(1, 4, 0, 3);
    const char* in[] = {"N9 ", "C8 ", "N9", "N9 "};
    for (long i = 1; i <= 4; ++i) std::strcpy(names[i].data(), in[i - 1]);
    LVector idx(1, 4);
    // A marker value: a search without a match must report zero and leave the index list
    // untouched.
    idx[1] = -5;
    long num = -1;
    str_idx(num, idx, names, "C6 ", 4);
    EXPECT_EQ(0, num);
    EXPECT_EQ(-5, idx[1]);
    str_idx(num, idx, names, "N9 ", 4);
    EXPECT_EQ(2, num);
    EXPECT_EQ(1, idx[1]);
    EXPECT_EQ(4, idx[2]);
    // Without the trailing blank the name equals row 3 alone, so padding counts in the comparison.
    // The hit list starts again at idx[1], which held 1 before.
    str_idx(num, idx, names, "N9", 4);
    EXPECT_EQ(1, num);
    EXPECT_EQ(3, idx[1]);

    EXPECT_EQ("*****", nrptx('*', 5));
    EXPECT_EQ("", nrptx(' ', 0));
    testsupport::TempDir dir;
    {
        File fp = open_file(dir.file("sep"), "w");
        prt_sep(fp.get(), '~', 3);
        prt_sep(fp.get(), '*', 600);
        close_file(fp, dir.file("sep"));
    }
    const auto lines = testsupport::read_lines(dir.file("sep"));
    EXPECT_EQ("~~~", lines.at(0));
    EXPECT_EQ(511u, lines.at(1).size());
}

TEST(FilesErrors, OpenFailureNamesTheFileAndStops) {
    testsupport::TempDir dir;
    // The directory none does not exist, so opening fails with the system's own reason, which goes
    // to stdout while the error message stays general.
    const std::string missing = dir.file("none/x.dat");
    testing::internal::CaptureStdout();
    EXPECT_EQ(structure_error([&] { open_file(missing, "r"); }), "Failed to open file ...");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Open file <" + missing + "> error: No such file or directory\n");
}

// ---- ALCHEMY -----------------------------------------------------------

struct AlcTables {
    AlcTables(long atoms, long bond_rows)
        : names(1, atoms, 0, 2), bonds(1, bond_rows, 1, 2), xyz(1, atoms, 1, 3) {}
    long na = 0, nb = 0;
    CMatrix names;
    LMatrix bonds;
    DMatrix xyz;
    void read(const std::string& path) { rdalc(na, nb, names, bonds, xyz, path); }
};

// An ALCHEMY file with the given atom names (at x = serial) and bonds.
std::string alc_text(const std::vector<std::string>& names,
                     const std::vector<std::pair<long, long>>& bonds) {
    char line[128];
    std::snprintf(line, sizeof line, "%5zu ATOMS, %5zu BONDS\n", names.size(), bonds.size());
    std::string text = line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // %2s is a minimum width: C is padded to two columns, while a three-letter name is printed
        // whole, which the long-name test needs.
        std::snprintf(line, sizeof line, "%5zu %2s   %9.4f%9.4f%9.4f\n", i + 1, names[i].c_str(),
                      double(i + 1), 0.5, -0.25);
        text += line;
    }
    for (std::size_t i = 0; i < bonds.size(); ++i) {
        std::snprintf(line, sizeof line, "%5zu%6ld%6ld\n", i + 1, bonds[i].first, bonds[i].second);
        text += line;
    }
    return text;
}

TEST(Alchemy, WriterAndReaderAgree) {
    testsupport::TempDir dir;
    const std::string text = alc_text({"C", "BR", "O3", "O2"}, {{1, 2}, {2, 3}, {3, 4}});
    testsupport::write_file(dir.file("in.alc"), text);
    AlcTables t(4, 3);
    t.read(dir.file("in.alc"));
    EXPECT_EQ(4, t.na);
    EXPECT_EQ(3, t.nb);
    EXPECT_STREQ("BR", t.names[2].data());
    EXPECT_EQ(3.0, t.xyz[3][1]);
    EXPECT_EQ(-0.25, t.xyz[3][3]);
    EXPECT_EQ(4, t.bonds[3][2]);
    wrtalc(t.na, t.nb, t.names, t.bonds, t.xyz, dir.file("out.alc"));
    EXPECT_EQ(text, testsupport::read_file(dir.file("out.alc")));
}

TEST(AlchemyErrors, ShortFilesAndLongNamesStop) {
    testsupport::TempDir dir;
    AlcTables t(4, 4);
    std::string text = alc_text({"C", "C"}, {{1, 2}});
    // Cuts at the start of the bond line, whose serial and first atom print as this pattern. The
    // header still announces one bond.
    testsupport::write_file(dir.file("short.alc"), text.substr(0, text.rfind("    1     1")));
    EXPECT_EQ(structure_error([&] { t.read(dir.file("short.alc")); }),
              "File " + dir.file("short.alc") + " ends before bond 1");
    testsupport::write_file(dir.file("name.alc"), alc_text({"C", "CAX"}, {}));
    EXPECT_EQ(structure_error([&] { t.read(dir.file("name.alc")); }),
              "Atom name longer than 2 characters in " + dir.file("name.alc") + ": CAX");
    // One above the limit, with no atom lines: the header count must be refused before the absent
    // atoms are noticed.
    testsupport::write_file(dir.file("huge.alc"), "5000001 ATOMS,     0 BONDS\n");
    EXPECT_EQ(structure_error([&] { alc_connect(dir.file("huge.alc"), dir.file("out.alc")); }),
              "Block model " + dir.file("huge.alc") + " has more than 5000000 atoms or bonds");
    testsupport::write_file(dir.file("many.alc"), alc_text({"C", "C", "C", "C", "C"}, {}));
    EXPECT_EQ(structure_error([&] { t.read(dir.file("many.alc")); }),
              "File " + dir.file("many.alc") + " holds more atoms or bonds than the tables take");
}

TEST(Alchemy, ConnectionLinksConsecutiveMarkers) {
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::vector<std::pair<long, long>> added;
    };
    // Atoms with the same marker name are joined in file order. In the second case O3 stands at 1,
    // 4 and 7, which gives 1-4 and 4-7, and O2 at 2, 5 and 8 gives 2-5 and 5-8. A single marker
    // has no partner and adds nothing.
    const Case cases[] = {
        {"one O3, no O2", {"C", "O3", "C"}, {}},
        {"three O3 and three O2",
         {"O3", "O2", "C", "O3", "O2", "C", "O3", "O2"},
         {{1, 4}, {4, 7}, {2, 5}, {5, 8}}},
        {"no O3: N1 and N2 instead", {"N1", "N2", "O2", "N1", "N2"}, {{1, 4}, {2, 5}}},
        {"BR renamed after the bonds", {"O3", "BR", "O2", "O3", "BR", "O2"}, {{1, 4}, {3, 6}}},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::write_file(dir.file("in.alc"), alc_text(c.names, {{1, 2}}));
        alc_connect(dir.file("in.alc"), dir.file("out.alc"));
        const long n = static_cast<long>(c.names.size());
        AlcTables t(n, 10);
        t.read(dir.file("out.alc"));
        ASSERT_EQ(1 + static_cast<long>(c.added.size()), t.nb);
        EXPECT_EQ(1, t.bonds[1][1]);
        for (std::size_t b = 0; b < c.added.size(); ++b) {
            // b counts from 0 and the table from 1, and row 1 holds the original bond, so added
            // bond 0 is in row 2.
            EXPECT_EQ(c.added[b].first, t.bonds[static_cast<long>(b) + 2][1]);
            EXPECT_EQ(c.added[b].second, t.bonds[static_cast<long>(b) + 2][2]);
        }
        for (long i = 1; i <= n; ++i) {
            // BR becomes O2 in the output. In the last case atoms 2 and 5 were still BR when the
            // bonds were made, so just 3 and 6 are linked as O2.
            const std::string expected = c.names[static_cast<std::size_t>(i - 1)] == "BR"
                                             ? "O2"
                                             : c.names[static_cast<std::size_t>(i - 1)];
            EXPECT_EQ(expected, t.names[i].data());
        }
    }
}

}  // namespace
