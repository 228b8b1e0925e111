/*
 * Checks the text tables a run writes, and two observables computed from its coordinates, against
 * literal text and values worked out by hand. Small helpers build the inputs: a tree of output
 * directories, a table of step names and a table of helical parameters whose values tell their own
 * position. The parameter tables are checked entry by entry in memory and, on request, in the file
 * written from them. The other writers get a root directory and numbers that go into the file
 * name, and the file is read back whole, so a changed blank or decimal fails. Counts of zero,
 * below zero or beyond the data are tried next to the normal ones.
 */
#include "mc/run/run_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mc/base/errors.hpp"
#include "tests/support/files.hpp"
#include "tests/support/tolerance.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::read_file;

// The directories have to stand before a writer is called: a table whose directory is absent ends
// in mc::Error, as the bare directory further down shows. Each test makes its own tree, so no file
// of one test can meet another's.
struct OutputTree {
    OutputTree() {
        for (const char* dir : {"output_acc", "output_velmora", "output_dnaflex"}) {
            fs::create_directory(dir_.path() / dir);
        }
    }
    std::string root() const { return dir_.path().string(); }
    fs::path file(const std::string& relative) const { return dir_.path() / relative; }
    testsupport::TempDir dir_;
};

// A row holds 10 characters and strcpy does not check, so a name may have at most 9 letters and
// its end mark.
mc::CharTable step_names(std::vector<const char*> names) {
    mc::CharTable t = mc::char_aloc2d(static_cast<int>(names.size()), 10);
    for (int i = 0; i < t.rows(); ++i) std::strcpy(t[i], names[i]);
    return t;
}

// helpars 6 x count with parameter p of step s = 10 s + p + 0.5.
mc::DoubleTable numbered_helpars(int count) {
    mc::DoubleTable h = mc::dbl_aloc2d(6, count);
    for (int p = 0; p < 6; ++p) {
        // The parameter is the first index and the step the second. Twist, p = 5, of step 1 is 10
        // + 5 + 0.5 = 15.5, so a swapped index shows in the text.
        for (int s = 0; s < count; ++s) h[p][s] = 10.0 * s + p + 0.5;
    }
    return h;
}

TEST(ParameterTable, DinucleotideLayoutWithItsEmptyEntry) {
    // Two steps join three base pairs. Two heading lines, three pairs and the entry left empty at
    // index 4 make six entries. The first pair has no step before it and gets zeros; "AC" gives it
    // the A, and each step's second letter names the pair that follows.
    mc::CharTable entries = mc::char_aloc2d(6, mc::kEntryLength);
    mc::output_str_di(entries, 2, step_names({"AC", "CG"}), numbered_helpars(2), 0);
    EXPECT_STREQ(entries[0], "3 base-pairs \n");
    EXPECT_STREQ(entries[1], "Shift  Slide    Rise    Tilt    Roll   Twist \n");
    EXPECT_STREQ(entries[2], "A-T 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 \n");
    EXPECT_STREQ(entries[3], "C-G 0.500000 1.500000 2.500000 3.500000 4.500000 5.500000 \n");
    EXPECT_STREQ(entries[4], "");
    EXPECT_STREQ(entries[5], "G-C 10.500000 11.500000 12.500000 13.500000 14.500000 15.500000 \n");
}

TEST(ParameterTable, TetranucleotideNamesAndTheBareChainFile) {
    testsupport::TempDir cwd;
    fs::create_directory(cwd.path() / "output_dnaflex");
    // The coordinates file is named relative to the current directory, as the call takes no root.
    // Declared after the directory, this object is destroyed before it.
    testsupport::ScopedCwd in(cwd.path());
    mc::CharTable entries = mc::char_aloc2d(7, mc::kEntryLength);
    // The middle letters count here: G from the first name's second letter, then the third letter
    // of each name, A, T and C.
    const mc::CharTable names = step_names({"CGAT", "GATC", "ATCC"});
    mc::output_str_tetra(entries, 3, names, numbered_helpars(3), 4);
    // Without the last argument only the table in memory is filled.
    EXPECT_FALSE(fs::exists("output_dnaflex/output_coordinates_000004.dat"));

    mc::output_str_tetra(entries, 3, names, numbered_helpars(3), 4, mc::CoordinatesFile::write);
    EXPECT_EQ(entries[2][0], 'G');
    EXPECT_EQ(entries[3][0], 'A');
    EXPECT_EQ(entries[4][0], 'T');
    EXPECT_EQ(entries[6][0], 'C');
    // The file has no line for the empty entry, so its pairs follow each other directly.
    EXPECT_EQ(read_file("output_dnaflex/output_coordinates_000004.dat"),
              "4 base-pairs \nShift  Slide    Rise    Tilt    Roll   Twist \n"
              "G-C 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 \n"
              "A-T 0.500000 1.500000 2.500000 3.500000 4.500000 5.500000 \n"
              "T-A 10.500000 11.500000 12.500000 13.500000 14.500000 15.500000 \n"
              "C-G 20.500000 21.500000 22.500000 23.500000 24.500000 25.500000 \n");
}

TEST(ParameterTable, RefusesWhatWouldCorruptTheTable) {
    const mc::CharTable names = step_names({"AC", "CG"});
    // One entry short of the six that two steps need.
    mc::CharTable small = mc::char_aloc2d(5, mc::kEntryLength);
    EXPECT_THROW(mc::output_str_di(small, 2, names, numbered_helpars(2), 0), mc::Error);
    mc::CharTable entries = mc::char_aloc2d(6, mc::kEntryLength);
    EXPECT_THROW(mc::output_str_di(entries, 0, names, numbered_helpars(2), 0), mc::Error);
    mc::DoubleTable huge = numbered_helpars(2);
    // Printed in full this is 96 digits, a point and 6 decimals, 103 characters. It is the last
    // value of the last step.
    huge[5][1] = 1e95;  // "%lf" of it needs more than a slot
    EXPECT_THROW(mc::output_str_di(entries, 2, names, huge, 0), mc::Error);
    testsupport::TempDir cwd;
    testsupport::ScopedCwd in(cwd.path());
    // The table itself fits this time; what fails is the file, as the new current directory has no
    // output_dnaflex.
    EXPECT_THROW(
        mc::output_str_di(entries, 2, names, numbered_helpars(2), 0, mc::CoordinatesFile::write),
        mc::Error);
    // An unknown letter gets a placeholder instead of an error.
    EXPECT_EQ(mc::complement_base('X'), 'N');
}

TEST(HelicalRow, ValuesBlankSeparatedThenAnEmptyLine) {
    mc::DoubleTable h = mc::dbl_aloc2d(6, 3);
    h[4][0] = 1, h[4][1] = 2, h[4][2] = 3;
    mc::CharTable entries = mc::char_aloc2d(4, mc::kEntryLength);
    mc::write_hel_coord_in_table(entries, 3, h, 4);
    std::string row;
    // The entries are joined before comparing, so the test fixes the text but not which entry
    // carries the line breaks.
    for (int e = 0; e <= 3; ++e) row += entries[e];
    EXPECT_EQ(row, "1.000000 2.000000 3.000000\n\n");
    // The parameter table has three columns, so a fourth value would lie beyond its row.
    EXPECT_THROW(mc::write_hel_coord_in_table(entries, 4, h, 4), mc::Error);
}

TEST(MoveTables, NamesAndLine) {
    OutputTree tree;
    mc::RunSettings s;
    s.it_mc = 3000;
    const std::vector<int> moves{4, 17, 4};
    const std::pair<mc::MoveTable, const char*> tables[] = {
        {mc::MoveTable::every_move, "acc_dna_mc"},
        {mc::MoveTable::overlap_free, "acc_vol"},
        {mc::MoveTable::accepted, "acc_wholemc"}};
    for (const auto& [kind, name] : tables) {
        mc::write_acc_mc_moves_in_table(kind, moves, 3, s, tree.root());
        const fs::path file = tree.file(std::string("output_acc/") + name +
                                        "_mcsteps_1_mc_3000_metr_2_simann_2_1.dat");
        EXPECT_EQ(read_file(file), "4 17 4 \n") << file;
    }
    const fs::path whole =
        tree.file("output_acc/acc_wholemc_mcsteps_1_mc_3000_metr_2_simann_2_1.dat");
    // Zero moves still end the line, while a negative count leaves an empty file. Both replace the
    // line written by the loop above.
    mc::write_acc_mc_moves_in_table(mc::MoveTable::accepted, moves, 0, s, tree.root());
    EXPECT_EQ(read_file(whole), "\n");
    mc::write_acc_mc_moves_in_table(mc::MoveTable::accepted, moves, -1, s, tree.root());
    EXPECT_EQ(read_file(whole), "");
    // Four moves are asked of a vector of three.
    EXPECT_THROW(mc::write_acc_mc_moves_in_table(mc::MoveTable::accepted, moves, 4, s, tree.root()),
                 mc::Error);
}

TEST(RunTables, EnergyIndependenceAndOverlapTables) {
    OutputTree tree;
    mc::DoubleTable rows = mc::dbl_aloc2d(2, 10);
    // Row 0 stays as allocated and is expected to print as zeros. The last two of the ten columns
    // are not printed.
    for (int c = 0; c < 8; ++c) rows[1][c] = c + 0.25;
    const fs::path energies = tree.file("output_velmora/energies_000000.dat");
    const std::string header =
        "psi acc_mc e_lj_bp_bpfl e_dh_ph_phfl e_nucl_lj e_nucl_dh endenergy/acc tot_en \n";
    mc::write_energy_in_table(2, 0, rows, tree.root());
    EXPECT_EQ(read_file(energies), header +
                                       "0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000\n"
                                       "0.250 1.250 2.250 3.250 4.250 5.250 6.250 7.250\n");
    // With no rows the heading remains; a negative count drops that too.
    mc::write_energy_in_table(0, 0, rows, tree.root());
    EXPECT_EQ(read_file(energies), header);
    mc::write_energy_in_table(-1, 0, rows, tree.root());
    EXPECT_EQ(read_file(energies), "");

    const fs::path indep = tree.file("output_velmora/independence_000003.dat");
    mc::write_indep_in_table(1, 3, rows, tree.root());
    EXPECT_EQ(read_file(indep),
              "psi acc_mc tot_en sed_co rg\n0.000 0.000 0.00000 0.00000 0.00000\n");
    mc::write_indep_in_table(-2, 3, rows, tree.root());
    EXPECT_EQ(read_file(indep), "");

    const std::vector<int> flags{0, 0, 1};
    mc::write_vol_olap_in_table(3, 0, flags, tree.root());
    EXPECT_EQ(read_file(tree.file("output_velmora/vol_olap_000000.dat")), "0\n0\n1\n");

    testsupport::TempDir bare;
    // Even a table without rows needs its directory.
    EXPECT_THROW(mc::write_energy_in_table(0, 0, rows, bare.path().string()), mc::Error);
}

TEST(RunTables, ParameterFileLayout) {
    OutputTree tree;
    mc::RunSettings s;
    s.it_mc = 3000;
    // The rates in the file are 1500 / 3000 = 0.5 and 750 / 3000 = 0.25. The energy is rounded to
    // four decimals in the file name, -12.3457, but keeps six inside the file.
    mc::RunResult r{-12.34567, 3000, 1500, 750};
    const std::vector<int> positions{10, 180, 350};
    mc::write_pars_in_file("seq/linker.dat", positions, s, r, tree.root());
    const fs::path file =
        tree.file("output_velmora/pars_mcsteps_1_mc_3000_metr_2_simann_2_tot_en_-12.3457.dat");
    EXPECT_EQ(read_file(file),
              "Sequence seq/linker.dat \n"
              "Nucleosome positions 10 180 350 \n\n"
              "Selection 3 \nit_mcsteps 1 \nit_prog 1 \nit_mc 3000 \nmetr_on 2 \ndo_sim_ann 2 \n"
              "tmax 5000.000000 \nfactor 0.950000 \nlj_cut_up 200.000000 \ndh_cut_up 200.000000 \n"
              "rnd_start 2 \nacc 7 \nacc_ph 14 \n"
              "e_lj 0.000000 \ne_dh 0.000000 \nFinal total energy tot_en -12.345670 \n"
              "Acceptance rate for Volume overlap: 0.500000\n"
              "Acceptance rate for overall MC: 0.250000\n");
    // No moves at all give a rate of 0, not the NaN of 0 / 0.
    EXPECT_EQ(mc::acceptance_rate(0, 0), 0.0);
}

TEST(Observables, KirkwoodSedimentationAndRadiusOfGyration) {
    mc::DoubleTable d = mc::dbl_aloc2d(3, 3);
    d[0][1] = 100.0;
    d[1][0] = 1.0;  // below the diagonal: not read
    // For n cores the value is 11.1 (1 + 109.2 / n times the sum of 1 / distance over the pairs).
    // Here that is 109.2 / 2 = 54.6 times 1 / 100.
    EXPECT_TRUE(
        testsupport::close_to(11.1 * (1 + 54.6 * 0.01), mc::calc_sed_coeff(2, d), {0, 1e-14}));
    EXPECT_TRUE(testsupport::close_to(17.1606, mc::calc_sed_coeff(2, d), {1e-12, 0}));
    // A single core has no pair, so the sum is empty and the bare factor remains.
    EXPECT_EQ(mc::calc_sed_coeff(1, d), 11.1);
    // The three pairs add 1/100, 1/50 and 1/80.
    d[0][2] = 50.0, d[1][2] = 80.0;
    EXPECT_TRUE(testsupport::close_to(11.1 * (1 + 109.2 / 3 * (0.01 + 0.02 + 0.0125)),
                                      mc::calc_sed_coeff(3, d), {0, 1e-14}));
    EXPECT_THROW(mc::calc_sed_coeff(0, d), mc::Error);

    mc::DoubleTable p = mc::dbl_aloc2d(4, 3);
    // Points at 0 and 2 lie 1 from their centre. Rows 2 and 3 are still zero and must not count:
    // with all four rows the result would be about 0.87.
    p[1][0] = 2.0;
    EXPECT_DOUBLE_EQ(mc::calc_rg(2, p), 1.0);
    // A square of side 2: every corner sqrt(2) from the centre.
    p[2][1] = 2.0, p[3][0] = 2.0, p[3][1] = 2.0;
    EXPECT_DOUBLE_EQ(mc::calc_rg(4, p), std::sqrt(2.0));
    EXPECT_THROW(mc::calc_rg(0, p), mc::Error);
}

}  // namespace
