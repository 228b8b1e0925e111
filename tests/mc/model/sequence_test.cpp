/*
 * Checks how a sequence file becomes a list of step names, and how parameter names are mapped to
 * their fixed positions. The fixture writes a short text to a temporary file, from which the
 * functions read the bases, count the steps, and name each step by its two bases and their
 * neighbours on both sides. The remaining tests cover harmless variations in layout and the
 * messages for input that is refused.
 */
#include "mc/model/sequence.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;
using testsupport::write_file;

// Copies the names into strings so that they compare by content, and reads only the first count
// rows, since the table may have more rows than names.
std::vector<std::string> names_of(const mc::CharTable& names, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(names[i]);
    return out;
}

class SequenceFile : public ::testing::Test {
protected:
    std::string write(const std::string& text) {
        const std::string path = dir_.file("seq.dat");
        write_file(path, text);
        return path;
    }
    TempDir dir_;
    // Sixteen rows are ample for the sequences named through this table, which give at most three
    // names.
    mc::CharTable names_ = mc::char_aloc2d(16, mc::kNameSlot);
};

TEST_F(SequenceFile, StepNamesOfAcgtByTheirTetranucleotides) {
    const std::string path = write("ACGT\n");
    const mc::SequenceSize size = mc::get_seq_len(path);
    EXPECT_EQ(size.len_seq, 10);
    EXPECT_EQ(size.steps, 3);

    // Four bases give three steps, AC, CG and GT. At the ends, where a neighbour is lacking, the
    // names have a C: CACG for the first step and CGTC for the last.
    EXPECT_EQ(mc::readsq_tetra_di(names_, path), 3);
    EXPECT_THAT(names_of(names_, 3), ::testing::ElementsAre("CACG", "ACGT", "CGTC"));
}

TEST_F(SequenceFile, ThreeBasesAreTheShortestTetranucleotideChain) {
    const std::string path = write("ACG\n");
    EXPECT_EQ(mc::readsq_tetra_di(names_, path), 2);
    EXPECT_THAT(names_of(names_, 2), ::testing::ElementsAre("CACG", "ACGC"));
}

TEST_F(SequenceFile, WindowsLineEndsMissingFinalLineEndAndTrailingEmptyLines) {
    for (const char* text : {"ACGT\r\n", "ACGT", "ACGT\n\n\n", "\nACGT\r\n\r\n", "ACGT  \n"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const std::string path = write(text);
        // The line ends, the empty lines before or after, and the trailing blanks must not reach
        // the result, nor change the length derived from it.
        EXPECT_EQ(mc::read_sequence(path, 3), "ACGT");
        EXPECT_EQ(mc::get_seq_len(path).len_seq, 10);
    }
}

TEST_F(SequenceFile, BadSequencesStopWithFileAndProblem) {
    struct Case {
        const char* text;
        int min_bases;
        const char* message;
    };
    // Positions and lines are counted from 1, so the N of ACGNT is at position 4. Lower case is
    // refused rather than converted, and a blank between bases is an error although trailing
    // blanks are accepted.
    const Case cases[] = {
        {"ACGNT\n", 3, ":1: expected only the bases A, C, G, T but found 'N' at position 4"},
        {"acgt\n", 3, "expected only the bases A, C, G, T but found 'a' at position 1"},
        {"AC GT\n", 3, "found ' ' at position 3"},
        {"AC\n", 3, ":1: expected a sequence of at least 3 bases but found 2"},
        {"", 2, ": expected a line of bases A, C, G, T but found no sequence"},
        {"\n\r\n", 2, "found no sequence"},
        {"ACGT\nACGT\n", 2, ":2: expected the sequence on a single line but found a further line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = write(c.text);
        try {
            mc::read_sequence(path, c.min_bases);
            // A missing error is recorded without leaving the loop, so the other cases still run.
            ADD_FAILURE() << "no error";
        } catch (const mc::InputError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith(path));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST_F(SequenceFile, MissingFileNamesThePath) {
    try {
        mc::get_seq_len(dir_.file("absent.dat"));
        ADD_FAILURE() << "no error";
    } catch (const mc::InputError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("absent.dat: expected a readable file but "
                                                   "found No such file or directory"));
    }
}

TEST_F(SequenceFile, NameTableTooSmallIsAnError) {
    mc::CharTable small = mc::char_aloc2d(2, mc::kNameSlot);
    // Five bases need four names but the table has two rows, so the call must throw instead of
    // writing past the end.
    EXPECT_THROW(mc::readsq_tetra_di(small, write("ACGTA\n")), mc::Error);
}

TEST(ParameterOrder, PermutationOfTheSixNames) {
    mc::ParameterOrder idx{-1, -1, -1, -1, -1, -1};
    // Slot i receives the fixed position of the i-th name, in the order shif 0, slid 1, rise 2,
    // tilt 3, roll 4, twis 5. With roll listed first, slot 0 becomes 4 and the next four move down
    // by one.
    mc::order({"roll", "shif", "slid", "rise", "tilt", "twis"}, idx);
    EXPECT_THAT(idx, ::testing::ElementsAre(4, 0, 1, 2, 3, 5));

    mc::order({"shif", "slid", "rise", "tilt", "roll", "twis"}, idx);
    EXPECT_THAT(idx, ::testing::ElementsAre(0, 1, 2, 3, 4, 5));

    // A name that matches none leaves its slot as it was.
    mc::ParameterOrder partial{9, 9, 9, 9, 9, 9};
    // The starting value 9 is no valid position, so an untouched slot can be told from one that
    // was assigned.
    mc::order({"xxxx", "shif", "slid", "rise", "tilt", "twis"}, partial);
    EXPECT_THAT(partial, ::testing::ElementsAre(9, 0, 1, 2, 3, 5));
}

}  // namespace
