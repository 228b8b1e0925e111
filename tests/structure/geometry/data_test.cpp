// The structure data root shipped in data/structure: standard bases, the
// flat base-pair parameters, the block and the viewer scripts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "structure/io/files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

using namespace structure;
namespace fs = std::filesystem;

fs::path root() {
    return testsupport::data_dir() / "structure";
}

// Names are padded to three characters as rdpdb returns them. The order matters, because the test
// compares these eleven entries by position with the first eleven atoms of each file.
const std::vector<std::string> kSugarPhosphate = {"P  ", "O1P", "O2P", "O5'", "C5'", "C4'",
                                                  "O4'", "C3'", "O3'", "C2'", "C1'"};

TEST(StructureDataFiles, StandardBasesAreWholeNucleotides) {
    struct Case {
        char base;
        std::set<std::string> base_atoms;
    };
    // The sets hold the atoms that follow the backbone, in no particular order. With the eleven
    // backbone atoms, A has 21 atoms, G 22, C 19 and T 20.
    const Case cases[] = {
        {'A', {"N9 ", "C8 ", "N7 ", "C5 ", "C6 ", "N6 ", "N1 ", "C2 ", "N3 ", "C4 "}},
        {'G', {"N9 ", "C8 ", "N7 ", "C5 ", "C6 ", "O6 ", "N1 ", "C2 ", "N2 ", "N3 ", "C4 "}},
        {'C', {"N1 ", "C2 ", "O2 ", "N3 ", "C4 ", "N4 ", "C5 ", "C6 "}},
        {'T', {"N1 ", "C2 ", "O2 ", "N3 ", "C4 ", "O4 ", "C5 ", "C7 ", "C6 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string path =
            (root() / "BaseGeo" / (std::string("NDB96_") + c.base + ".pdb")).string();
        // Columns 0 to 3 hold a three-character name and its terminating null. The 100 rows leave
        // ample room for the largest base.
        CMatrix names(1, 100, 0, 3);
        CVector res(1, 100), chain(1, 100);
        LVector num(1, 100);
        DMatrix xyz(1, 100, 1, 3);
        long n = 0;
        rdpdb(n, names, res, chain, num, xyz, path);
        // Stops the case on a wrong count, since the loop below splits backbone from base by
        // position. The count also exposes a repeated base atom: the set would drop the duplicate
        // and come out one name short.
        ASSERT_EQ(static_cast<long>(kSugarPhosphate.size() + c.base_atoms.size()), n);
        std::set<std::string> bases;
        for (long i = 1; i <= n; ++i) {
            EXPECT_EQ(c.base, res[i]);
            if (i <= 11)
                EXPECT_EQ(kSugarPhosphate[static_cast<std::size_t>(i - 1)], names[i].data());
            else
                bases.insert(names[i].data());
        }
        EXPECT_EQ(c.base_atoms, bases);
    }
}

// Needs both the crystal structure and the built tool, and skips instead of failing when either is
// absent.
TEST(StructureDataFiles, DerivationReproducesTheShippedBases) {
    const fs::path crystal = testsupport::shared_data_dir() / "structures" / "1kx5.pdb";
    if (!fs::exists(crystal)) GTEST_SKIP() << testsupport::shared_data_absent(crystal);
    const fs::path tool = testsupport::program_path("derive_standard_bases");
    if (!fs::exists(tool)) GTEST_SKIP() << "the tool " << tool << " was not built";
    testsupport::TempDir out;
    testsupport::ProgramOptions options;
    options.args = {crystal.string(), out.path().string()};
    const auto run = testsupport::run_program("derive_standard_bases", options);
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("140 Watson-Crick pairs used")) << run.out;
    // The same files but for the version in the credit of the first line.
    for (char base : {'A', 'C', 'G', 'T'}) {
        const std::string name = std::string("NDB96_") + base + ".pdb";
        std::vector<std::string> shipped = testsupport::read_lines(root() / "BaseGeo" / name);
        std::vector<std::string> derived = testsupport::read_lines(out.path() / name);
        // Both files need at least one line, because the code below reads element 0 and erases it.
        ASSERT_FALSE(shipped.empty() || derived.empty()) << name;
        const std::string header = "HEADER  Nucleic acid structure by derive_standard_bases (";
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test. The rest of the line may differ; after both headers are erased the remaining lines
        // must be identical.
        EXPECT_EQ(0u, shipped[0].rfind(header, 0)) << name << ": " << shipped[0];
        EXPECT_EQ(0u, derived[0].rfind(header, 0)) << name << ": " << derived[0];
        shipped.erase(shipped.begin());
        derived.erase(derived.begin());
        EXPECT_EQ(shipped, derived) << name;
    }
}

TEST(StructureDataFiles, BlockStacksIntoTwoConnectedBackbones) {
    const std::string block = (root() / "BaseGeo" / "BLOCK.alc").string();
    long na = 0, nb = 0;
    // The counts come first because they size the arrays that rdalc fills.
    alc_counts(na, nb, block);
    // Columns 0 to 2 hold two characters and the terminating null, which is why the names below
    // compare equal to "O3" and "O2" without padding.
    CMatrix names(1, na, 0, 2);
    LMatrix bonds(1, nb, 1, 2);
    DMatrix xyz(1, na, 1, 3);
    rdalc(na, nb, names, bonds, xyz, block);

    // A box of about 4.5 x 10 x 1 angstrom in the base-pair frame.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    long o3 = 0, o2 = 0;
    for (long i = 1; i <= na; ++i) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], xyz[i][k + 1]);
            hi[k] = std::fmax(hi[k], xyz[i][k + 1]);
        }
        // Each comparison adds 1 or 0, so o3 and o2 end up as the number of atoms with that exact
        // name.
        o3 += std::strcmp(names[i].data(), "O3") == 0;
        o2 += std::strcmp(names[i].data(), "O2") == 0;
    }
    EXPECT_NEAR(4.5, hi[0] - lo[0], 0.5);
    EXPECT_NEAR(10.0, hi[1] - lo[1], 1.0);
    EXPECT_NEAR(1.0, hi[2] - lo[2], 0.01);
    EXPECT_EQ(1, o3);
    EXPECT_EQ(1, o2);

    // Three pairs stacked as a block builder stacks them, then connected.
    testsupport::TempDir dir;
    const long pairs = 3;
    CMatrix snames(1, na * pairs, 0, 2);
    LMatrix sbonds(1, nb * pairs, 1, 2);
    DMatrix sxyz(1, na * pairs, 1, 3);
    for (long k = 0; k < pairs; ++k) {
        // Copy k fills rows k * na + 1 to k * na + na and is raised by 3.4 * k along z only, so
        // the three blocks lie at 0, 3.4 and 6.8.
        for (long i = 1; i <= na; ++i) {
            std::strcpy(snames[k * na + i].data(), names[i].data());
            for (long c = 1; c <= 3; ++c) sxyz[k * na + i][c] = xyz[i][c] + (c == 3 ? 3.4 * k : 0);
        }
        // Bonds store atom numbers, so these are shifted by k * na as well. Without the shift the
        // bonds of every copy would point at the atoms of the first block.
        for (long b = 1; b <= nb; ++b)
            for (long e = 1; e <= 2; ++e) sbonds[k * nb + b][e] = bonds[b][e] + k * na;
    }
    wrtalc(na * pairs, nb * pairs, snames, sbonds, sxyz, dir.file("stack.alc"));
    // alc_connect reads the stacked file and writes the connected one, so the result is counted
    // from the second file.
    alc_connect(dir.file("stack.alc"), dir.file("stack.cnt"));
    long cna = 0, cnb = 0;
    alc_counts(cna, cnb, dir.file("stack.cnt"));
    EXPECT_EQ(na * pairs, cna);
    // Each of the two junctions between three blocks gains one bond per backbone, which makes 4
    // new bonds and no new atoms.
    EXPECT_EQ(nb * pairs + 2 * (pairs - 1), cnb);
}

TEST(StructureDataFiles, ViewerScriptsRunCleanlyInRasMol) {
    const fs::path rasmol = "/usr/lib/rasmol/rasmol.32";  // the display-less Debian binary
    if (access(rasmol.c_str(), X_OK) != 0)
        GTEST_SKIP() << "RasMol is not installed (Debian package rasmol)";
    struct Case {
        // A list, because the block needs the -alchemy flag in front of its path while the PDB
        // file needs the path alone.
        std::vector<std::string> model;
        std::string script;
    };
    const Case cases[] = {
        {{(root() / "BaseGeo" / "NDB96_G.pdb").string()}, "ATMrasmol.scr"},
        {{"-alchemy", (root() / "BaseGeo" / "BLOCK.alc").string()}, "BLKrasmol.scr"},
    };
    for (const Case& c : cases) {
        testsupport::ProgramOptions options;
        options.args = {"-nodisplay"};
        options.args.insert(options.args.end(), c.model.begin(), c.model.end());
        const std::string script = (root() / "Utilities" / c.script).string();
        options.args.insert(options.args.end(), {"-script", script});
        // The quit command ends the session once the script has run, and the timeout stops the
        // test from hanging if it does not.
        options.stdin_text = "quit\n";
        options.timeout_seconds = 30;
        const auto run = testsupport::run_program(rasmol.string(), options);
        EXPECT_EQ(0, run.exit_status) << run.err;
        // The atom count in the output shows that the model was loaded, so a zero exit status
        // alone is not enough to pass.
        EXPECT_NE(std::string::npos, run.out.find("Number of Atoms")) << run.out;
        // Looks for the quoted script path followed by a line number, in both output streams, as
        // the sign that a script command was rejected.
        EXPECT_EQ(std::string::npos, (run.out + run.err).find("\"" + script + "\", line"))
            << run.out << run.err;
    }
}

}  // namespace
