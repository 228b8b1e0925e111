// helixrebuild driven through standard input as a user drives it: a table
// of answer scripts and the files each must leave, and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "structure/io/files.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/support/files.hpp"
#include "tests/support/run_program.hpp"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testsupport::TempDir;

// Input files a script may name.
void prepare_inputs(const fs::path& dir) {
    // The ".dat" and ".tirn" tables come in two widths: six numbers a row in run.dat and seq.tirn,
    // and twelve, pair then step, in the two exact files. The lower-case c-g pair in run.dat must
    // be accepted too.
    testsupport::write_file(dir / "run.dat",
                            "4 base-pairs \nShift  Slide    Rise    Tilt    Roll   Twist \n"
                            "G-C 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 \n"
                            "A-T 0.100000 -0.200000 3.300000 1.000000 2.000000 34.000000 \n"
                            "T-A 0.000000 0.300000 3.400000 -2.000000 5.000000 36.000000 \n"
                            "c-g -0.100000 0.000000 3.350000 0.000000 -3.000000 31.000000 \n");
    testsupport::write_file(dir / "exact.dat",
                            "    3 base-pairs\n   Shear Str Stag Buck Prop Open Shift ...\n"
                            "A-T 0 0 0 0 -10 0    0 0 0 0 0 0\n"
                            "C-G 0 0 0 5 -12 1    0.2 -0.4 3.3 1 4 33\n"
                            "G-C 0 0 0 0 0 0      0 0 3.38 0 0 36\n");
    testsupport::write_file(
        dir / "seq.tirn",
        "    2 base-pairs\n       X-dsp   Y-dsp    Rise   Incl.    Tip    Twist\n"
        "A-T     0.00    0.00    0.00   -6.00    0.00    0.00\n"
        "G-C     0.00    0.00    3.40   -6.00    0.00   36.00\n");
    testsupport::write_file(dir / "exact.tirn",
                            "2 base-pairs\nheader\n"
                            "T-A 0 0 0 0 0 0   0 0 0 -6 0 0\n"
                            "G-C 0 0 0 0 0 0   0.5 0 3.4 -6 0 36\n");
    // A-C in the second row is not a Watson-Crick pair, which is what the mismatch error is tested
    // with.
    testsupport::write_file(dir / "bad.tirn",
                            "2 base-pairs\nheader\nA-T 0 0 0 0 0 0\nA-C 0 0 3.4 0 0 36\n");
    // Numbers that are not finite decimals.
    testsupport::write_file(dir / "nan.volk",
                            "2 base-pairs\nheader\nA-T 0 0 0 0 0 0  0 0 0 0 0 0\n"
                            "G-C 0 0 0 0 nan 0  0 0 3.4 0 0 36\n");
    testsupport::write_file(dir / "inf.dat",
                            "3 base-pairs \nShift  Slide    Rise    Tilt    Roll   Twist \n"
                            "G-C 0 0 0 0 0 0 \nA-T 0 0 3.3 0 0 34 \nT-A 0 0 inf 0 0 36 \n");
    // 0x1p3 is a hexadecimal spelling of 8 that strtod reads without complaint, as it does nan and
    // inf. The program has to refuse such forms by itself.
    testsupport::write_file(dir / "hex.tirn",
                            "2 base-pairs\nheader\nT-A 0 0 0 0 0 0   0 0 0 -6 0 0\n"
                            "G-C 0 0 0 0 0 0   0x1p3 0 3.4 -6 0 36\n");
}

// These names are left out when a script's results are collected, so the set must match
// prepare_inputs(): an input added there but not here would be reported as an unexpected output.
const std::set<std::string> kInputs{"run.dat",    "exact.dat", "seq.tirn", "exact.tirn", "bad.tirn",
                                    "nan.volk",   "inf.dat",   "hex.tirn"};

// One run of the program. The answers hold one line per question, and an empty line takes the
// default. With an empty err, standard error must be empty too; with an empty pdb, no model is
// read back.
struct Script {
    const char* label;
    std::string answers;
    int exit_status;
    std::string err;                ///< a part of standard error ("" for none)
    std::set<std::string> written;  ///< every file the run leaves
    std::string pdb;                ///< a PDB model among them ...
    long pairs = 0;                 ///< ... of this many base pairs
};

// Counts distinct residue numbers, which works because the two strands do not share numbers: a
// model of 6 pairs gives 12.
long residues(const std::string& path) {
    const auto m = rebuildtest::read_model(path);
    std::set<long> r;
    // The arrays of the model are numbered from 1, so the loop includes m.num itself.
    for (long i = 1; i <= m.num; ++i) r.insert(m.res_num[i]);
    return static_cast<long>(r.size());
}

TEST(HelixRebuild, AnswerScriptsAndTheFilesTheyLeave) {
    // Take the first script: 1 picks LOCAL, 1 the uniform helix, the empty line the default step,
    // and 2 leads to the sequence gc, repeated 3 times, so 6 pairs. The next empty line accepts
    // VOLK_seq.dat, then come the model's name, 1 for atoms and N for the viewer. GATTACA has
    // seven bases, yet the trimer model is expected to hold six pairs. AC repeated 99999 times
    // makes 199998 bases, above the limit of 100000. Where an answer is asked again, the script
    // simply carries the refused line before the good one.
    const Script scripts[] = {
        {"local, B-DNA on GC x 3, atomic",
         "1\n1\n\n2\ngc\n3\n\nmodel.pdb\n1\nN\n",
         0,
         "",
         {"VOLK_seq.dat", "model.pdb"},
         "model.pdb",
         6},
        {"local by default, block model with defaults",
         "\n1\n2\n\nAT\n2\n\n\n2\n\nN\n",
         0,
         "",
         {"VOLK_seq.dat", "VOLK_gen.out", "VOLK_gen.cnt"},
         "",
         0},
        {"local, dimer X-ray averages",
         "1\n2\n\n2\nCATG\n2\nd.dat\ndimer.pdb\n\nn\n",
         0,
         "",
         {"d.dat", "dimer.pdb"},
         "dimer.pdb",
         8},
        {"local, trimer roll model",
         "1\n3\n\n\n\n2\nGATTACA\n1\n\ntrimer.pdb\n1\nN\n",
         0,
         "",
         {"VOLK_seq.dat", "trimer.pdb"},
         "trimer.pdb",
         6},
        {"local, a chainsim step table",
         "1\n4\nrun.dat\nrun.pdb\n1\nN\n",
         0,
         "",
         {"run.pdb"},
         "run.pdb",
         4},
        {"local, exact file by default",
         "1\n\nexact.dat\nexact.pdb\n\nN\n",
         0,
         "",
         {"exact.pdb"},
         "exact.pdb",
         3},
        {"local, quit", "1\n6\n", 0, "", {}, "", 0},
        {"global, B-DNA block model",
         "2\n1\n\n2\nCG\n2\n\n\n2\n\nN\n",
         0,
         "",
         {"TIRN_seq.dat", "TIRN_gen.out", "TIRN_gen.cnt"},
         "",
         0},
        {"global, sequence file",
         "2\n2\nseq.tirn\nseq.pdb\n1\n\nN\n",
         0,
         "",
         {"seq.pdb"},
         "seq.pdb",
         2},
        {"global, exact file by default, representation 7 is atomic",
         "2\n\nexact.tirn\ng.out\n7\nNDB96\nN\n",
         0,
         "",
         {"g.out"},
         "g.out",
         2},
        {"global, block of a name without a dot",
         "2\n\nexact.tirn\nmodel\n2\nBLOCK.alc\nN\n",
         0,
         "",
         {"model", "model.cnt"},
         "",
         0},
        {"global, quit", "2\n4\n", 0, "", {}, "", 0},
        {"own values, input ends", "1\n1\n5\n1 2 3\n", 1, "Unexpected end of input", {}, "", 0},
        {"no input at all", "", 1, "Failed to open file ...", {}, "", 0},
        {"negative repeats", "1\n1\n\n2\nA\n-5\n", 1, "must not be negative", {}, "", 0},
        {"absurd repeats", "1\n1\n\n2\nAC\n99999\n", 1, "longer than 100000 bases", {}, "", 0},
        {"trimer model, inverted roll range",
         "1\n3\n2\n10\n0\n",
         1,
         "Error roll angle range!",
         {},
         "",
         0},
        {"exact file with nan", "1\n5\nnan.volk\n", 1,
         "Base pair 2 of nan.volk: 'nan' is not a finite decimal number", {}, "", 0},
        {"chainsim step table with inf", "1\n4\ninf.dat\n", 1,
         "base pair 3 (line 5): a pair X-Y and six finite decimal numbers expected", {}, "", 0},
        {"global exact file with a hexadecimal number", "2\n3\nhex.tirn\n", 1,
         "Base pair 2 of hex.tirn: '0x1p3' is not a finite decimal number", {}, "", 0},
        {"own values with nan and inf asked again",
         "1\n1\n5\n1 2 nan 4 5 6\n0 0 3.4 0 0 inf\n0 0 3.38 0 0 36\n2\nA\n2\n\nown.pdb\n1\nN\n",
         0,
         "",
         {"VOLK_seq.dat", "own.pdb"},
         "own.pdb",
         2},
        {"answers with trailing characters asked again",
         "12222H22\n1\n1x\n1\n\n2\ngc\n3x\n3\n\nmodel2.pdb\n1\nN\n",
         0,
         "",
         {"VOLK_seq.dat", "model2.pdb"},
         "model2.pdb",
         6},
        {"global sequence file with an unpaired base",
         "2\n2\nbad.tirn\n",
         1,
         "There are mismatched bases!",
         {},
         "",
         0},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.label);
        // Both directories are new for every script, so a file left by one cannot satisfy or spoil
        // the next. The second one stays empty and serves as the PATH.
        TempDir dir, empty_path;
        prepare_inputs(dir.path());
        testsupport::ProgramOptions options;
        options.cwd = dir.path();
        options.stdin_text = s.answers;
        // No viewer and no terminal program can be found on this PATH, and
        // the viewer is offered (the answers say N) when a display exists.
        options.env = {{"VELMORA", rebuildtest::data_root()},
                       {"PATH", empty_path.path().string()},
                       {"DISPLAY", ":0"}};
        const auto run = testsupport::run_program("helixrebuild", options);
        // The program's own error text is shown when the status is wrong, since the label alone
        // would not tell which answer went astray.
        EXPECT_EQ(s.exit_status, run.exit_status) << run.err;
        if (s.err.empty()) {
            EXPECT_EQ("", run.err);
        } else {
            // One line, in the program's name.
            EXPECT_THAT(run.err, testing::StartsWith("helixrebuild: "));
            EXPECT_THAT(run.err, HasSubstr(s.err));
            // Exactly one line break: a failure is reported once, with no further messages
            // following the first.
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }

        std::set<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (kInputs.count(e.path().filename().string()) == 0)
                found.insert(e.path().filename().string());
        // Equality works in both directions: a missing file fails, and so does an extra one. For
        // the scripts that quit or stop on an error the expected set is empty, so nothing may be
        // left half written.
        EXPECT_EQ(s.written, found);
        // A missing model has already failed the comparison above; the guard only keeps the reader
        // away from a file that is not there. Each pair has two residues, hence the factor 2.
        if (!s.pdb.empty() && found.count(s.pdb) != 0) {
            EXPECT_EQ(2 * s.pairs, residues(dir.file(s.pdb)));
        }
    }
}

TEST(HelixRebuild, QuestionsAndMenus) {
    TempDir dir;
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.stdin_text = "1\n6\n";
    options.env = {{"VELMORA", rebuildtest::data_root()}};
    const auto local = testsupport::run_program("helixrebuild", options);
    // The whole output is compared. The answers come from a pipe and are not echoed, so the next
    // text follows directly after a prompt, with no line break between them.
    EXPECT_EQ(
        "Rebuild a double helix from:\n"
        "1. LOCAL parameters (VOLK: base-pair and step parameters)\n"
        "2. GLOBAL parameters (TIRN: helical parameters about a straight axis)\n"
        "Your choice (1 or 2, Dft 1): "
        "Structure rebuilding based on LOCAL (VOLK) parameters\n\n"
        "1. Uniform regular helix\n"
        "2. Dimer model on a base sequence\n"
        "3. Trimer (roll) model on a base sequence\n"
        "4. Step parameters of a chainsim run (output_coordinates file)\n"
        "5. Exact structure based on VOLK base-pair & step parameters\n"
        "6. Quit\n"
        "Your choice(1-6, Dft 5): ",
        local.out);

    // The same start with the other menu: 2 picks GLOBAL and 4 is its Quit, where the LOCAL menu
    // has 6.
    options.stdin_text = "2\n4\n";
    const auto global = testsupport::run_program("helixrebuild", options);
    EXPECT_THAT(global.out, HasSubstr("Your choice (1 or 2, Dft 1): "
                                      "Structure rebuilding based on GLOBAL parameters\n\n"
                                      "1. Uniform regular helix\n"
                                      "2. Use a full set of GLOBAL parameters\n"
                                      "3. Exact structure based on VOLK base-pair & GLOBAL "
                                      "parameters\n4. Quit\nYour choice(1-4, Dft 3): "));

    // An atomic model, then the representation menu and the viewer offer
    // when a display exists, or one line when none does.
    options.stdin_text = "1\n1\n\n2\nA\n1\n\n\n\nN\n";
    // The answers just set end with three empty lines, for the sequence file, the output file and
    // the representation, and then N. With a display present that last line answers the viewer
    // question.
    options.env["DISPLAY"] = ":0";
    const auto atomic = testsupport::run_program("helixrebuild", options);
    // Shared by both runs below, which must ask the same up to this point and differ only in what
    // comes after it.
    const std::string representation =
        "\nOutput data file name (Dft VOLK_gen.out): \n"
        "Choose from one of the following representations:\n"
        "1. Real atomic model (in PDB format)\n"
        "2. Rectangular block model (in ALCHEMY format)\n"
        "Your choice (1 or 2, Dft 1): ";
    EXPECT_THAT(atomic.out,
                HasSubstr(representation +
                          "\nDisplay of the generated structure [Y(Dft--RasMol)/N]: \n"));
    // Dropping the entry takes back the value set above, and naming DISPLAY in unset_env also
    // covers one set where the tests are started. Without both, the result would depend on the
    // machine.
    options.env.erase("DISPLAY");
    options.unset_env = {"DISPLAY"};
    // The same answers again. No viewer question is asked now, so the final N is left over, and
    // that must not turn the run into a failure.
    const auto no_display = testsupport::run_program("helixrebuild", options);
    EXPECT_EQ(0, no_display.exit_status);
    // EndsWith rather than HasSubstr: the notice has to be the last thing printed, with no
    // question after it.
    EXPECT_THAT(no_display.out,
                testing::EndsWith(representation + "\nNo display found (DISPLAY is not set): "
                                                   "the structure is not shown.\n"));
}

// The structure data is checked before the first question: unset, the
// project's own serves; a VELMORA without it stops with one line.
TEST(HelixRebuild, StructureDataIsCheckedBeforeTheFirstQuestion) {
    TempDir dir;
    testsupport::ProgramOptions options;
    options.cwd = dir.path();
    options.stdin_text = "1\n1\n\n2\nGC\n3\n\nmodel.pdb\n1\nN\n";
    options.unset_env = {"VELMORA", "DISPLAY"};
    const auto unset = testsupport::run_program("helixrebuild", options);
    EXPECT_EQ(0, unset.exit_status) << unset.err;
    // GC three times is 6 pairs, so 12 residues. Finding them shows that the run got through to a
    // complete model with no VELMORA set.
    EXPECT_EQ(12, residues(dir.file("model.pdb")));

    // An existing but empty directory: the path itself is valid and only the data is absent, so
    // the check must look for a file inside it.
    TempDir wrong;
    // The list is replaced, not extended, so VELMORA is no longer among the names to unset when it
    // is given a value on the next line.
    options.unset_env = {"DISPLAY"};
    options.env = {{"VELMORA", wrong.path().string()}};
    const auto run = testsupport::run_program("helixrebuild", options);
    EXPECT_EQ(1, run.exit_status);
    // Not even the first menu may appear. A user with a wrong setting learns of it before typing
    // any answers.
    EXPECT_EQ("", run.out);
    // The message names the value in use, the file that was looked for and the folder that would
    // serve, so the whole text is built here from the same paths.
    EXPECT_EQ("helixrebuild: VELMORA=" + wrong.path().string() +
                  " holds no structure data (no readable " + wrong.file("BaseGeo/BPflat.dat") +
                  "): it should point at the data/structure folder of chromatin-mc (" +
                  rebuildtest::data_root() + ")\n",
              run.err);
}

// A stand-in "clear" that leaves a mark; helixrebuild started with it
// first on its PATH, on a terminal or with its output in a pipe.
class ClearTerminal : public testing::Test {
  protected:
    // The script needs nothing from the PATH: the shell is given by its full path and echo is
    // built into it. The quotes keep a directory name with spaces in one piece, and the mode bits
    // are needed for the file to be run as a command.
    void SetUp() override {
        const std::string script = bin_.file("clear");
        testsupport::write_file(script, "#!/bin/sh\necho cleared > '" + mark() + "'\n");
        chmod(script.c_str(), 0755);
    }
    // Lies beside the script, outside the working directory. Its existence is the evidence that
    // "clear" ran.
    std::string mark() const { return bin_.file("mark"); }
    std::map<std::string, std::string> env() const {
        return {{"VELMORA", rebuildtest::data_root()}, {"PATH", bin_.path().string()}};
    }
    TempDir bin_, work_;
};

// Both input and output are redirected here. A clear command run anyway would put control codes
// into output meant for a file or another program.
TEST_F(ClearTerminal, NotClearedWhenTheOutputIsNoTerminal) {
    testsupport::ProgramOptions options;
    options.cwd = work_.path();
    options.stdin_text = "1\n6\n";
    options.env = env();
    EXPECT_EQ(0, testsupport::run_program("helixrebuild", options).exit_status);
    EXPECT_FALSE(fs::exists(mark()));
}

TEST_F(ClearTerminal, ClearedOnATerminalWithoutAShell) {
    int master = -1;
    // The child gets the new terminal as its standard input, output and error, while the parent
    // keeps the master side to type on and read from.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    // Some build environments offer no pseudo-terminals. That says nothing about the program, so
    // the test is skipped and the reason given.
    if (pid < 0) GTEST_SKIP() << "no pseudo-terminal to run on (forkpty: " << strerror(errno) << ")";
    if (pid == 0) {
        // 126 stands for a failed change of directory and 127 for a failed start. Neither is 0, so
        // the check on the exit status catches both.
        if (chdir(work_.path().c_str()) != 0) _exit(126);
        // Written over the environment copied from the test process, with 1 to replace values that
        // exist already, above all PATH.
        for (const auto& [key, value] : env()) setenv(key.c_str(), value.c_str(), 1);
        const std::string path = testsupport::program_path("helixrebuild").string();
        execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Answer on the terminal and read it until the program ends.
    const char answers[] = "1\n6\n";
    // Both answers are typed ahead, and the terminal holds them until the program reads. The size
    // less 1 leaves out the closing zero byte of the string.
    ASSERT_EQ(static_cast<ssize_t>(sizeof answers - 1), write(master, answers, sizeof answers - 1));
    char buf[4096];
    // The output is thrown away, but it has to be read: a program that fills the terminal's buffer
    // would block and never end. Once the child's side is closed, read returns 0 or, on Linux, an
    // error, and either ends the loop.
    while (read(master, buf, sizeof buf) > 0) {
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ("cleared\n", testsupport::read_file(mark()));
}

}  // namespace
