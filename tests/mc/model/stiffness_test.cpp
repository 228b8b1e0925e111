/*
 * Checks the reading of stiffness tables and the assignment of their entries to the steps of a
 * chain. Table texts are generated with values that reveal their entry and position, written to a
 * temporary file and read back, either intact or with one spot damaged to provoke a certain
 * message. The assignment tests skip the reader and fill small tables directly, so they can hold
 * names and duplicates that the reader refuses. There the twist value tells which entry a step
 * received.
 */
#include "mc/model/stiffness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"

namespace {

using testsupport::TempDir;
using testsupport::write_file;

// One table entry whose values identify it, symmetric and positive definite:
// K[a][a] = base + a, K[a][b] = K[b][a] = (a + b / 10) / 10 for a < b,
// eq[j] = (base + j) / 10.
std::string entry(const std::string& name, double base) {
    std::ostringstream s;
    s << name << "\n";
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            const double k = a == b ? base + a : (std::min(a, b) + std::max(a, b) / 10.0) / 10.0;
            s << k << (b < 5 ? " " : "\n");
        }
    }
    for (int j = 0; j < 6; ++j) s << (base + j) / 10.0 << (j < 5 ? " " : "\n");
    return s.str();
}

// The 16 dinucleotide entries AA, AC, ... TT.
std::string full_di_table() {
    std::string text;
    const char* bases = "ACGT";
    // The index is read as two digits in base 4: 6 is 1 and 2, which gives CG.
    for (int i = 0; i < 16; ++i) text += entry({bases[i / 4], bases[i % 4]}, 10 + i);
    return text;
}

// The entry count is what the caller expects, not what the text holds, so a mismatch between the
// two can be tested.
mc::StepTypeTable read_table(const TempDir& dir, const std::string& text, int entries) {
    const std::string path = dir.file("table.dat");
    write_file(path, text);
    mc::StepTypeTable table(entries);
    mc::read_step_type_table(table, path);
    return table;
}

TEST(StepTypeTable, ReadsMatricesRowByRowAndEquilibriumValues) {
    TempDir dir;
    const mc::StepTypeTable t = read_table(dir, entry("AA", 10) + entry("AC", 20), 2);
    EXPECT_STREQ(t.names[1], "AC");
    EXPECT_DOUBLE_EQ(t.stif[1][2][2], 20 + 2);
    EXPECT_DOUBLE_EQ(t.stif[1][2][3], (2 + 0.3) / 10);
    // An element below the diagonal: the reader stores the full matrix, not just the upper
    // triangle.
    EXPECT_DOUBLE_EQ(t.stif[0][5][0], 0.05);
    EXPECT_DOUBLE_EQ(t.eq[1][4], 2.4);
    EXPECT_EQ(t.source, dir.file("table.dat"));
}

TEST(StepTypeTable, BadTablesStopWithFileLineAndProblem) {
    struct Case {
        std::string text;
        const char* message;
    };
    std::string bad_number = entry("AA", 10);
    bad_number.replace(bad_number.find("0.01"), 4, "1.5x");
    std::string zero_diagonal = entry("AC", 10);
    zero_diagonal.replace(zero_diagonal.find(" 12 "), 4, " 0 ");
    // K[1][3] = 0.13 becomes 5; K[3][1] stays 0.13.
    std::string asymmetric = entry("AC", 10);
    asymmetric.replace(asymmetric.find(" 0.13 "), 6, " 5 ");
    // Off-diagonals of -50 against diagonals of 10 to 15.
    std::string indefinite = "AC\n";
    // The matrix is symmetric with a positive diagonal, so it passes the checks on both. The
    // factorisation fails at row 1, where the pivot is 10 - 50 * 50 / 10 = -240.
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 6; ++b) {
            indefinite += std::string(a == b ? "10" : "-50") + (b < 5 ? " " : "\n");
        }
    }
    indefinite += "0 0 3.4 0 0 34\n";
    std::string far_rise = entry("AC", 10);
    // The search includes the following value to find the right place in the equilibrium line, but
    // only the first three characters, the rise of 1.2, are replaced.
    far_rise.replace(far_rise.find("1.2 1.3"), 3, "1e200");
    std::string negative_diagonal = entry("AC", 10);
    // Putting a minus sign in front of the first number after the name turns K[0][0] = 10 into
    // -10.
    negative_diagonal.replace(0, 3, "AC\n-");
    const Case cases[] = {
        {entry("AA", 10), "expected the name of entry 2 of 2 (?) but found the end of the file"},
        {entry("AA", 10) + entry("AC", 10) + "AG\n",
         ":17: expected exactly 2 entries but found more data, 'AG'"},
        {bad_number + entry("AC", 10),
         ":2: expected stiffness value K[0][1] of entry 1 of 2 (AA) but found '1.5x'"},
        {entry("AAAAAAAAAA", 10) + entry("AC", 10),
         ":1: expected a step name of at most 9 characters but found 'AAAAAAAAAA'"},
        {entry("AA", 10) + zero_diagonal,
         ":12: expected a positive diagonal element K[2][2] of entry 2 of 2 (AC) but found 0"},
        {entry("AA", 10) + negative_diagonal,
         "expected a positive diagonal element K[0][0] of entry 2 of 2 (AC) but found -10"},
        {entry("AA", 10) + asymmetric,
         ":10: the stiffness matrix of entry 2 of 2 (AC) is not symmetric: K[1][3] = 5 but "
         "K[3][1] = 0.13"},
        {entry("AA", 10) + indefinite,
         ":10: the stiffness matrix of entry 2 of 2 (AC) is not positive definite (its Cholesky "
         "factorisation fails at row 1)"},
        {entry("AA", 10) + far_rise,
         ":16: expected rise (equilibrium) of entry 2 of 2 (AC) within 0 to 10 A but found "
         "1e+200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        try {
            read_table(dir, c.text, 2);
            ADD_FAILURE() << "no error";
        } catch (const mc::InputError& e) {
            // The message must begin with the full path, so the user can tell which table is at
            // fault.
            EXPECT_THAT(e.what(), ::testing::StartsWith(dir.file("table.dat")));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST(StepTypeTable, EveryStepNameOfTheTablesLengthExactlyOnce) {
    TempDir dir;
    EXPECT_STREQ(read_table(dir, full_di_table(), 16).names[15], "TT");
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"AG\n", "AA\n",
         ":17: expected every step name once but found 'AA' again (first at line 1)"},
        {"AG\n", "AX\n",
         ":17: expected a step name of 2 letters A, C, G, T for entry 3 of 16 (AX) "
         "but found 'AX'"},
        {"AG\n", "AAG\n",
         ":17: expected a step name of 2 letters A, C, G, T for entry 3 of 16 "
         "(AAG) but found 'AAG'"},
        {"AG\n", "ag\n", "but found 'ag'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string text = full_di_table();
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        EXPECT_THAT([&] { read_table(dir, text, 16); },
                    ::testing::ThrowsMessage<mc::InputError>(::testing::HasSubstr(c.message)));
    }
}

TEST(StepTypeTable, BundledTablesHaveAllEntriesInOrder) {
    mc::StepTypeTable tetra(mc::kTetraEntries);
    mc::read_step_type_table(tetra, testsupport::data_file("stif_qfm1_k_avg_miniorb.dat"));
    mc::StepTypeTable di(mc::kDiEntries);
    mc::read_step_type_table(di, testsupport::data_file("stif_qfm1_di_k_avg_miniorb.dat"));
    // The entries follow the alphabet with A, C, G, T as digits 0 to 3: ACGT is 0 * 64 + 1 * 16 +
    // 2 * 4 + 3 = 27, and CG is 1 * 4 + 2 = 6.
    EXPECT_STREQ(tetra.names[0], "AAAA");
    EXPECT_STREQ(tetra.names[27], "ACGT");
    EXPECT_STREQ(tetra.names[255], "TTTT");
    EXPECT_STREQ(di.names[6], "CG");
    // Rise near 3.3 angstrom and twist near 34 degrees for every entry.
    for (int e = 0; e < mc::kTetraEntries; ++e) {
        EXPECT_NEAR(tetra.eq[e][2], 3.3, 0.4) << tetra.names[e];
        EXPECT_NEAR(tetra.eq[e][5], 34, 8) << tetra.names[e];
    }
}

// Tables whose entries are told apart by their twist.
mc::StepTypeTable table_of(std::initializer_list<std::pair<const char*, double>> entries) {
    mc::StepTypeTable t(static_cast<int>(entries.size()));
    t.source = "table.dat";
    int e = 0;
    for (const auto& [name, twist] : entries) {
        std::snprintf(t.names[e], mc::kNameSlot, "%s", name);
        // The diagonal repeats the twist value, so a test can check that stiffness and equilibrium
        // came from the same entry.
        for (int a = 0; a < 6; ++a) t.stif[e][a][a] = twist;
        t.eq[e][5] = twist;
        ++e;
    }
    return t;
}

// Builds the table of step names directly, without a sequence file; the number of rows is the
// number of names given.
mc::CharTable names_of(std::initializer_list<const char*> names) {
    mc::CharTable t = mc::char_aloc2d(static_cast<int>(names.size()), mc::kNameSlot);
    int i = 0;
    for (const char* n : names) std::snprintf(t[i++], mc::kNameSlot, "%s", n);
    return t;
}

TEST(Assignment, TetranucleotideWithDinucleotideEnds) {
    const mc::StepTypeTable di = table_of({{"AC", 1}, {"CG", 2}, {"GT", 3}});
    const mc::StepTypeTable tetra = table_of({{"CACG", 10}, {"ACGT", 11}, {"CGTC", 12}});
    const mc::CharTable names = names_of({"CACG", "ACGT", "CGTC"});
    mc::DoubleTable3 stif = mc::dbl_aloc3d(3, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, 3);
    // The first and last steps are looked up by their middle two letters: CACG by AC and CGTC by
    // GT. The tetranucleotide table also has entries for these two names, with 10 and 12, so
    // taking them from the wrong table would show.
    mc::assign_tetra_di(3, names, tetra, di, stif, eq);
    EXPECT_EQ(eq[5][0], 1);   // dinucleotide AC
    EXPECT_EQ(eq[5][1], 11);  // tetranucleotide ACGT
    EXPECT_EQ(eq[5][2], 3);   // dinucleotide GT
    EXPECT_EQ(stif[1][4][4], 11);
}

TEST(Assignment, LastMatchingEntryWins) {
    // TTTT comes last but matches no step, so the result 2 shows that the last matching entry is
    // taken and not simply the last one.
    const mc::StepTypeTable tetra = table_of({{"ACGT", 1}, {"ACGT", 2}, {"TTTT", 3}});
    mc::DoubleTable3 stif = mc::dbl_aloc3d(3, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, 3);
    // The end steps by the dinucleotide of their middle letters, matched on
    // the entries' first two letters only.
    mc::assign_tetra_di(3, names_of({"CACG", "ACGT", "CGTC"}), tetra,
                        table_of({{"AC", 7}, {"ACX", 8}, {"GT", 6}}), stif, eq);
    // ACX matches AC on its first two letters and comes later, so its 8 replaces the 7.
    EXPECT_EQ(eq[5][0], 8);
    EXPECT_EQ(eq[5][1], 2);
    EXPECT_EQ(eq[5][2], 6);
}

TEST(Assignment, StepWithoutEntryNamesTableAndStep) {
    const mc::StepTypeTable tetra = table_of({{"AAAA", 1}});
    const mc::StepTypeTable di = table_of({{"AC", 1}, {"GT", 1}});
    mc::DoubleTable3 stif = mc::dbl_aloc3d(3, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, 3);
    try {
        // The end steps find AC and GT, so the only step without an entry is the middle one, step
        // 1 counted from 0.
        mc::assign_tetra_di(3, names_of({"CACG", "ACGT", "CGTC"}), tetra, di, stif, eq);
        ADD_FAILURE() << "no error";
    } catch (const mc::InputError& e) {
        EXPECT_STREQ(e.what(), "table.dat: expected an entry ACGT for step 1 (ACGT) but found none");
    }
    try {
        // In a chain of two steps both are ends, so the tetranucleotide table is not what is
        // missing an entry: step 1, ACGC, needs the dinucleotide CG, and the table passed here has
        // only AC.
        mc::assign_tetra_di(2, names_of({"CACG", "ACGC"}), tetra, table_of({{"AC", 1}}), stif, eq);
        ADD_FAILURE() << "no error";
    } catch (const mc::InputError& e) {
        EXPECT_STREQ(e.what(), "table.dat: expected an entry CG for step 1 (ACGC) but found none");
    }
}

}  // namespace
