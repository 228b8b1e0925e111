// helixanalyze run as a user runs it: six-field and PDB input, the main
// output and side files, the O3' question, bad arguments and bad input, and
// the nucleosome core particle 1KX5 against its published step parameters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/structure/helix_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using helixtest::Atom;
using helixtest::Row6;
using ::testing::HasSubstr;
using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::read_file;
using testsupport::read_lines;
using testsupport::TempDir;

// Matched as a part of standard error when the arguments are refused, and as a part of standard
// output for --help, so the text around it may change without breaking the tests.
const char* const kUsage = "usage: helixanalyze [--chains I,J] <structure file> <output base>";
using helixtest::kBStep;

// The run starts inside the temporary directory, so bare names in the arguments, such as "b.atm"
// or "bdna", mean files there and files_in() sees whatever the run adds. Tests that expect no
// question leave stdin_text empty.
ProgramRun analyze(const TempDir& dir, std::vector<std::string> args,
                   const std::string& stdin_text = "") {
    ProgramOptions options;
    options.args = std::move(args);
    options.cwd = dir.path();
    options.stdin_text = stdin_text;
    return run_program("helixanalyze", options);
}

// Input files are listed too, so a test compares the result with its inputs plus the expected
// outputs. Comparing whole sets catches a left-over file as well as a missing one, and the order
// in which the directory is walked does not matter.
std::set<std::string> files_in(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename());
    return names;
}

// The rows of a parameter side file (".volk" or ".tirn"): the twelve numbers of each pair.
std::vector<std::vector<double>> side_rows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    const auto lines = read_lines(path);
    // The first two lines are headings, so row 0 is the third line of the file. A blank line would
    // become a row of zeros instead of being skipped, which the callers' checks on the number of
    // rows bring to light.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string pair;
        in >> pair;
        // Numbers missing from a short line keep the 0 they start with; no error is raised here.
        // Numbers 0 to 5 belong to the pair itself and 6 to 11 to the step that leads to it, hence
        // the rows[k][6 + j] in the tests.
        std::vector<double> v(12);
        for (double& x : v) in >> x;
        rows.push_back(v);
    }
    return rows;
}

// The part of a text from a line starting with `from` up to one starting with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    // An absent `from` gives an empty string, so two texts that both lack the section would
    // compare equal. A caller that uses the result as a reference has to check first that it is
    // not empty.
    const auto b = text.find(from);
    if (b == std::string::npos) return {};
    // The search resumes behind `from`, so the opening words cannot match as their own end.
    // Without a closing `to` the section runs to the end of the text.
    const auto e = text.find(to, b + from.size());
    return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

TEST(HelixAnalyze, BadArgumentsPrintTheUsage) {
    TempDir dir;
    // In order: no arguments, one name, three names, a chain list without a comma in two forms, an
    // option at the end with no value, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"only.atm"},
        {"a.atm", "b", "c"},
        {"--chains", "I", "a.pdb", "out"},
        {"--chains", "IJ", "a.pdb", "out"},
        {"a.pdb", "out", "--chains"},
        {"--frames", "a.pdb", "out"},
    };
    for (const auto& args : cases) {
        const ProgramRun run = analyze(dir, args);
        EXPECT_EQ(1, run.exit_status) << ::testing::PrintToString(args);
        EXPECT_THAT(run.err, HasSubstr(kUsage));
    }
    // Asking for help is no error: the same usage text goes to standard output and the exit status
    // is 0.
    const ProgramRun help = analyze(dir, {"--help"});
    EXPECT_EQ(0, help.exit_status);
    EXPECT_THAT(help.out, HasSubstr(kUsage));
    // One check for all the runs above, since they share the directory: neither a refused command
    // line nor --help may create a file.
    EXPECT_EQ(std::set<std::string>{}, files_in(dir));
}

TEST(HelixAnalyze, StraightBDnaFromAnAtomFile) {
    TempDir dir;
    // Twelve bases give twelve pairs joined by eleven equal steps, so the mean values printed for
    // the helix must equal those of the single step.
    helixtest::write_atom_file(helixtest::uniform_model("GATCGATCGATC", kBStep), dir.path(),
                               "b.atm");
    const ProgramRun run = analyze(dir, {"b.atm", "bdna"});
    ASSERT_EQ(0, run.exit_status) << run.err;
    EXPECT_EQ("", run.err);
    // One line: the pairs analysed and the files written.
    EXPECT_EQ(
        "analysed 12 base pairs of b.atm; wrote bdna.out, bdna.volk, bdna.tirn, bdna.mst, "
        "bdna.all, bdna.bp\n",
        run.out);
    // The input plus the six files named in the message. Any temporary file still there after the
    // run would make the sets differ.
    const std::set<std::string> expected = {"b.atm",    "bdna.out", "bdna.volk", "bdna.tirn",
                                            "bdna.mst", "bdna.all", "bdna.bp"};
    EXPECT_EQ(expected, files_in(dir));

    const std::string out = read_file(dir.file("bdna.out"));
    // MC_PROJECT_VERSION is a string literal that the compiler joins to its neighbours, so the
    // expected heading follows the project version without an edit here.
    EXPECT_THAT(
        out,
        HasSubstr("Main output file from helixanalyze (chromatin-mc " MC_PROJECT_VERSION ")\n"));
    EXPECT_THAT(read_file(dir.file("bdna.mst")),
                HasSubstr("\nAUTHOR    helixanalyze (chromatin-mc " MC_PROJECT_VERSION ")\n"));
    EXPECT_THAT(out, HasSubstr("Name of input data file: b.atm\n"));
    EXPECT_THAT(out, HasSubstr("Mean helical rise per residue   3.38 Angstrom\n"));
    EXPECT_THAT(out, HasSubstr("Mean helical twist per residue  36.00 degrees\n"));
    // Follows from the two means above: 360 / 36.00 = 10.00 pairs per turn, and 10.00 x 3.38 =
    // 33.80 Angstrom for the repeat.
    EXPECT_THAT(out, HasSubstr("There are 10.00 base-pairs per turn\n"));
    EXPECT_THAT(out, HasSubstr("The repeat distance is  33.80 Angstrom\n"));
    EXPECT_THAT(out, HasSubstr("This is a right-handed double helix\n"));
    EXPECT_THAT(out, HasSubstr("Positive x-axis points from MINOR groove to MAJOR groove"));
    // Every section, in the order of the data.
    const char* sections[] = {"Base pair sequence:",
                              "Helical axis:",
                              "The origin (Ox, Oy, Oz)",
                              "Local VOLK",
                              "Global helical",
                              "The xyz coordinates of phosphorus",
                              "Structure classification",
                              "Main chain torsion",
                              "Sugar conformation",
                              "P atoms on strand I:",
                              "C1' atoms on strand I:",
                              "Lambda:",
                              "Groove width"};
    std::size_t at = 0;
    for (const char* s : sections) {
        // Each search starts where the last heading was found, so a heading that comes too early
        // counts as missing. After a failure `at` stays put, and the remaining headings are still
        // checked from the last good place.
        const std::size_t found = out.find(s, at);
        EXPECT_NE(std::string::npos, found) << s;
        at = found == std::string::npos ? at : found;
    }
    // The local steps come back in the parameter file.
    const auto rows = side_rows(dir.file("bdna.volk"));
    ASSERT_EQ(12u, rows.size());
    // Row 0 is the first pair, which has no step before it, so the comparison starts at row 1. Row
    // k holds the step from pair k - 1 to pair k.
    for (std::size_t k = 1; k < rows.size(); ++k)
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(kBStep[j], rows[k][6 + j], 0.01) << k << " " << j;
}

TEST(HelixAnalyze, LadderWithoutTwistHasNoAxisPositionButItsSteps) {
    // Every step vector lies along the axis: the axis point is undetermined.
    TempDir dir;
    // Only the rise, the third number, differs from zero; the twist is the sixth. The run must
    // still succeed and return these steps.
    const Row6 step = {0, 0, 3.38, 0, 0, 0};
    helixtest::write_atom_file(helixtest::uniform_model("AAAAAA", step), dir.path(), "l.atm");
    const ProgramRun run = analyze(dir, {"l.atm", "ladder"});
    ASSERT_EQ(0, run.exit_status) << run.err;
    const auto rows = side_rows(dir.file("ladder.volk"));
    ASSERT_EQ(6u, rows.size());
    for (std::size_t k = 1; k < rows.size(); ++k)
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(step[j], rows[k][6 + j], 0.01) << k << " " << j;
    // The direction of the axis stays defined when its position is not: the pairs are stacked
    // along z, which gives 0 0 1.
    EXPECT_THAT(read_file(dir.file("ladder.out")),
                HasSubstr("Helical axis:     0.000    0.000    1.000\n"));
}

TEST(HelixAnalyze, PdbInputWithNamedChains) {
    TempDir dir;
    // Four different steps for five bases. As no two rows are alike, a shifted or exchanged row
    // cannot pass unnoticed, which a uniform model would allow.
    const std::vector<Row6> steps = {{0.3, -0.2, 3.3, 2, 6, 33},
                                     {-0.4, 0.5, 3.5, -3, 2, 38},
                                     {0.1, 0.0, 3.2, 1, -4, 30},
                                     {0.0, -0.6, 3.4, 0, 8, 35}};
    helixtest::write_pdb(helixtest::build_model("CGTAC", steps), dir.file("model.pdb"));
    // Strand order as the file has it, and the same with the chains named.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"model.pdb", "a"},
          std::vector<std::string>{"--chains", "A,B", "model.pdb", "b"},
          std::vector<std::string>{"--chains=A,B", "model.pdb", "c"}}) {
        const ProgramRun run = analyze(dir, args);
        ASSERT_EQ(0, run.exit_status) << run.err;
        // The output base is the last argument in all three forms, so the side file is found from
        // there. Row k is compared with steps[k - 1].
        const auto rows = side_rows(dir.file(args[args.size() - 1] + ".volk"));
        ASSERT_EQ(5u, rows.size());
        for (std::size_t k = 1; k < rows.size(); ++k)
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(steps[k - 1][j], rows[k][6 + j], 0.01);
    }
    // The whole files must agree, not just the steps to within 0.01: naming the chains in the
    // order of the file changes nothing.
    EXPECT_EQ(read_file(dir.file("a.volk")), read_file(dir.file("b.volk")));

    // Named the other way round, strand II is read as strand I.
    const ProgramRun swapped = analyze(dir, {"--chains", "B,A", "model.pdb", "s"});
    ASSERT_EQ(0, swapped.exit_status) << swapped.err;
    EXPECT_THAT(read_file(dir.file("s.out")), HasSubstr("Strand  I:   G  T  A  C  G\n"));
}

TEST(HelixAnalyze, BadInputStopsAndLeavesNothingBehind) {
    TempDir dir;
    // An atom file with an odd number of residues; an earlier result of the same name.
    testsupport::write_file(dir.file("odd.atm"),
                            "C1' A 1 0 0 0\nN9 A 1 0 0 0\nC1' T 2 0 0 0\n"
                            "N1 T 2 0 0 0\nC1' G 3 0 0 0\nN9 G 3 0 0 0\n");
    // This file has the name the run would give its main output. The failed run must neither empty
    // nor replace it, so a result may only take its final name once the analysis has succeeded.
    testsupport::write_file(dir.file("old.out"), "earlier result\n");
    const ProgramRun run = analyze(dir, {"odd.atm", "old"});
    EXPECT_EQ(1, run.exit_status);
    // The whole of standard error is compared, so exactly one line is allowed, with the program's
    // name, the input file and the three residues that cannot be split into two equal strands.
    EXPECT_EQ(run.err,
              "helixanalyze: The two strands are not of equal length! (odd.atm: 3 residues)\n");
    EXPECT_EQ((std::set<std::string>{"odd.atm", "old.out"}), files_in(dir));
    EXPECT_EQ("earlier result\n", read_file(dir.file("old.out")));

    // A missing input file and a missing output directory are named.
    const ProgramRun missing = analyze(dir, {"none.pdb", "x"});
    EXPECT_EQ(1, missing.exit_status);
    EXPECT_THAT(missing.err, HasSubstr("Cannot read structure file none.pdb: No such file"));
    // odd.atm would be refused for its strands as well; the message wanted here is the one about
    // the missing directory.
    const ProgramRun no_dir = analyze(dir, {"odd.atm", "nodir/x"});
    EXPECT_EQ(1, no_dir.exit_status);
    EXPECT_THAT(no_dir.err, HasSubstr("Output directory nodir does not exist"));

    // A PDB file of one strand.
    testsupport::write_file(
        dir.file("single.pdb"),
        "ATOM      1  C1'  DA A   1       1.000   2.000   3.000  1.00  0.00           C\n"
        "ATOM      2  N9   DA A   1       1.000   2.000   3.000  1.00  0.00           N\n");
    const ProgramRun single = analyze(dir, {"single.pdb", "y"});
    EXPECT_EQ(1, single.exit_status);
    EXPECT_THAT(single.err, HasSubstr("single.pdb: 1 nucleic-acid chains found (A); a double "
                                      "helix needs two"));
    // Checked after the last of the four failing runs, so it covers them all: only the files
    // written by the test itself are there.
    EXPECT_EQ((std::set<std::string>{"odd.atm", "old.out", "single.pdb"}), files_in(dir));
}

// The model with every O3' numbered with the following residue of its strand
// (the last one with the first): the linkage O3'(i)-P(i).
std::vector<Atom> o3_with_next_residue(const std::vector<Atom>& atoms, long n) {
    // The first pass collects the O3' atoms. The second copies all other atoms in order and puts
    // the collected O3' in front of the residue it moves to. Coordinates are untouched; only the
    // residue number and letter change.
    std::vector<Atom> moved;
    std::vector<Atom> out;
    for (const Atom& a : atoms)
        if (a.name == "O3'") moved.push_back(a);
    auto next = [&](long r) { return r == n ? 1 : r == 2 * n ? n + 1 : r + 1; };
    long current = 0;
    for (const Atom& a : atoms) {
        if (a.name == "O3'") continue;
        // A change of residue number marks the place for the insertion, so the atoms of a residue
        // must stand together; a residue in two pieces would receive its O3' twice. Starting from
        // 0 works because residues count from 1.
        if (a.res != current) {
            current = a.res;
            for (const Atom& o : moved)
                if (next(o.res) == current) {
                    Atom b = o;
                    b.res = current, b.letter = a.letter;
                    out.push_back(b);
                }
        }
        out.push_back(a);
    }
    return out;
}

TEST(HelixAnalyze, O3PrimeNumberedWithTheNextResidueIsReassignedUnlessDeclined) {
    TempDir dir;
    const long n = 6;
    const auto model = helixtest::uniform_model("ACGTTG", {0.1, -0.2, 3.3, 1, 3, 34});
    helixtest::write_atom_file(model, dir.path(), "right.atm");
    helixtest::write_atom_file(o3_with_next_residue(model, n), dir.path(), "shifted.atm");
    ASSERT_EQ(0, analyze(dir, {"right.atm", "right"}).exit_status);
    const std::string reference =
        section(read_file(dir.file("right.out")), "Main chain torsion", "Sugar conformation");
    // section() returns an empty string when the heading is absent, and comparing against that
    // would prove nothing.
    ASSERT_FALSE(reference.empty());

    struct Case {
        const char* label;
        std::string answer;
        bool reassigned;
    };
    // Only an answer of no, in either case of the letter, declines. An empty line and the end of
    // input both take the default, y.
    const Case cases[] = {{"empty line", "\n", true},
                          {"end of input", "", true},
                          {"yes", "y\n", true},
                          {"no", "no\n", false},
                          {"upper-case no", "N\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ProgramRun run = analyze(dir, {"shifted.atm", "shifted"}, c.answer);
        ASSERT_EQ(0, run.exit_status) << run.err;
        EXPECT_THAT(run.out, HasSubstr("It seems this structure has the linkage O3(i)--P(i)"));
        EXPECT_THAT(run.out, HasSubstr("Is this the case [y(Dft)/n]: "));
        // The notice must appear exactly when the atoms were moved, so the declined cases also
        // check that it is absent.
        EXPECT_EQ(c.reassigned,
                  run.out.find("I have re-assigned O3'' atoms according to IUPAC-IUB") !=
                      std::string::npos);
        const std::string chain =
            section(read_file(dir.file("shifted.out")), "Main chain torsion", "Sugar conformation");
        // Works both ways: after reassignment the torsions equal those of the correctly numbered
        // file, and when declined they must differ, which proves that the numbering matters to
        // this section.
        EXPECT_EQ(c.reassigned, chain == reference);
    }
    // The right structure asks nothing.
    const ProgramRun plain = analyze(dir, {"right.atm", "right"});
    EXPECT_THAT(plain.out, ::testing::StartsWith("analysed "));
}

// A run stopped by SIGINT or SIGTERM while it waits for the O3' answer (its
// main output already open) leaves no file behind, not even a temporary one.
TEST(HelixAnalyze, AnInterruptedRunLeavesNoFiles) {
    TempDir dir;
    const auto model = helixtest::uniform_model("ACGTTG", {0.1, -0.2, 3.3, 1, 3, 34});
    helixtest::write_atom_file(o3_with_next_residue(model, 6), dir.path(), "shifted.atm");
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        // to_child carries the answers to the program's standard input, from_child brings its
        // standard output back. Index 0 is the reading end, index 1 the writing end.
        int to_child[2], from_child[2];
        ASSERT_EQ(0, pipe(to_child));
        ASSERT_EQ(0, pipe(from_child));
        const std::string program = testsupport::program_path("helixanalyze").string();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            // The child gives up the parent's ends. If it kept the writing end of its own input,
            // it could never see that input end.
            close(to_child[1]);
            close(from_child[0]);
            if (chdir(dir.path().c_str()) != 0) _exit(127);
            // An ignored signal stays ignored across exec. If the tests were started with SIGINT
            // ignored, the program would inherit that and the run could not be interrupted.
            signal(SIGINT, SIG_DFL);
            execl(program.c_str(), program.c_str(), "shifted.atm", "out", static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit ends the copy of the test process without
            // running its exit handlers or flushing its buffered output a second time.
            _exit(127);
        }
        // With from_child[1] still open here, the read below would wait for ever if the program
        // died early. to_child[1] stays open on purpose: closing it would count as the default
        // answer and let the run finish.
        close(to_child[0]);
        close(from_child[1]);
        // Wait for the question, then interrupt.
        std::string seen;
        char buf[256];
        // The question may arrive in several pieces, so they are joined before searching. A
        // program that ends without asking stops the loop through the read result, and the check
        // below then fails.
        while (seen.find("Is this the case") == std::string::npos) {
            const ssize_t got = read(from_child[0], buf, sizeof buf);
            if (got <= 0) break;
            seen.append(buf, static_cast<std::size_t>(got));
        }
        EXPECT_THAT(seen, HasSubstr("Is this the case"));
        // More than the input file alone must be there at this moment. Otherwise the empty
        // directory wanted after the signal would prove no clean-up.
        EXPECT_GT(files_in(dir).size(), 1u) << "the main output is being written";
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(to_child[1]);
        close(from_child[0]);
        // The program must die of the signal itself, so that its parent can tell an interruption
        // from an ordinary failure; removing the files and then calling exit would not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(std::set<std::string>{"shifted.atm"}, files_in(dir));
    }
}

// The nucleosome core particle: chains I and J of PDB entry 1KX5 against the
// 146 steps derived from it.
TEST(HelixAnalyze, NucleosomeCoreGivesItsPublishedSteps) {
    const fs::path pdb = testsupport::shared_data_dir() / "structures" / "1kx5.pdb";
    const fs::path steps = testsupport::shared_data_dir() / "nucleosome" / "core_1kx5_steps.dat";
    // The test needs both data files; where either is absent it is reported as skipped, not as
    // failed.
    for (const fs::path& file : {pdb, steps})
        if (!fs::exists(file)) GTEST_SKIP() << testsupport::shared_data_absent(file);
    TempDir dir;
    const ProgramRun run = analyze(dir, {"--chains", "I,J", pdb.string(), "core"});
    ASSERT_EQ(0, run.exit_status) << run.err;

    std::vector<std::vector<double>> reference;
    std::ifstream in(steps);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::vector<double> v(6);
        for (double& x : v) s >> x;
        reference.push_back(v);
    }
    const auto rows = side_rows(dir.file("core.volk"));
    // 147 pairs have 146 steps between them, and row 0 has none, so rows[k] is matched with
    // reference[k - 1]. Both sizes are asserted first because the loop indexes by them.
    ASSERT_EQ(147u, rows.size());
    ASSERT_EQ(146u, reference.size());
    for (std::size_t k = 1; k < rows.size(); ++k)
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(reference[k - 1][j], rows[k][6 + j], 0.01) << "step " << k << " " << j;

    const std::string out = read_file(dir.file("core.out"));
    EXPECT_THAT(out, HasSubstr("No. of base-pairs:   147\n"));
    EXPECT_THAT(out, HasSubstr("This is a right-handed double helix\n"));
    EXPECT_THAT(out, HasSubstr(", it is in B-form\n"));
}

}  // namespace
