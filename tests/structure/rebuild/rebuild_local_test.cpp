/*
 * Builds atomic helix models from local step parameters and checks them by reading the written PDB
 * files back. ChainTables packs a sequence and its steps into the tables VOLK_build takes, build
 * in the fixture runs it and returns the file path, and fit_pair_frames recovers one frame per
 * pair from the atoms. Those frames are compared with closed formulas or with stepfunc. The parts
 * behind a build are tested separately: the step table, the base set and the shift into the PDB
 * field. A build here needs VELMORA set and the output_velmora directory in place.
 */
#include "structure/rebuild/rebuild_local.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mc/model/sequence.hpp"
#include "mc/run/run_tables.hpp"
#include "structure/dialogue/console.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"
#include "structure/rebuild/helix_model.hpp"
#include "tests/structure/rebuild_support.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using rebuildtest::PairFrame;
using rebuildtest::ScopedEnv;
using structuretest::structure_error;
using testsupport::close_to;

// Coordinates in a PDB file carry three decimals; frames fitted to them
// agree with the built ones to about this much.
constexpr double kFitTol = 2e-3;

// The step names and parameter lines the bare-chain program hands over.
struct ChainTables {
    // A sequence of n + 1 pairs has n steps, so it needs at least two letters. The line table has
    // n + 4 entries because the last pair is named on line n + 3.
    ChainTables(const std::string& seq, const std::vector<std::array<double, 6>>& steps)
        : n(static_cast<int>(seq.size()) - 1),
          names(mc::char_aloc2d(n, mc::kNameSlot)),
          helpars(mc::dbl_aloc2d(6, n)),
          lines(mc::char_aloc2d(n + 4, mc::kEntryLength)) {
        // A C is added at each end so that every step has a name of four letters, the two of the
        // step and one neighbour on each side. GATC becomes CGATCC and gives CGAT, GATC and ATCC.
        const std::string padded = "C" + seq + "C";
        for (int k = 0; k < n; ++k) {
            padded.copy(names[k], 4, static_cast<std::size_t>(k));
            // A short list of steps is repeated along the chain, so one entry describes a uniform
            // helix. The list must not be empty, since its size is the divisor. The table is
            // indexed by parameter first and by step second.
            for (int j = 0; j < 6; ++j)
                helpars[j][k] = steps[static_cast<std::size_t>(k) % steps.size()][j];
        }
        mc::output_str_tetra(lines, n, names, helpars, 0);
    }
    // Declared first because members are initialised in this order and the three tables take their
    // size from n.
    int n;
    mc::CharTable names;
    mc::DoubleTable helpars;
    mc::CharTable lines;
};

// Keeps all output below one temporary root, so a test may build several models side by side.
class VolkBuild : public testing::Test {
  protected:
    // VOLK_build does not create this directory and stops when it can't open its output file.
    void SetUp() override { std::filesystem::create_directory(dir_.path() / "output_velmora"); }
    // The variation number becomes part of the file name: 7 gives structure_000007.pdb. Tests that
    // compare several builds pass different numbers so that the files stay apart.
    std::string build(const ChainTables& t, int variation = 0) {
        VOLK_build(t.n, t.names, t.helpars, variation, t.lines, dir_.path().string());
        return volk_structure_path(dir_.path().string(), variation);
    }
    testsupport::TempDir dir_;
    ScopedEnv velmora_{"VELMORA", rebuildtest::data_root()};
};

// The first index picks x, y or z and the second picks the axis, so a fixed axis_index reads one
// column of the rotation matrix.
double axis(const PairFrame& f, int component, int axis_index) {
    return f.axes[static_cast<std::size_t>(component)][static_cast<std::size_t>(axis_index)];
}

TEST_F(VolkBuild, BFormOriginsAreOneRiseApartAndPairsTurnByTheTwist) {
    // Rise 3.38 and twist 36, nothing else: pair k at height 3.38 (k - 1),
    // turned by 36 (k - 1) degrees about z.
    const ChainTables t("GATTACAGCT", {{0, 0, 3.38, 0, 0, 36}});
    const std::string path = build(t, 7);
    EXPECT_EQ(dir_.file("output_velmora/structure_000007.pdb"), path);
    const auto frames = rebuildtest::fit_pair_frames(path, t.n + 1);
    ASSERT_EQ(10u, frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE(k + 1);
        // The frames count from zero, so k is already the number of steps below the pair.
        const double theta = deg2rad(36.0 * static_cast<double>(k));
        const double expected_origin[3] = {0.0, 0.0, 3.38 * static_cast<double>(k)};
        const double expected_x[3] = {std::cos(theta), std::sin(theta), 0.0};
        const double expected_y[3] = {-std::sin(theta), std::cos(theta), 0.0};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(close_to(expected_origin[i], frames[k].origin[static_cast<std::size_t>(i)],
                                 {kFitTol, 0}));
            EXPECT_TRUE(close_to(expected_x[i], axis(frames[k], i, 0), {kFitTol, 0}));
            EXPECT_TRUE(close_to(expected_y[i], axis(frames[k], i, 1), {kFitTol, 0}));
        }
        EXPECT_TRUE(close_to(1.0, axis(frames[k], 2, 2), {kFitTol, 0}));
    }
}

TEST_F(VolkBuild, FramesFittedToTheModelGiveBackEveryStep) {
    // Each pair seen from the one before it is the step transform of its
    // parameters: rotation T and displacement d of stepfunc.
    const ChainTables t("ACGTTGCAAC", {{0.4, -0.6, 3.3, 4.0, 7.5, 33.0},
                                       {-0.2, 0.9, 3.5, -6.0, -3.0, 38.0},
                                       {0.1, 0.2, 3.1, 0.0, 12.0, 29.0}});
    // Three different steps alternate along the nine, so a step applied in the wrong place shows
    // up as a mismatch.
    const auto frames = rebuildtest::fit_pair_frames(build(t), t.n + 1);
    for (int k = 1; k <= t.n; ++k) {
        SCOPED_TRACE(k);
        DVector step(1, 6);
        // The table counts parameters and steps from zero, while stepfunc takes a vector that
        // starts at one.
        for (int j = 0; j < 6; ++j) step[j + 1] = t.helpars[j][k - 1];
        DMatrix rot(1, 3, 1, 3), mid(1, 3, 1, 3);
        double d[3];
        // DRef gives the plain array one-based indices, so the displacement lands in d[0] to d[2].
        stepfunc(rot, mid, DRef(d, 1, 3), step);
        const PairFrame& a = frames[static_cast<std::size_t>(k - 1)];
        const PairFrame& b = frames[static_cast<std::size_t>(k)];
        for (int r = 0; r < 3; ++r) {
            // Row r of A' (o_b - o_a) and of A' B.
            double disp = 0.0;
            // The difference of the origins is projected on axis r of the earlier pair. The axes
            // are orthonormal, so the transpose of A serves as its inverse and this is the
            // displacement as seen from that pair.
            for (int i = 0; i < 3; ++i)
                disp += axis(a, i, r) * (b.origin[static_cast<std::size_t>(i)] -
                                         a.origin[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(close_to(d[r], disp, {kFitTol, 0}));
            for (int c = 0; c < 3; ++c) {
                double rel = 0.0;
                // Element (r, c) of A' B, the rotation that leads from the earlier pair to the
                // later one.
                for (int i = 0; i < 3; ++i) rel += axis(a, i, r) * axis(b, i, c);
                EXPECT_TRUE(close_to(rot[r + 1][c + 1], rel, {kFitTol, 0}));
            }
        }
    }
}

TEST_F(VolkBuild, StrandTwoIsListedFromTheLastPairDown) {
    const ChainTables t("GATC", {{0, 0, 3.38, 0, 0, 36}});
    const auto m = rebuildtest::read_model(build(t));
    // NDB96 bases: A 21, C 19, G 22, T 20 atoms; pairs G-C A-T T-A C-G.
    ASSERT_EQ(2 * (22 + 21 + 20 + 19), m.num);
    // Strand two is written here in pair order, from pair 1 to pair 4, and the index below turns
    // it around.
    const std::string strand1 = "GATC", strand2 = "CTAG";
    long first_b = 0;
    for (long i = 1; i <= m.num; ++i) {
        // Residue numbers must not fall from one atom to the next, so the atoms of a residue stay
        // together.
        if (i > 1) {
            EXPECT_LE(m.res_num[i - 1], m.res_num[i]) << i;
        }
        const long r = m.res_num[i];
        const bool in_a = r <= 4;
        EXPECT_EQ(in_a ? 'A' : 'B', m.chain[i]) << i;
        // Residues 1 to 4 belong to strand one. Residue 5 reads strand2[3], the G of pair 4, and
        // residue 8 reads strand2[0], the C of pair 1.
        const char letter = in_a ? strand1[static_cast<std::size_t>(r - 1)]
                                 : strand2[static_cast<std::size_t>(2 * 4 - r)];
        EXPECT_EQ(letter, m.res_name[i]) << i;
        if (!in_a && first_b == 0) first_b = i;
    }
    // The first strand-II record is base G of pair 4 (C-G), residue 5.
    EXPECT_EQ(5, m.res_num[first_b]);
    EXPECT_EQ('G', m.res_name[first_b]);
}

TEST_F(VolkBuild, LettersComeFromTheFirstWordOfEachLineAndTheLastFromLineNPlus3) {
    const ChainTables t("GATTACA", {{0.3, 0.1, 3.2, 2.0, 5.0, 31.0}});
    const std::string reference = testsupport::read_file(build(t, 1));
    ChainTables changed("GATTACA", {{0.3, 0.1, 3.2, 2.0, 5.0, 31.0}});
    // Line n + 2 is not read; the last pair is named on line n + 3.
    std::snprintf(changed.lines[t.n + 2], mc::kEntryLength, "X-X 9 9 9 9 9 9\n");
    // The whole text must match even though the variation number differs, so that number may
    // appear in the file name but not in the file.
    EXPECT_EQ(reference, testsupport::read_file(build(changed, 2)));
    // Leading blanks and lower case are accepted. The word c-g replaces the A of the last pair, so
    // strand one now ends in C.
    std::snprintf(changed.lines[t.n + 3], mc::kEntryLength, "  c-g 0 0 0 0 0 0 \n");
    const auto m = rebuildtest::read_model(build(changed, 3));
    long last_a = 0, first_b = 0;
    for (long i = 1; i <= m.num; ++i) {
        if (m.chain[i] == 'A') last_a = i;
        if (m.chain[i] == 'B' && first_b == 0) first_b = i;
    }
    EXPECT_EQ(7, m.res_num[last_a]);
    EXPECT_EQ('C', m.res_name[last_a]);
    // Strand two starts with the partner of the last pair, so residue 8 follows residue 7 and must
    // be the G.
    EXPECT_EQ(8, m.res_num[first_b]);
    EXPECT_EQ('G', m.res_name[first_b]);
}

TEST_F(VolkBuild, TwoPairsTheFirstInTheBuildingFrame) {
    // A single step is the shortest chain ChainTables can describe.
    const ChainTables t("AC", {{0.0, 0.0, 3.38, 0.0, 0.0, 36.0}});
    const auto frames = rebuildtest::fit_pair_frames(build(t), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(close_to(0.0, frames[0].origin[static_cast<std::size_t>(i)], {kFitTol, 0}));
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(close_to(i == c ? 1.0 : 0.0, axis(frames[0], i, c), {kFitTol, 0}));
    }
    EXPECT_TRUE(close_to(3.38, frames[1].origin[2], {kFitTol, 0}));
}

TEST(StepVolk, RowsComeFromTheParameterColumnsRowOneZero) {
    ChainTables t("ACGTA", {{1, 2, 3, 4, 5, 6}, {-1, -2, -3, -4, -5, -6}});
    CMatrix strands = strand_strings();
    DMatrix step_par(1, 5, 1, 6);
    // A value is placed in row 1 beforehand to show that step_VOLK clears the row and does not
    // merely leave it untouched.
    step_par[1][3] = 99.0;
    long num = 0;
    step_VOLK(num, strands, step_par, t.n, t.helpars, t.lines);
    EXPECT_EQ(5, num);
    EXPECT_STREQ("ACGTA", strands[1].data());
    EXPECT_STREQ("TGCAT", strands[2].data());
    for (long j = 1; j <= 6; ++j) EXPECT_EQ(0.0, step_par[1][j]);
    // Row k describes the step that leads to pair k, so it takes column k - 2 of the zero-based
    // table: row 2 gets the first step.
    for (long k = 2; k <= 5; ++k)
        for (long j = 1; j <= 6; ++j)
            EXPECT_EQ(t.helpars[static_cast<int>(j - 1)][static_cast<int>(k - 2)], step_par[k][j]);
}

TEST(StandardBaseSet, PairsFromBasesReadOnceEqualPairsReadFromTheFiles) {
    ScopedEnv velmora("VELMORA", rebuildtest::data_root());
    const std::string prefix = velmora_path("/BaseGeo/NDB96_");
    StandardBaseSet set(prefix);
    DVector bp(1, 6);
    const double values[6] = {0.2, -0.1, 0.3, 5.0, -11.0, 2.0};
    for (long j = 1; j <= 6; ++j) bp[j] = values[j - 1];
    // GA and CC are not complementary, so the two ways must also agree where the bases do not
    // match.
    for (const char* pair : {"AT", "TA", "GC", "CG", "GA", "CC"}) {
        SCOPED_TRACE(pair);
        long a1 = 0, a2 = 0, b1 = 0, b2 = 0;
        CMatrix na1, na2, nb1, nb2;
        DMatrix xa1, xa2, xb1, xb2;
        // This overload reads both base files for each pair; the next one takes bases that the set
        // already holds.
        set_bp(a1, a2, na1, na2, xa1, xa2, pair, bp, 0, prefix);
        set_bp(b1, b2, nb1, nb2, xb1, xb2, set.base(pair[0], 1), set.base(pair[1], 1), bp, 0);
        // The counts are asserted first because the loops below index both results with the same
        // i.
        ASSERT_EQ(a1, b1);
        ASSERT_EQ(a2, b2);
        for (long i = 1; i <= a1; ++i) {
            EXPECT_STREQ(na1[i].data(), nb1[i].data());
            // Exact equality is intended: where the bases come from must not change a single bit
            // of the coordinates.
            for (long c = 1; c <= 3; ++c) EXPECT_EQ(xa1[i][c], xb1[i][c]);
        }
        for (long i = 1; i <= a2; ++i)
            for (long c = 1; c <= 3; ++c) EXPECT_EQ(xa2[i][c], xb2[i][c]);
    }
}

TEST_F(VolkBuild, AModelBeyondThePdbCoordinateFieldIsMovedIntoItAndSaysSo) {
    // 700 pairs 15 angstrom apart: 10485 angstrom of helix from the origin
    // up, beyond the 9999.999 the field holds (its whole width would do).
    const ChainTables t(std::string(700, 'A'), {{0, 0, 15.0, 0, 0, 36}});
    testing::internal::CaptureStdout();
    const std::string path = build(t);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(path + ": the model is moved by ("), std::string::npos) << out;
    EXPECT_NE(out.find(") angstrom so that its coordinates fit the PDB format\n"), std::string::npos);

    int remarks = 0;
    double low = 0, high = 0, low_z = 0, high_z = 0;
    long atoms = 0;
    for (const std::string& line : testsupport::read_lines(path)) {
        if (line.rfind("REMARK MODEL TRANSLATED BY ", 0) == 0) ++remarks;
        if (line.rfind("ATOM", 0) != 0) continue;
        for (int k = 0; k < 3; ++k) {
            // In an ATOM record x, y and z are three fields of eight characters, which start at
            // offsets 30, 38 and 46.
            const double v = std::stod(line.substr(30 + 8 * k, 8));
            // The first value read sets both limits. Starting from zero would report a limit that
            // no atom has.
            low = atoms == 0 && k == 0 ? v : std::min(low, v);
            high = atoms == 0 && k == 0 ? v : std::max(high, v);
        }
        const double z = std::stod(line.substr(46, 8));
        low_z = atoms == 0 ? z : std::min(low_z, z);
        // The counter goes up in this last statement only, so all the tests for the first atom
        // above still see zero.
        high_z = atoms++ == 0 ? z : std::max(high_z, z);
    }
    EXPECT_EQ(remarks, 1);
    // Eight characters with three decimals hold values from -999.999 to 9999.999.
    EXPECT_GE(low, -999.999);
    EXPECT_LE(high, 9999.999);
    // The model may be moved but not squeezed, so the distance between its ends must stay beyond
    // 10000.
    EXPECT_GT(high_z - low_z, 10000.0);  // the helix keeps its length
}

TEST(PdbFittingShift, WholeAngstromMovesIntoTheFieldOnlyWhereNeeded) {
    // The shift is the smallest whole number that suffices: -1200.5 + 201 = -999.5 fits, while 200
    // would leave -1000.5. At the upper end 10500 - 501 = 9999 fits, while 500 would leave 10000.
    // Values exactly on both limits are not moved.
    const struct {
        double low, high;
        double shift;
    } cases[] = {{-999.999, 9999.999, 0}, {-1200.5, 100.0, 201}, {0.0, 10500.0, -501},
                 {-5000.0, 4000.0, 4001}};
    for (const auto& c : cases) {
        DMatrix xyz(1, 2, 1, 3);
        for (long k = 1; k <= 3; ++k) xyz[1][k] = xyz[2][k] = 0.0;
        // Only y is out of range, so the shifts for x and z must stay zero; each axis is treated
        // separately.
        xyz[1][2] = c.low;
        xyz[2][2] = c.high;
        const std::array<double, 3> shift = pdb_fitting_shift(2, xyz);
        EXPECT_EQ(shift[0], 0.0);
        EXPECT_EQ(shift[1], c.shift) << c.low << " .. " << c.high;
        EXPECT_EQ(shift[2], 0.0);
    }
    DMatrix wide(1, 2, 1, 3);
    for (long k = 1; k <= 3; ++k) wide[1][k] = wide[2][k] = 0.0;
    // The field spans 10999.998 in all, so no shift can bring both 0 and 12000 inside it.
    wide[2][3] = 12000.0;
    EXPECT_THAT(structure_error([&] { pdb_fitting_shift(2, wide); }),
                testing::HasSubstr("more than a PDB coordinate field holds"));
}

TEST(VolkBuildErrors, StopsInOrder) {
    ScopedEnv velmora("VELMORA", rebuildtest::data_root());
    testsupport::TempDir dir;
    const ChainTables t("GATTACA", {{0, 0, 3.38, 0, 0, 36}});
    // No output_velmora below the root: the output file can't be opened.
    EXPECT_EQ(structure_error(
                  [&] { VOLK_build(t.n, t.names, t.helpars, 0, t.lines, dir.path().string()); }),
              "Failed to open file ...");
    // A base letter that is no letter would change the base file's name.
    ChainTables odd("GATTACA", {{0, 0, 3.38, 0, 0, 36}});
    odd.lines[4][0] = '/';
    // With the directory in place the output file is no longer a reason to stop, so the error must
    // come from the letter.
    std::filesystem::create_directory(dir.path() / "output_velmora");
    EXPECT_EQ(structure_error([&] {
                  VOLK_build(odd.n, odd.names, odd.helpars, 0, odd.lines, dir.path().string());
              }),
              "Base pair 3 has no base letter A..Z: '/'");
}

}  // namespace
