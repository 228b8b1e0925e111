// Bad structures given to helixanalyze: each ends in order, with one line on
// standard error that names the file and the residue or line, exit status 1
// and no file written; a structure with a mismatch is analysed and the pair
// is named in a warning.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/structure/helix_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using helixtest::Atom;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::TempDir;

// Eight pairs of B-DNA: chain A residues 1-8, chain B residues 9-16 (pairs 8 to 1).
std::vector<Atom> model() {
    // Pair i joins residue i with residue 17 - i, so residue 12, a G, lies opposite C 5 and is
    // reported as base pair 5. The messages expected below rest on this sequence and numbering.
    return helixtest::uniform_model("GATCCAGT", helixtest::kBStep);
}

std::vector<Atom> without(std::vector<Atom> atoms, long res, const std::string& name) {
    // Names are compared with their padding to three characters, so N9 has to be given as "N9 "
    // and P as "P  "; a name that matches nothing leaves the model unchanged.
    std::erase_if(atoms, [&](const Atom& a) { return a.res == res && a.name == name; });
    return atoms;
}

std::vector<Atom> without_residues(std::vector<Atom> atoms, const std::set<long>& residues) {
    std::erase_if(atoms, [&](const Atom& a) { return residues.count(a.res) != 0; });
    return atoms;
}

// Strand II listed 3' to 5': its residues in the reverse order.
std::vector<Atom> strand_two_reversed(const std::vector<Atom>& atoms) {
    std::vector<Atom> out, two;
    for (const Atom& a : atoms) (a.chain == 'A' ? out : two).push_back(a);
    // The sort goes by residue number and is stable, so the residues turn round while the atoms
    // inside a residue keep their order.
    std::stable_sort(two.begin(), two.end(), [](const Atom& a, const Atom& b) { return a.res > b.res; });
    out.insert(out.end(), two.begin(), two.end());
    return out;
}

// Residue res with its C2' moved in among its base atoms, after N9.
std::vector<Atom> base_atoms_apart(std::vector<Atom> atoms, long res) {
    auto is = [&](const Atom& a, const char* name) { return a.res == res && a.name == name; };
    const auto c2 = std::find_if(atoms.begin(), atoms.end(), [&](const Atom& a) { return is(a, "C2'"); });
    // The atom is copied first because erasing invalidates c2, and N9 is looked up afterwards for
    // the same reason. The residue has to be a purine with both atoms, such as A 2. C8, listed
    // after N9 before, then follows C2', as the message expects.
    const Atom moved = *c2;
    atoms.erase(c2);
    const auto n9 = std::find_if(atoms.begin(), atoms.end(), [&](const Atom& a) { return is(a, "N9 "); });
    atoms.insert(n9 + 1, moved);
    return atoms;
}

std::vector<Atom> renamed(std::vector<Atom> atoms, long res, char letter) {
    // Changes the base letter alone; the atoms and their coordinates stay those of the former
    // base.
    for (Atom& a : atoms)
        if (a.res == res) a.letter = letter;
    return atoms;
}

// The written PDB text with a change to its lines.
std::string pdb_text(const std::vector<Atom>& atoms, const TempDir&,
                     const std::function<void(std::string&, long)>& edit = {}) {
    std::string text;
    long atom = 0;
    for (std::string line : helixtest::pdb_lines(atoms)) {
        if (line.rfind("ATOM", 0) == 0 && edit) edit(line, ++atom);
        text += line + "\n";
    }
    return text;
}

// Replaces the x coordinate of the given atom.
std::function<void(std::string&, long)> x_of_atom(long which, const std::string& field) {
    // The x field of a PDB atom line starts at offset 30 and is eight characters wide. The
    // replacement has to be eight characters too, blanks included, or y and z would shift. Capture
    // is by copy because the lambda outlives this call.
    return [=](std::string& line, long atom) {
        if (atom == which) line.replace(30, 8, field);
    };
}

std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    // Takes the names at the top level, the input file included, so a stray output shows up as an
    // extra entry.
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    return names;
}

// The text is built when its case runs. The message is split into several parts where a count or
// line number between them is left open.
struct BadStructure {
    const char* label;
    std::function<std::string(const TempDir&)> text;  // the file's content
    const char* file;                                 // its name
    std::vector<std::string> message;                 // parts of the one line on stderr
};

TEST(HelixAnalyzeBadStructures, EachEndsInOrderNamingFileAndResidue) {
    const BadStructure cases[] = {
        {"a purine without N9",
         [](const TempDir& d) { return pdb_text(without(model(), 2, "N9 "), d); },
         "n9.pdb",
         {"n9.pdb: residue A 2 of strand I (base pair 2) has no atom N9"}},
        {"a ring atom missing",
         [](const TempDir& d) { return pdb_text(without(model(), 12, "C5 "), d); },
         "c5.pdb",
         {"c5.pdb: residue G 12 of strand II (base pair 5) has no atom C5"}},
        {"a P atom missing inside a strand",
         [](const TempDir& d) { return pdb_text(without(model(), 4, "P  "), d); },
         "p.pdb",
         {"p.pdb: residue C 4 of strand I (base pair 4) has no atom P"}},
        {"a residue with its base atoms apart",
         [](const TempDir& d) { return pdb_text(base_atoms_apart(model(), 2), d); },
         "apart.pdb",
         {"apart.pdb: residue A 2 of strand I (base pair 2): its base atoms are not listed "
          "together (C8 follows C2')"}},
        {"a residue with two C1' atoms",
         [](const TempDir& d) {
             std::vector<Atom> atoms = model();
             const auto c1 = std::find_if(atoms.begin(), atoms.end(),
                                          [](const Atom& a) { return a.res == 3 && a.name == "C1'"; });
             // Puts a copy of the C1' atom right before the original; vector::insert accepts a
             // reference to an element of its own vector.
             atoms.insert(c1, *c1);
             return pdb_text(atoms, d);
         },
         "twice.pdb",
         {"twice.pdb: residue T 3 of strand I (base pair 3) has 2 atoms named C1'"}},
        {"a single base pair",
         [](const TempDir& d) {
             return pdb_text(helixtest::uniform_model("G", helixtest::kBStep), d);
         },
         "one.pdb",
         {"one.pdb: 1 base pair; a double helix needs at least two"}},
        {"strand II listed 3' to 5'",
         [](const TempDir& d) { return pdb_text(strand_two_reversed(model()), d); },
         "reversed.pdb",
         {"reversed.pdb: ", " of 8 base pairs do not pair", "--chains", "strand order"}},
        {"overhanging strands that shift the register",
         [](const TempDir& d) {
             // Residues 1 and 9 are the first of each strand. Both keep seven residues, so the
             // lengths agree, but A 2 now meets residue 16, the C that belonged to G 1: hence
             // "base pair 1 A-C".
             return pdb_text(without_residues(model(), {1, 9}), d);
         },
         "shifted.pdb",
         {"shifted.pdb: 7 of 7 base pairs do not pair (the first: base pair 1 A-C", "--chains"}},
        {"a modified nucleotide inside a strand (HETATM)",
         [](const TempDir& d) {
             return pdb_text(model(), d, [](std::string& line, long) {
                 // The chain letter is at offset 21 and the right-aligned residue number fills the
                 // next four characters. Both replacements are as long as what they replace, so
                 // the coordinates stay in their columns.
                 if (line.substr(21, 5) == "A   3") {
                     line.replace(0, 6, "HETATM");
                     line.replace(17, 3, "5CM");
                 }
             });
         },
         "het.pdb",
         {"het.pdb: the modified nucleotide 5CM 3 of chain A (HETATM, line ",
          ") lies inside the strand"}},
        {"a modified nucleotide inside a strand (ATOM)",
         [](const TempDir& d) {
             return pdb_text(model(), d, [](std::string& line, long) {
                 // The record name stays ATOM, so the residue has to be recognised as modified by
                 // its name, 6OG.
                 if (line.substr(21, 5) == "B  12") line.replace(17, 3, "6OG");
             });
         },
         "atom.pdb",
         {"atom.pdb: the modified nucleotide 6OG 12 of chain B (ATOM, line ",
          ") lies inside the strand"}},
        {"nan as a coordinate",
         [](const TempDir& d) { return pdb_text(model(), d, x_of_atom(5, "     nan")); },
         "nan.pdb",
         {"Unreadable coordinate 'NAN'", "(line 7 of nan.pdb)"}},
        {"inf as a coordinate",
         [](const TempDir& d) { return pdb_text(model(), d, x_of_atom(9, "    -inf")); },
         "inf.pdb",
         {"Unreadable coordinate '-INF'", "(line 11 of inf.pdb)"}},
        {"a hexadecimal coordinate",
         [](const TempDir& d) { return pdb_text(model(), d, x_of_atom(3, "  0x1p3 ")); },
         "hex.pdb",
         {"Unreadable coordinate '0X1P3'", "(line 5 of hex.pdb)"}},
        {"an atom file with trailing characters on a coordinate",
         [](const TempDir&) {
             std::string t = helixtest::six_field_text(model());
             t.insert(t.find('\n'), "x");
             return t;
         },
         "trailing.atm",
         {"trailing.atm, line 1: six fields expected"}},
        {"an atom file with a base the analysis does not know",
         [](const TempDir&) { return helixtest::six_field_text(renamed(model(), 3, 'X')); },
         "letter.atm",
         {"letter.atm: residue X 3 of strand I (base pair 3) is not a base the analysis knows"}},
    };
    for (const BadStructure& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        testsupport::write_file(dir.path() / c.file, c.text(dir));
        ProgramOptions options;
        // The file is given by its bare name, relative to the working directory, so the messages
        // can be expected without a path.
        options.args = {c.file, "out"};
        options.cwd = dir.path();
        const ProgramRun run = testsupport::run_program("helixanalyze", options);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
        for (const std::string& part : c.message) EXPECT_THAT(run.err, HasSubstr(part));
        // The input has to be the one entry left in the directory, which shows that the failed run
        // wrote no output there.
        EXPECT_EQ(std::set<std::string>{c.file}, files_in(dir));
    }
}

TEST(HelixAnalyzeBadStructures, AMismatchIsAnalysedAndNamed) {
    // Pair 5 C-G with its G called A: a purine still, but no Watson-Crick partner.
    TempDir dir;
    testsupport::write_file(dir.path() / "mismatch.pdb", pdb_text(renamed(model(), 12, 'A'), dir));
    ProgramOptions options;
    options.args = {"mismatch.pdb", "out"};
    options.cwd = dir.path();
    const ProgramRun run = testsupport::run_program("helixanalyze", options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    // Compared as a whole, unlike the fragments above: this warning has to be everything on
    // standard error, while the exit status still reports success.
    EXPECT_EQ("Warning: mismatch.pdb: base pair 5 C-A (residues 5 and 12) is not a Watson-Crick "
              "pair\n",
              run.err);
    EXPECT_TRUE(fs::exists(dir.file("out.volk")));
}

}  // namespace
