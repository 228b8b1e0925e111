/*
 * Checks the questions and answers of the console dialogue by putting text in place of standard
 * input and capturing what is printed. The first tests cover the readers of words and numbers and
 * the complement of a strand; get_sequence, which builds both strands from a file or from a
 * repeated unit, follows. The last group covers str_display, with a small script found through
 * PATH that writes down its arguments, so that no real viewer is needed.
 */
#include "structure/dialogue/console.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;

using testsupport::ScopedEnv;
using testsupport::StdinText;

// One call uses up one whole line, so the 12 is dropped and not kept for the next call. An empty
// line, a blank line and the end of input give the same empty string, and a last line without a
// newline still counts.
TEST(Console, ReadStdinStrTakesTheFirstWordOfALine) {
    StdinText in("  B-form  12\n\n   \nlast");
    EXPECT_EQ("B-form", read_stdin_str());
    EXPECT_EQ("", read_stdin_str());
    EXPECT_EQ("", read_stdin_str());
    EXPECT_EQ("last", read_stdin_str());
    EXPECT_EQ("", read_stdin_str());  // end of input
}

TEST(Console, NumbersAreAskedForAgainUntilALineHoldsThemAll) {
    // Too few, words, trailing characters, nan, inf, hexadecimal, too many:
    // each line is refused until one holds exactly six finite decimals.
    StdinText in(
        "1 2 3 4 5\nsix numbers\n0.5 -1 3.4A 0 12 32\n0.5 -1 nan 0 12 32\n"
        "0.5 -1 3.4 inf 12 32\n0x1p3 -1 3.4 0 12 32\n0.5 -1 3.4 0 12 32 7\n"
        "0.5 -1 3.4e0 0 12 32\n");
    // The vector runs from 1 to 6, as the loop at the end of the test does.
    DVector v(1, 6);
    testing::internal::CaptureStdout();
    read_stdin_numbers(v, 6, "Six step-parameters needed. Try again!");
    const std::string out = testing::internal::GetCapturedStdout();
    std::string retries;
    // Seven of the eight lines are refused, with one message each. The eighth is taken, so an
    // exponent as in 3.4e0 is a valid decimal.
    for (int i = 0; i < 7; ++i) retries += "Six step-parameters needed. Try again!\n";
    EXPECT_EQ(retries, out);
    const double expected[] = {0.5, -1, 3.4, 0, 12, 32};
    for (long i = 1; i <= 6; ++i) EXPECT_EQ(expected[i - 1], v[i]);
}

// After the refused line there is nothing left to read, and asking again would go on without end.
// The second case is a line of 600 characters, over the limit of 511.
TEST(ConsoleErrors, DialoguesThatAskAgainStopAtTheEndOfInput) {
    EXPECT_EQ(structure_error([&] {
                  StdinText in("1 2 3\n");
                  DVector v(1, 6);
                  read_stdin_numbers(v, 6, "Six Global-parameters needed. Try again!");
              }),
              "Unexpected end of input");
    EXPECT_EQ(structure_error([&] {
                  StdinText in(std::string(600, 'a') + "\n");
                  read_stdin_str();
              }),
              "Line longer than 511 characters in standard input");
}

// The sequence is turned to capitals in place, so it must be a writable array. The complement goes
// letter by letter and is not reversed, and it needs one more place for the closing null.
TEST(Console, ComplementOfAMixedCaseSequence) {
    char seq[] = "acgt";
    char comp[5];
    comp_base(comp, seq, 4);
    EXPECT_STREQ("ACGT", seq);
    EXPECT_STREQ("TGCA", comp);
}

TEST(ConsoleErrors, IllegalBaseStops) {
    char seq[] = "ACNT";
    char comp[5];
    EXPECT_EQ(structure_error([&] { comp_base(comp, seq, 4); }), "Illegal base exists!");
}

// input is the whole text typed in, one answer a line. strand2 is the complement position by
// position, in the direction of strand1.
struct SequenceCase {
    const char* label;
    std::string input;
    std::string strand1, strand2;
};

// The file's text becomes ACGTACGGT: blanks and line ends are dropped and small letters made
// capitals. In the case that ends early, "AT" is refused as an answer to the first question and so
// does not become the repeat unit; at the end of input the defaults apply, ten times A.
TEST(Console, GetSequenceFromTheKeyboardAndFromAFile) {
    testsupport::TempDir dir;
    testsupport::write_file(dir.file("seq.txt"), "acgt AC\n\n  gg\nT\n");
    const SequenceCase cases[] = {
        {"unit gc, 3 repeats", "2\ngc\n3\n", "GCGCGC", "CGCGCG"},
        {"defaults", "\n\n\n", "AAAAAAAAAA", "TTTTTTTTTT"},
        {"answers that are not whole numbers are asked again", "x\n2.0\n2\nAT\nmany\n12222H22\n2\n",
         "ATAT", "TATA"},
        {"non-numeric answers up to the end of input", "x\nAT\nmany\n", "AAAAAAAAAA", "TTTTTTTTTT"},
        {"end of input: all defaults", "", "AAAAAAAAAA", "TTTTTTTTTT"},
        {"file", "1\n" + dir.file("seq.txt") + "\n", "ACGTACGGT", "TGCATGCCA"},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        StdinText in(c.input);
        CMatrix strands = strand_strings();
        // Starts at a value that no case expects, so a count left unset would show.
        long num = -1;
        testing::internal::CaptureStdout();
        get_sequence(strands, num);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(static_cast<long>(c.strand1.size()), num);
        EXPECT_EQ(c.strand1, strands[1].data());
        EXPECT_EQ(c.strand2, strands[2].data());
        // Position 0 means that the dialogue opens with this text.
        EXPECT_EQ(0u, out.find("\nInput the base sequence:\n1. From a data file (complete "
                               "sequence)\n2. From the keyboard (enter only the repeating "
                               "sequence)\nYour choice (1 or 2, Dft 2): "));
    }
}

// The typed line ends are not part of the captured output, so the two prompts follow each other on
// one line.
TEST(Console, GetSequencePromptsOfTheKeyboardPath) {
    StdinText in("2\nA\n2\n");
    CMatrix strands = strand_strings();
    long num = 0;
    testing::internal::CaptureStdout();
    get_sequence(strands, num);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("Your choice (1 or 2, Dft 2): \nRepeat unit (Dft polyA): Number of "
                       "repeats (Dft 10): "));
}

TEST(ConsoleErrors, GetSequenceRefusesNegativeCountsAndOverlongSequences) {
    EXPECT_EQ(structure_error([&] {
                  StdinText in("2\nAC\n-3\n");
                  CMatrix strands = strand_strings();
                  long num = 0;
                  get_sequence(strands, num);
              }),
              "The number of repeats must not be negative (-3)");
    EXPECT_EQ(structure_error([&] {
                  // Ten letters 10001 times make 100010 bases, just over the limit.
                  StdinText in("2\nACGTACGTAC\n10001\n");
                  CMatrix strands = strand_strings();
                  long num = 0;
                  get_sequence(strands, num);
              }),
              "The sequence is longer than 100000 bases");
}

// A stand-in viewer named rasmol that records its arguments, one a line.
class StandInViewer : public testing::Test {
  protected:
    // The script writes one argument to a line, so an argument with blanks in it stays on one line
    // and a split one would take several. It needs the execute permission to be started as a
    // program.
    void SetUp() override {
        const std::string script = viewer_.file("rasmol");
        testsupport::write_file(script,
                                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                    viewer_.file("args") + "'\n");
        chmod(script.c_str(), 0755);
    }
    std::vector<std::string> recorded() const {
        // No file means that the viewer was not started. The script writes the file anew at each
        // start, so the record is that of the last start.
        if (!std::filesystem::exists(viewer_.file("args"))) return {};
        return testsupport::read_lines(viewer_.file("args"));
    }
    // Must be declared before path_, whose initialiser uses it: members are set up in the order of
    // their declaration.
    testsupport::TempDir viewer_;
    // The script's directory stands first, so it is found before a rasmol installed elsewhere in
    // PATH.
    ScopedEnv path_{"PATH", viewer_.path().string() + ":" + std::getenv("PATH")};
    ScopedEnv display_{"DISPLAY", ":0"};
};

TEST_F(StandInViewer, ReceivesTheModelAndScriptAsSeparateArguments) {
    // The blanks, the semicolon and the $(x) in the model's name would be split or carried out by
    // a shell. They must arrive unchanged as parts of single arguments.
    ScopedEnv root("VELMORA", "/data root; echo");
    const std::string model = "my model $(x).pdb";
    {
        StdinText in("y\n");
        testing::internal::CaptureStdout();
        str_display(1, model);
        EXPECT_EQ("\nDisplay of the generated structure [Y(Dft--RasMol)/N]: \n",
                  testing::internal::GetCapturedStdout());
    }
    // The first argument of str_display selects the script: 1 gives the ATM one and 2 the BLK one,
    // together with -alchemy. Reading the record at once relies on the viewer having ended when
    // str_display returns.
    EXPECT_EQ(
        (std::vector<std::string>{model, "-script", "/data root; echo/Utilities/ATMrasmol.scr"}),
        recorded());
    {
        StdinText in("\n");  // empty answer: show
        str_display(2, model);
    }
    EXPECT_EQ((std::vector<std::string>{"-alchemy", model, "-script",
                                        "/data root; echo/Utilities/BLKrasmol.scr"}),
              recorded());
}

TEST_F(StandInViewer, AnswerNoShowsNothing) {
    ScopedEnv root("VELMORA", "/root");
    // More than the single letter N, and still a refusal.
    StdinText in("no thanks\n");
    str_display(1, "m.pdb");
    EXPECT_EQ(std::vector<std::string>{}, recorded());
}

TEST_F(StandInViewer, TheProjectDataServesWhenVelmoraIsUnset) {
    // Without a value the variable is removed for the test, and the scripts then come from the
    // project's data directory.
    ScopedEnv root("VELMORA");
    StdinText in("\n");
    str_display(1, "m.pdb");
    const std::string script =
        (testsupport::data_dir() / "structure/Utilities/ATMrasmol.scr").string();
    EXPECT_EQ((std::vector<std::string>{"m.pdb", "-script", script}), recorded());
}

// Without a display nothing is offered, no answer is read and no viewer starts.
TEST_F(StandInViewer, WithoutADisplayOneLineSaysSo) {
    // An empty DISPLAY and one that is not set must be treated alike.
    for (const char* display : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        // Overrides the fixture's ":0" until the end of the pass. The optional lets the
        // constructor be chosen by a condition while the object outlives the if.
        std::optional<ScopedEnv> no_display;
        if (display == nullptr)
            no_display.emplace("DISPLAY");
        else
            no_display.emplace("DISPLAY", display);
        StdinText in("Y\nnext answer\n");
        testing::internal::CaptureStdout();
        str_display(1, "m.pdb");
        EXPECT_EQ("\nNo display found (DISPLAY is not set): the structure is not shown.\n",
                  testing::internal::GetCapturedStdout());
        EXPECT_EQ("Y", read_stdin_str()) << "the answer meant for the next question was read";
        EXPECT_EQ(std::vector<std::string>{}, recorded());
    }
}

// PATH names just an empty directory, so rasmol cannot be found, and DISPLAY is set because
// str_display would otherwise stop before trying to start it. The failure is reported on standard
// error and the test goes on after the call.
TEST(Console, MissingViewerIsReportedAndTheCallReturns) {
    testsupport::TempDir empty;
    ScopedEnv path("PATH", empty.path().string());
    ScopedEnv display("DISPLAY", ":0");
    ScopedEnv root("VELMORA", "/root");
    StdinText in("Y\n");
    testing::internal::CaptureStderr();
    str_display(1, "m.pdb");
    EXPECT_EQ("Cannot start the viewer rasmol: No such file or directory\n",
              testing::internal::GetCapturedStderr());
}

}  // namespace
