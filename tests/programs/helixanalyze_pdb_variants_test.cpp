// PDB files as they come, given to helixanalyze: alternate locations,
// modified and unknown nucleotides in ATOM records, RNA, chain identifiers
// that differ only in case, a 5'-terminal phosphate on one strand only, and
// chain breaks. Every variant is made from the ideal duplex of the other
// helixanalyze tests and measured against the analysis of a plain file of
// the same molecule; every case ends within seconds, and a run that stops
// leaves no file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::TempDir;
using Lines = std::vector<std::string>;

// Eight pairs of B-DNA: chain A residues 1-8 (GATCCAGT), chain B residues
// 9-16 (pairs 8 to 1); every residue with its P atom.
const Lines& duplex() {
    static const Lines lines =
        helixtest::pdb_lines(helixtest::uniform_model("GATCCAGT", helixtest::kBStep));
    return lines;
}

bool is_atom(const std::string& line) {
    return line.rfind("ATOM", 0) == 0;
}
long residue(const std::string& line) {
    return std::stol(line.substr(22, 4));
}
std::string atom_name(const std::string& line) {
    std::string n = line.substr(12, 4);
    n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
    return n;
}

// The lines without the atoms named in `names` of the residues in
// `residues` (of every residue when it is empty).
Lines without(Lines lines, const std::set<long>& residues, const std::set<std::string>& names) {
    std::erase_if(lines, [&](const std::string& l) {
        return is_atom(l) && (residues.empty() || residues.count(residue(l)) != 0) &&
               names.count(atom_name(l)) != 0;
    });
    return lines;
}

// The lines with `edit` applied to every atom of the residues in `residues`.
Lines edited(Lines lines, const std::set<long>& residues,
             const std::function<void(std::string&)>& edit) {
    for (std::string& l : lines)
        if (is_atom(l) && residues.count(residue(l)) != 0) edit(l);
    return lines;
}

// The line moved by dx angstrom along x.
std::string shifted(std::string line, double dx) {
    char x[16];
    std::snprintf(x, sizeof x, "%8.3f", std::stod(line.substr(30, 8)) + dx);
    return line.replace(30, 8, x);
}

// Every atom of the residues written twice, at the locations `first` (where
// it is) and `second` (1 angstrom away); an alternate of another residue
// name is given `second_name`.
Lines alternates(const Lines& lines, const std::set<long>& residues, char first, char second,
                 const char* second_name = nullptr) {
    Lines out;
    for (const std::string& l : lines) {
        if (!is_atom(l) || residues.count(residue(l)) == 0) {
            out.push_back(l);
            continue;
        }
        std::string a = l, b = shifted(l, 1.0);
        a[16] = first, b[16] = second;
        if (second_name != nullptr) b.replace(17, 3, second_name);
        out.push_back(a);
        out.push_back(b);
    }
    return out;
}

// RNA of DNA without the methyl groups of T: residue names A, C, G, U and a
// 2'-OH on every sugar.
Lines as_rna(const Lines& lines) {
    Lines out;
    for (std::string l : lines) {
        if (!is_atom(l)) {
            out.push_back(l);
            continue;
        }
        l.replace(17, 3, l[19] == 'T' ? "  U" : std::string("  ") + l[19]);
        out.push_back(l);
        if (atom_name(l) == "C2'") {
            std::string o = shifted(l, 1.4);
            out.push_back(o.replace(12, 4, " O2'"));
        }
    }
    return out;
}

// The duplex twice: chains A and B moved away, chains a and b where it is.
Lines chains_in_two_cases() {
    Lines out;
    for (const std::string& l : duplex())
        if (is_atom(l)) out.push_back(shifted(l, 60.0));
    for (std::string l : duplex())
        if (is_atom(l)) {
            l[21] = l[21] == 'A' ? 'a' : 'b';
            out.push_back(l);
        }
    out.push_back("END");
    return out;
}

// The lines without the residues in `residues`.
Lines without_residues(Lines lines, const std::set<long>& residues) {
    std::erase_if(lines,
                  [&](const std::string& l) { return is_atom(l) && residues.count(residue(l)); });
    return lines;
}

// The lines with the residues from `first` to `last` numbered `by` higher.
Lines renumbered(const Lines& lines, long first, long last, long by) {
    Lines out = lines;
    for (std::string& l : out)
        if (is_atom(l) && residue(l) >= first && residue(l) <= last) {
            char n[24];
            std::snprintf(n, sizeof n, "%4ld", residue(l) + by);
            l.replace(22, 4, n);
        }
    return out;
}

std::string text_of(const Lines& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// The part of a text from the first line starting with `from` on.
std::string from_line(const std::string& text, const std::string& from) {
    const auto at = text.find("\n" + from);
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// The first line of `text` that starts with `prefix` after the first line
// starting with `section`.
std::string row(const std::string& text, const std::string& section, const std::string& prefix) {
    const Lines lines = helixtest::lines_of(text);
    const long from = helixtest::find_line(lines, section);
    const long at = from < 0 ? -1 : helixtest::find_line(lines, prefix, from);
    return at < 0 ? std::string() : lines[static_cast<std::size_t>(at)];
}

// The "--" that stands for a value left out, in fields of ten and eight.
const std::string kGone10 = "       -- ", kGone8 = "     -- ";

// One analysis: its run and, when it succeeded, its main output and parameter file.
struct Analysis {
    ProgramRun run;
    std::string out, volk;
    std::set<std::string> files;
};

Analysis analyse(const Lines& lines, const std::vector<std::string>& options = {}) {
    TempDir dir;
    testsupport::write_file(dir.file("in.pdb"), text_of(lines));
    ProgramOptions o;
    o.args = options;
    o.args.insert(o.args.end(), {"in.pdb", "x"});
    o.cwd = dir.path();
    Analysis a;
    a.run = testsupport::run_program("helixanalyze", o);
    a.files = files_in(dir.path());
    if (a.run.exit_status == 0) {
        a.out = read_file(dir.file("x.out"));
        a.volk = read_file(dir.file("x.volk"));
    }
    return a;
}

// The rows of pairs first..last of a parameter file.
std::string volk_rows(const std::string& volk, long first, long last) {
    const Lines lines = helixtest::lines_of(volk);
    std::string rows;
    for (long k = first; k <= last; ++k) rows += lines[static_cast<std::size_t>(k + 1)] + "\n";
    return rows;
}

struct Variant {
    const char* label;
    std::function<Lines()> lines;
    std::vector<std::string> options;
    int warnings;                  // lines on standard error
    std::vector<std::string> err;  // parts of them
    // Checks of a run that succeeded, against the plain duplex's analysis.
    std::function<void(const Analysis& variant, const Analysis& plain)> same;
};

// The plain duplex's parameter file, the whole of it.
void same_parameters(const Analysis& v, const Analysis& plain) {
    EXPECT_EQ(plain.volk, v.volk);
}

TEST(HelixAnalyzePdbVariants, ReadAsTheMoleculeTheyHold) {
    const Analysis plain = analyse(duplex());
    ASSERT_EQ(0, plain.run.exit_status) << plain.run.err;
    const Lines no_methyl = without(duplex(), {}, {"C7"});
    const Analysis dna = analyse(no_methyl);
    const Lines no_5p = without(duplex(), {1, 9}, {"P", "OP1", "OP2", "O1P", "O2P"});
    const Analysis unphosphorylated = analyse(no_5p);
    ASSERT_EQ(0, dna.run.exit_status) << dna.run.err;
    ASSERT_EQ(0, unphosphorylated.run.exit_status) << unphosphorylated.run.err;

    // Analysed as the duplex without its 5'-terminal phosphates.
    auto as_unphosphorylated = [&](const Analysis& v, const Analysis&) {
        EXPECT_EQ(plain.volk, v.volk);
        EXPECT_EQ(from_line(unphosphorylated.out, "Local VOLK"), from_line(v.out, "Local VOLK"));
    };
    const Variant cases[] = {
        {"alternate locations A/B, B/C and B/A: the first met for each atom",
         [] {
             return alternates(alternates(alternates(duplex(), {2}, 'A', 'B'), {3, 11}, 'B', 'C'),
                               {4}, 'B', 'A');
         },
         {},
         0,
         {},
         same_parameters},
        {"an alternate of another residue name is not mixed in",
         [] { return alternates(duplex(), {5}, 'A', 'B', " DT"); },
         {},
         0,
         {},
         same_parameters},
        {"modified nucleotides in ATOM records at the ends of the strands",
         [] {
             return edited(edited(duplex(), {8}, [](std::string& l) { l.replace(17, 3, "BRU"); }),
                           {9}, [](std::string& l) { l.replace(17, 3, "1MA"); });
         },
         {},
         2,
         {"Warning: in.pdb: the modified nucleotide BRU 8 of chain A (ATOM, line ",
          "Warning: in.pdb: the modified nucleotide 1MA 9 of chain B (ATOM, line "},
         [](const Analysis& v, const Analysis& p) {
             EXPECT_EQ(volk_rows(p.volk, 1, 7), volk_rows(v.volk, 1, 7));
             EXPECT_THAT(v.out, HasSubstr("No. of base-pairs:     7\n"));
         }},
        {"an unknown residue in ATOM records at a strand end",
         [] {
             return edited(duplex(), {1, 16}, [](std::string& l) { l.replace(17, 3, "  N"); });
         },
         {},
         2,
         {"Warning: in.pdb: the modified nucleotide N 1 of chain A (ATOM, line ",
          "Warning: in.pdb: the modified nucleotide N 16 of chain B (ATOM, line "},
         [](const Analysis& v, const Analysis& p) {
             EXPECT_EQ(volk_rows(p.volk, 3, 8), volk_rows(v.volk, 2, 7));
         }},
        {"RNA: A, C, G and U with 2'-OH groups",
         [&] { return as_rna(no_methyl); },
         {},
         0,
         {},
         [&](const Analysis& v, const Analysis&) {
             std::string volk = v.volk;
             std::replace(volk.begin(), volk.end(), 'U', 'T');
             EXPECT_EQ(dna.volk, volk);
             EXPECT_THAT(v.out, HasSubstr("Strand  I:   G  A  U  C  C  A  G  U\n"));
         }},
        {"chains a and b beside chains A and B",
         chains_in_two_cases,
         {"--chains", "a,b"},
         0,
         {},
         same_parameters},
        {"a 5'-terminal phosphate on strand I only",
         [] {
             return without(duplex(), {9}, {"P", "O1P", "O2P"});
         },
         {},
         0,
         {},
         as_unphosphorylated},
        {"a 5'-terminal phosphate on strand II only",
         [] {
             return without(duplex(), {1}, {"P", "O1P", "O2P"});
         },
         {},
         0,
         {},
         as_unphosphorylated},
        {"a missing base pair: step 4 is left out",
         [] {
             return without_residues(duplex(), {5, 12});
         },
         {},
         1,
         {"Warning: in.pdb: base pairs 4 C-G and 5 A-T are not neighbours: strand I (chain A) "
          "breaks between residues 4 and 6 (O3'-P 5.49 A) and strand II (chain B) between "
          "residues 11 and 13 (O3'-P 5.50 A); step 4 is left out of the step tables"},
         [](const Analysis& v, const Analysis& p) {
             // Gone from the step tables, their means and the helix axis.
             EXPECT_EQ(" 4 CA/TG" + kGone10 + kGone10 + kGone10 + kGone10 + kGone10 + kGone10,
                       row(v.out, "Step parameters", " 4 CA/TG"));
             EXPECT_EQ(row(p.out, "Step parameters", "    ave."),
                       row(v.out, "Step parameters", "    ave."));
             double axis[3] = {0, 0, 0};
             std::sscanf(row(v.out, "Helical axis:", "").c_str(), "Helical axis: %lf %lf %lf",
                         &axis[0], &axis[1], &axis[2]);
             EXPECT_LT(std::hypot(axis[0], axis[1]), 0.02);  // within 1.2 degrees of the plain's
             const std::string global = row(v.out, "Global helical", "  4 C-G");
             EXPECT_EQ(kGone10, global.substr(28, 10));
             EXPECT_EQ(kGone10, global.substr(58, 10));
             const std::string mean = row(v.out, "Global helical", "    ave.");
             EXPECT_EQ("      3.38", mean.substr(28, 10));
             EXPECT_EQ("     36.00", mean.substr(58, 10));
             for (const char* overall : {"Mean helical rise per residue   3.38 Angstrom\n",
                                         "Mean helical twist per residue  36.00 degrees\n",
                                         "There are 10.00 base-pairs per turn\n"})
                 EXPECT_THAT(v.out, HasSubstr(overall));
             EXPECT_THAT(row(v.out, "The xyz coordinates", " 4 CA/TG"),
                         ::testing::EndsWith("  |  --"));
             EXPECT_EQ(kGone8, row(v.out, "P atoms on strand I:", " 4   C").substr(40, 8));
             EXPECT_EQ(kGone8, row(v.out, "C1' atoms on strand II:", " 4   G").substr(40, 8));
             // The backbone across the break: epsilon, zeta and ep-ze before
             // it, alpha after it, on both strands.
             EXPECT_EQ(kGone8 + kGone8 + kGone8, row(v.out, "Strand I", " 4  C ").substr(38, 24));
             EXPECT_EQ(kGone8, row(v.out, "Strand I", " 5  A ").substr(6, 8));
             EXPECT_EQ(kGone8 + kGone8 + kGone8, row(v.out, "Strand II", " 5  T ").substr(38, 24));
             EXPECT_EQ(kGone8, row(v.out, "Strand II", " 4  G ").substr(6, 8));
             // The parameter file keeps the step as measured: two steps in one.
             const std::string volk = helixtest::lines_of(v.volk)[6];
             EXPECT_THAT(volk, ::testing::StartsWith("A-T "));
             EXPECT_THAT(volk, HasSubstr("    6.76"));
             EXPECT_THAT(volk, ::testing::EndsWith("   72.00"));
         }},
        {"a break of one strand: the step is kept",
         [] {
             Lines l = renumbered(duplex(), 6, 8, 100);
             for (std::string& a : l)
                 if (is_atom(a) && residue(a) == 106 && atom_name(a) == "P") a = shifted(a, 4.0);
             return l;
         },
         {},
         1,
         {"Warning: in.pdb: strand I (chain A) breaks between residues 5 and 106 (O3'-P ",
          "A); strand II (chain B) links base pairs 5 C-G and 6 A-T, so step 5 is kept and only "
          "the backbone values across the break are left out"},
         [](const Analysis& v, const Analysis& p) {
             EXPECT_EQ(p.volk, v.volk);
             EXPECT_EQ(row(p.out, "Step parameters", " 5 CA/TG"),
                       row(v.out, "Step parameters", " 5 CA/TG"));
             EXPECT_EQ(kGone8 + kGone8 + kGone8, row(v.out, "Strand I", " 5  C ").substr(38, 24));
             EXPECT_EQ(kGone8, row(v.out, "Strand I", " 6  A ").substr(6, 8));
             EXPECT_EQ(row(p.out, "Strand II", " 5  G "), row(v.out, "Strand II", " 5  G "));
         }},
        {"a jump in the numbering of a linked strand is no break",
         [] { return renumbered(duplex(), 6, 8, 100); },
         {},
         0,
         {},
         [](const Analysis& v, const Analysis& p) {
             EXPECT_EQ(p.volk, v.volk);
             EXPECT_EQ(from_line(p.out, "Main chain"), from_line(v.out, "Main chain"));
         }},
    };
    for (const Variant& c : cases) {
        SCOPED_TRACE(c.label);
        const Analysis v = analyse(c.lines(), c.options);
        ASSERT_EQ(0, v.run.exit_status) << v.run.err;
        EXPECT_EQ(c.warnings, std::count(v.run.err.begin(), v.run.err.end(), '\n')) << v.run.err;
        for (const std::string& part : c.err) EXPECT_THAT(v.run.err, HasSubstr(part));
        c.same(v, plain);
    }
}

TEST(HelixAnalyzePdbVariants, StopInOrderNamingWhatIsWrong) {
    struct Stop {
        const char* label;
        std::function<Lines()> lines;
        std::vector<std::string> options;
        const char* message;
    };
    const Stop cases[] = {
        {"four chains and none named",
         chains_in_two_cases,
         {},
         "in.pdb: 4 nucleic-acid chains found (A, B, a, b)"},
        {"a chain named in the wrong case",
         chains_in_two_cases,
         {"--chains", "A,c"},
         "in.pdb: no nucleic-acid chain c (found: A, B, a, b; chain identifiers are "
         "case-sensitive)"},
        {"no two base pairs neighbours",
         [] {
             return without_residues(duplex(), {2, 4, 6, 7, 8, 9, 10, 11, 13, 15});
         },
         {},
         "in.pdb: no two base pairs are neighbours: both strands break at every step (strand I "
         "(chain A) breaks between residues 1 and 3 (O3'-P "},
    };
    for (const Stop& c : cases) {
        SCOPED_TRACE(c.label);
        const Analysis v = analyse(c.lines(), c.options);
        EXPECT_EQ(1, v.run.exit_status);
        EXPECT_EQ(1, std::count(v.run.err.begin(), v.run.err.end(), '\n')) << v.run.err;
        EXPECT_THAT(v.run.err, HasSubstr(c.message));
        EXPECT_EQ(std::set<std::string>{"in.pdb"}, v.files);
    }
}

}  // namespace
