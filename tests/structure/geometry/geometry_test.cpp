/*
 * Checks the routines that place bases and base pairs in space against answers computed
 * independently. The first tests compare step, pair and axis rotations with products of elementary
 * rotations or with Rodrigues' formula. The fixture tests build pairs from base files and measure
 * distances, angles and frames on the resulting atoms, or feed in altered files and compare the
 * error text. These files are located through the VELMORA environment variable, so tests that
 * change it must put it back. Library vectors and matrices are indexed from 1, while the
 * std::array expectations are indexed from 0.
 */
#include "structure/geometry/geometry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "structure/analysis/params.hpp"
#include "structure/geometry/base_frames.hpp"
#include "structure/io/files.hpp"
#include "structure/numerics/vecmat.hpp"
#include "tests/structure/structure_error.hpp"
#include "tests/support/files.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/tolerance.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;
using testsupport::close_to;

using Row6 = std::array<double, 6>;
using M3 = std::array<std::array<double, 3>, 3>;

// Copies six parameters from 0-based to 1-based storage: r[0] becomes v[1] and r[5] becomes v[6].
DVector row(const Row6& r) {
    DVector v(1, 6);
    for (long i = 1; i <= 6; ++i) v[i] = r[static_cast<std::size_t>(i - 1)];
    return v;
}

// Products of elementary rotations, for the expected values.
DMatrix rot(char axis, double angle) {
    // The conditional selects the function to call; any axis letter other than 'x' or 'y' gives
    // the z rotation. Angles are in degrees.
    DMatrix r(1, 3, 1, 3);
    (axis == 'x' ? rotx : axis == 'y' ? roty : rotz)(r, angle);
    return r;
}
// Returns the product a b by value, so expected matrices can be written as nested products read
// from left to right.
DMatrix mul(const DMatrix& a, const DMatrix& b) {
    DMatrix o(1, 3, 1, 3);
    mul_dmatrix(o, a, b, 3, 3, 3, 3);
    return o;
}
DMatrix identity() {
    DMatrix i(1, 3, 1, 3);
    identity_dmatrix(i, 3);
    return i;
}

// With tol 0.0 both tolerance fields are zero; callers use that where the result must come out
// exactly rather than within rounding.
void expect_matrix(const DMatrix& expected, const DMatrix& actual, double tol = 1e-12) {
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            EXPECT_TRUE(close_to(expected[i][j], actual[i][j], {tol, 0}))
                << "[" << i << "][" << j << "]";
}
// Only the expected side is shifted by one, because actual is a 1-based view.
void expect_vector(const std::array<double, 3>& expected, DCRef actual, double tol = 1e-12) {
    for (long i = 1; i <= 3; ++i)
        EXPECT_TRUE(close_to(expected[static_cast<std::size_t>(i - 1)], actual[i], {tol, 0})) << i;
}
// Treats v as a column vector and returns m v. The sums accumulate in place, so o has to start at
// zero.
std::array<double, 3> apply(const DMatrix& m, const std::array<double, 3>& v) {
    std::array<double, 3> o{};
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            o[static_cast<std::size_t>(i - 1)] += m[i][j] * v[static_cast<std::size_t>(j - 1)];
    return o;
}

// With a single bend the step matrix has a closed form: half the twist, the whole bend, half the
// twist. For twist 36 and roll 12 that is 18 degrees about z, 12 about y and 18 about z. The
// mid-step frame stops halfway, at 18 about z and 6 about y. Columns four to six of a step are
// tilt, roll and twist.
TEST(StepFunc, ClosedFormsOfTheSpecialSteps) {
    struct Case {
        const char* label;
        Row6 step;
        DMatrix t, tm;
    };
    const double tw = 36.0, rho = 12.0, tau = 7.0;
    const Case cases[] = {
        {"tilt and roll zero", {0.5, -1.0, 3.4, 0, 0, tw}, rot('z', tw), rot('z', tw / 2)},
        {"negative twist", {0, 0, 3.4, 0, 0, -50}, rot('z', -50), rot('z', -25)},
        {"roll alone",
         {0, 0, 3.4, 0, rho, tw},
         mul(mul(rot('z', tw / 2), rot('y', rho)), rot('z', tw / 2)),
         mul(rot('z', tw / 2), rot('y', rho / 2))},
        {"tilt alone",
         {0.1, 0.2, 3.3, tau, 0, tw},
         mul(mul(rot('z', tw / 2), rot('x', tau)), rot('z', tw / 2)),
         mul(rot('z', tw / 2), rot('x', tau / 2))},
        {"negative tilt alone",
         {0, 0, 3.3, -tau, 0, tw},
         mul(mul(rot('z', tw / 2), rot('x', -tau)), rot('z', tw / 2)),
         mul(rot('z', tw / 2), rot('x', -tau / 2))},
        {"all zero", {0, 0, 0, 0, 0, 0}, identity(), identity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DMatrix t(1, 3, 1, 3), tm(1, 3, 1, 3);
        DVector d(1, 3);
        // The outputs are the step matrix, the mid-step frame and the translation; all three are
        // checked for every case.
        stepfunc(t, tm, d, row(c.step));
        expect_matrix(c.t, t);
        expect_matrix(c.tm, tm);
        // The translation is along the mid-step axes.
        expect_vector(apply(c.tm, {c.step[0], c.step[1], c.step[2]}), d);
    }
}

// Repeats one step ten times and accumulates origin and orientation. Ten twists of 36 degrees
// close the full turn, and ten rises of 3.38 add up to 33.8, so errors in composing the frames
// would show up in either total.
TEST(StepFunc, FramesChainIntoAHelix) {
    // Rise 3.38 and twist 36: origins 3.38 apart on z, each pair turned 36 degrees.
    DMatrix r = identity(), t(1, 3, 1, 3), tm(1, 3, 1, 3);
    DVector o(1, 3), d(1, 3), step = row({0, 0, 3.38, 0, 0, 36});
    for (int k = 1; k <= 10; ++k) {
        stepfunc(t, tm, d, step);
        DMatrix rt(1, 3, 1, 3);
        DVector move(1, 3);
        // dvec_x_dmtx multiplies a row vector by a matrix, so the transpose is passed to get R d,
        // the step translation turned into global axes.
        tr_dmatrix(rt, r, 3, 3);
        dvec_x_dmtx(move, d, rt, 3, 3, 3);
        // The origin moves before r is updated, since d is expressed relative to the frame the
        // step starts from. Updating r first would turn the translation by one step too many.
        for (long i = 1; i <= 3; ++i) o[i] += move[i];
        r = mul(r, t);
    }
    expect_vector({0, 0, 33.8}, o, 1e-12);
    expect_matrix(rot('z', 360.0), r, 1e-12);
}

// The last three parameters turn about x, y and z in that order: buckle, propeller, opening.
// bpfunc returns no middle frame, so mid is checked only through the origin: a buckle of 10
// rotates the translation by 5 degrees.
TEST(BpFunc, ClosedFormsOfTheSpecialPairs) {
    struct Case {
        const char* label;
        Row6 bp;
        DMatrix r, mid;
    };
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0, 0, 0}, identity(), identity()},
        {"translations alone", {0.3, -0.2, 0.1, 0, 0, 0}, identity(), identity()},
        {"buckle alone", {0.3, 0, 0, 10, 0, 0}, rot('x', 10), rot('x', 5)},
        {"opening alone", {0, 0.2, 0, 0, 0, 8}, rot('z', 8), rot('z', 4)},
        {"negative opening", {0, 0.2, 0, 0, 0, -8}, rot('z', -8), rot('z', -4)},
        {"propeller alone", {0, 0, 0.4, 0, -14, 0}, rot('y', -14), rot('y', -7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DMatrix r(1, 3, 1, 3);
        DVector o(1, 3);
        bpfunc(r, o, row(c.bp));
        expect_matrix(c.r, r);
        expect_vector(apply(c.mid, {c.bp[0], c.bp[1], c.bp[2]}), o);
    }
}

// Rodrigues' formula for the rotation by angle about the unit axis u.
DMatrix rodrigues(std::array<double, 3> u, double angle) {
    // Scaling to unit length lets cases give axes of any nonzero length. The array is passed by
    // value, so the caller's axis is unchanged.
    const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (auto& x : u) x /= n;
    const double c = std::cos(angle * kPi / 180), s = std::sin(angle * kPi / 180);
    // The cross-product matrix of u: multiplying it by a vector w gives u x w. It supplies the
    // sine term below, and its signs fix the right-handed sense.
    const double k[3][3] = {{0, -u[2], u[1]}, {u[2], 0, -u[0]}, {-u[1], u[0], 0}};
    DMatrix r(1, 3, 1, 3);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j)
            r[i][j] =
                (i == j ? c : 0.0) + s * k[i - 1][j - 1] +
                (1 - c) * u[static_cast<std::size_t>(i - 1)] * u[static_cast<std::size_t>(j - 1)];
    return r;
}

// The cases include axes that are not of unit length, a reversed z axis, a negative angle and a
// half turn, where the sine term vanishes and the (1 - c) term reaches its largest value.
TEST(ArbRot, RotatesRightHandedAboutTheAxis) {
    struct Case {
        std::array<double, 3> axis;
        double angle;
    };
    const Case cases[] = {{{0, 0, 1}, 30},   {{0, 0, -2}, 30},       {{1, 0, 0}, -45},
                          {{1, 2, 3}, 77.5}, {{-1, 0.5, -0.2}, 180}, {{0.3, -0.4, 0}, 12}};
    for (const Case& c : cases) {
        DMatrix r(1, 3, 1, 3);
        DVector axis(1, 3);
        for (long i = 1; i <= 3; ++i) axis[i] = c.axis[static_cast<std::size_t>(i - 1)];
        arbrot(r, axis, c.angle);
        expect_matrix(rodrigues(c.axis, c.angle), r, 1e-12);
    }
    DMatrix r(1, 3, 1, 3);
    DVector z(1, 3);
    // About +z the result must also equal the elementary z rotation, which ties the sense of
    // rotation to something other than the Rodrigues helper.
    z[3] = 1.0;
    arbrot(r, z, 30.0);
    expect_matrix(rot('z', 30.0), r, 1e-15);
    DVector tiny(1, 3);
    // An axis this short has no usable direction, so the expected result is exactly the identity
    // whatever the angle.
    tiny[1] = 1e-8;
    arbrot(r, tiny, 50.0);
    expect_matrix(identity(), r, 0.0);
}

// The two vectors along z come first because their cross product with z is zero and gives no
// rotation axis. The general vectors then have to land on (0, 0, length).
TEST(AlignZ, CarriesTheVectorOntoPlusZ) {
    DMatrix r(1, 3, 1, 3);
    DVector v(1, 3);
    v[3] = 5.0;
    alignz(r, v);
    expect_matrix(identity(), r, 0.0);
    // For the opposite direction any perpendicular axis would do; the expected choice is a half
    // turn about x.
    v[3] = -1.0;
    alignz(r, v);
    expect_matrix(rot('x', 180.0), r, 1e-15);

    for (const std::array<double, 3>& u :
         {std::array<double, 3>{1, 2, 3}, {-3, 0.1, -0.5}, {0, -4, 0}}) {
        for (long i = 1; i <= 3; ++i) v[i] = u[static_cast<std::size_t>(i - 1)];
        alignz(r, v);
        // A rotation keeps length, so {1, 2, 3} must end at (0, 0, sqrt(14)), about 3.742 on z.
        const double n = mag_dvector(v, 3);
        DVector out(1, 3);
        for (long i = 1; i <= 3; ++i)
            for (long j = 1; j <= 3; ++j) out[i] += r[i][j] * v[j];
        expect_vector({0, 0, n}, out, 1e-12);
        DMatrix rt(1, 3, 1, 3);
        tr_dmatrix(rt, r, 3, 3);
        // The product with the transpose is the identity only for an orthogonal matrix, which the
        // mapping of a single vector would not establish.
        expect_matrix(identity(), mul(r, rt), 1e-12);
    }
}

// ---- Base pairs from the shipped standard bases ---------------------------

class StructureData : public testing::Test {
  protected:
    // Points VELMORA at the shipped data for each test. The earlier value is copied into a string
    // before setenv, because the pointer from getenv may not survive the change.
    void SetUp() override {
        root_ = (testsupport::data_dir() / "structure").string();
        const char* old = std::getenv("VELMORA");
        if (old != nullptr) old_ = old, had_ = true;
        setenv("VELMORA", root_.c_str(), 1);
    }
    // Runs after each test in this fixture, so tests may redirect VELMORA themselves without
    // restoring it.
    void TearDown() override {
        if (had_)
            setenv("VELMORA", old_.c_str(), 1);
        else
            unsetenv("VELMORA");
    }
    // The start of a base file's path; a base letter and ".pdb" complete it, as in prefix() +
    // "G.pdb".
    std::string prefix() const { return root_ + "/BaseGeo/NDB96_"; }
    std::string root_, old_;
    // Separates a variable that was unset from one that was set to an empty string, since old_ is
    // empty in both cases.
    bool had_ = false;
};

struct PairAtoms {
    long n1 = 0, n2 = 0;
    CMatrix names1, names2;
    DMatrix xyz1, xyz2;
};

PairAtoms build(const std::string& bp, const Row6& par, const std::string& prefix) {
    PairAtoms p;
    set_bp(p.n1, p.n2, p.names1, p.names2, p.xyz1, p.xyz2, bp, row(par), get_xdir(36.0), prefix);
    return p;
}

// Finds the first row whose name matches exactly, including the padding blank, so "N6" would not
// find "N6 ". A missing name fails the test without stopping it, and row 1 is returned so the
// caller still has an index to use.
long atom(const CMatrix& names, long n, const char* name) {
    for (long i = 1; i <= n; ++i)
        if (std::strcmp(names[i].data(), name) == 0) return i;
    ADD_FAILURE() << "no atom " << name;
    return 1;
}

double distance(const DMatrix& a, long i, const DMatrix& b, long j) {
    double s = 0.0;
    for (long k = 1; k <= 3; ++k) s += (a[i][k] - b[j][k]) * (a[i][k] - b[j][k]);
    return std::sqrt(s);
}

// All six parameters are zero, so the distances follow from the base files and the flat placement
// alone.
TEST_F(StructureData, FlatPairsHaveWatsonCrickGeometry) {
    struct Case {
        const char* bp;
        std::vector<std::pair<const char*, const char*>> hbonds;  // strand I atom, strand II atom
    };
    // TA and CG repeat AT and GC with the atoms of each bond swapped, so both bases of a pair are
    // tried on both strands.
    const Case cases[] = {
        {"AT", {{"N6 ", "O4 "}, {"N1 ", "N3 "}}},
        {"TA", {{"O4 ", "N6 "}, {"N3 ", "N1 "}}},
        {"GC", {{"O6 ", "N4 "}, {"N1 ", "N3 "}, {"N2 ", "O2 "}}},
        {"CG", {{"N4 ", "O6 "}, {"N3 ", "N1 "}, {"O2 ", "N2 "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bp);
        const PairAtoms p = build(c.bp, {0, 0, 0, 0, 0, 0}, prefix());
        for (const auto& [a, b] : c.hbonds) {
            const double d =
                distance(p.xyz1, atom(p.names1, p.n1, a), p.xyz2, atom(p.names2, p.n2, b));
            EXPECT_GE(d, 2.7) << a << "-" << b;
            EXPECT_LE(d, 3.1) << a << "-" << b;
        }
        const double c1 =
            distance(p.xyz1, atom(p.names1, p.n1, "C1'"), p.xyz2, atom(p.names2, p.n2, "C1'"));
        EXPECT_GE(c1, 10.2);
        EXPECT_LE(c1, 10.8);
    }
}

// Compares the built pair with the raw coordinates in the base files. The strand II base should be
// its file turned by a half turn about x, which takes (x, y, z) to (x, -y, -z).
TEST_F(StructureData, FlatPairKeepsTheStandardBaseAndItsDyadPartner) {
    // The shipped bases sit in the frame they define: refitting moves them little.
    const PairAtoms p = build("GC", {0, 0, 0, 0, 0, 0}, prefix());
    PairAtoms file;
    // These tables are allocated before rdpdb fills them: 100 rows, with columns 0 to 3 for a
    // three-character name and its terminator.
    file.names1 = CMatrix(1, 100, 0, 3);
    file.xyz1 = DMatrix(1, 100, 1, 3);
    file.names2 = CMatrix(1, 100, 0, 3);
    file.xyz2 = DMatrix(1, 100, 1, 3);
    // Only needed to satisfy rdpdb; the second read overwrites the values of the first.
    CVector res(1, 100), chain(1, 100);
    LVector num(1, 100);
    rdpdb(file.n1, file.names1, res, chain, num, file.xyz1, prefix() + "G.pdb");
    rdpdb(file.n2, file.names2, res, chain, num, file.xyz2, prefix() + "C.pdb");
    // Fatal on mismatch, because the loops below use one count to index both tables.
    ASSERT_EQ(file.n1, p.n1);
    ASSERT_EQ(file.n2, p.n2);
    for (long i = 1; i <= p.n1; ++i) {
        EXPECT_STREQ(file.names1[i].data(), p.names1[i].data());
        for (long k = 1; k <= 3; ++k) EXPECT_NEAR(file.xyz1[i][k], p.xyz1[i][k], 0.05);
    }
    for (long i = 1; i <= p.n2; ++i) {
        EXPECT_STREQ(file.names2[i].data(), p.names2[i].data());
        EXPECT_NEAR(file.xyz2[i][1], p.xyz2[i][1], 0.05);
        EXPECT_NEAR(-file.xyz2[i][2], p.xyz2[i][2], 0.05);
        EXPECT_NEAR(-file.xyz2[i][3], p.xyz2[i][3], 0.05);
    }
    // Reference atoms on the y axis, symmetric about the origin.
    const long r1 = atom(p.names1, p.n1, "C8 "), r2 = atom(p.names2, p.n2, "C6 ");
    EXPECT_NEAR(0.0, p.xyz1[r1][1], 1e-12);
    EXPECT_NEAR(0.0, p.xyz1[r1][3], 1e-12);
    EXPECT_NEAR(-p.xyz1[r1][2], p.xyz2[r2][2], 1e-12);
}

TEST_F(StructureData, RingFramePairsMeasureTheirOwnParameters) {
    // Placed by the ring frames, the pair gives its six parameters back when
    // measured between the ring frames of its two bases, whatever the bases.
    const Row6 rows[] = {{0, 0, 0, 0, 0, 0},
                         {-0.3, 5.1, -0.25, -3.0, 4.5, 6.5},
                         {0.4, -0.2, 0.6, 12.0, -18.0, -7.5},
                         {1.2, 0.8, -0.9, -25.0, 30.0, 40.0}};
    // GT and AA are not Watson-Crick pairs; they show that the round trip does not depend on the
    // bases being complementary.
    for (const char* bp : {"AT", "TA", "GC", "CG", "GT", "AA"}) {
        // Each base is read once and then placed with every row of parameters.
        const StandardBase b1 = read_standard_base(prefix() + bp[0] + ".pdb");
        const StandardBase b2 = read_standard_base(prefix() + bp[1] + ".pdb");
        for (const Row6& par : rows) {
            PairAtoms p;
            set_bp(p.n1, p.n2, p.names1, p.names2, p.xyz1, p.xyz2, b1, b2, row(par), 0,
                   PairConvention::kRingFrames);
            const bool purine1 = bp[0] == 'A' || bp[0] == 'G';
            const bool purine2 = bp[1] == 'A' || bp[1] == 'G';
            const BaseRingFrame f1 = base_ring_frame(p.n1, p.names1, p.xyz1, purine1, true, "I");
            const BaseRingFrame f2 = base_ring_frame(p.n2, p.names2, p.xyz2, purine2, false, "II");
            DMatrix r1(1, 3, 1, 3), r2(1, 3, 1, 3);
            ring_axes(r1, f1);
            ring_axes(r2, f2);
            DVector measured(1, 6);
            get_bp_par(measured, r2, DCRef(f2.origin, 1, 3), r1, DCRef(f1.origin, 1, 3));
            for (long j = 1; j <= 6; ++j)
                EXPECT_NEAR(par[static_cast<std::size_t>(j - 1)], measured[j], 1e-9)
                    << bp << " parameter " << j << " of row " << par[1];
        }
    }
}

TEST_F(StructureData, OpeningTurnsStrandOneInThePlaneOfThePair) {
    // The in-plane angle between the C1'-to-reference-atom directions of the
    // two bases changes by the opening (the refitted frame turns both alike).
    auto in_plane_angle = [&](double opening) {
        const PairAtoms p = build("AT", {0, 0, 0, 0, 0, opening}, prefix());
        DVector a(1, 3), b(1, 3), z(1, 3);
        const long c1 = atom(p.names1, p.n1, "C1'"), c8 = atom(p.names1, p.n1, "C8 ");
        const long c1b = atom(p.names2, p.n2, "C1'"), c6 = atom(p.names2, p.n2, "C6 ");
        // Only x and y are filled in, leaving z at zero, so both directions are projected onto the
        // plane of the pair before the angle is taken.
        for (long k = 1; k <= 2; ++k) {
            a[k] = p.xyz1[c1][k] - p.xyz1[c8][k];
            b[k] = p.xyz2[c1b][k] - p.xyz2[c6][k];
        }
        z[3] = 1.0;
        return vec_ang(a, b, z);
    };
    // A positive opening closes this angle: 10 degrees lowers it by 10, and -6 raises it by 6. The
    // half-degree margin leaves room for the refitting.
    EXPECT_NEAR(in_plane_angle(0.0) - 10.0, in_plane_angle(10.0), 0.5);
    EXPECT_NEAR(in_plane_angle(0.0) + 6.0, in_plane_angle(-6.0), 0.5);
}

TEST_F(StructureData, PurineTestLooksAtAtomNamesOnly) {
    // A base file with two atoms named "N9 " counts as a pyrimidine: its
    // reference atom becomes "C6 ".
    testsupport::TempDir dir;
    const std::string text = testsupport::read_file(prefix() + "A.pdb");
    // The coordinates of a PDB atom record end at column 54, so 55 characters take them plus the
    // newline, provided the line ends there. That makes the slice a complete line that can be put
    // in front of the text.
    const std::string n9 = text.substr(text.find("ATOM     12"), 55);
    testsupport::write_file(dir.file("X_A.pdb"), text);
    testsupport::write_file(dir.file("X_B.pdb"), n9 + text);
    testsupport::write_file(dir.file("X_T.pdb"), testsupport::read_file(prefix() + "T.pdb"));
    const PairAtoms normal = build("AT", {0, 0, 0, 0, 0, 0}, dir.file("X_"));
    // The letter B only selects X_B.pdb, the copy with the repeated atom.
    const PairAtoms twice = build("BT", {0, 0, 0, 0, 0, 0}, dir.file("X_"));
    EXPECT_NEAR(0.0, normal.xyz1[atom(normal.names1, normal.n1, "C8 ")][1], 1e-12);
    EXPECT_NEAR(0.0, twice.xyz1[atom(twice.names1, twice.n1, "C6 ")][1], 1e-12);
    EXPECT_NEAR(0.0, twice.xyz1[atom(twice.names1, twice.n1, "C6 ")][3], 1e-12);
    const long c8 = atom(twice.names1, twice.n1, "C8 ");
    // With "C6 " on the y axis, "C8 " must now lie clearly off it, which confirms that the
    // reference atom really changed.
    EXPECT_GT(std::fabs(twice.xyz1[c8][1]) + std::fabs(twice.xyz1[c8][3]), 0.3);
}

// Covers a base file with one atom more than the limit of 100, and one that lacks the atom needed
// to place the base.
TEST_F(StructureData, BaseFilesBeyondTheDataModelStop) {
    testsupport::TempDir dir;
    const std::string t = testsupport::read_file(prefix() + "T.pdb");
    const std::string atom_line = t.substr(t.find("ATOM"), 55);
    std::string many;
    for (int i = 0; i < 101; ++i) many += atom_line;
    testsupport::write_file(dir.file("X_A.pdb"), many);
    testsupport::write_file(dir.file("X_T.pdb"), t);
    testsupport::write_file(dir.file("X_C.pdb"), atom_line);  // a phosphorus only
    EXPECT_EQ(structure_error([&] { build("AT", {}, dir.file("X_")); }),
              "File " + dir.file("X_A.pdb") + " holds more than 100 atoms");
    EXPECT_THAT(structure_error([&] { build("CT", {}, dir.file("X_")); }),
                testing::EndsWith("has no reference atom C6 "));
}

// The parameter file gives one row for A-T and one for G-C; pairs starting with T or C reuse them
// with the first and fourth values negated. The A-T row 1 2 3 4 5 6 thus becomes -1 2 3 -4 5 6 for
// T. The text also shows that lower case, leading blanks and empty lines are accepted.
TEST_F(StructureData, SetBpParAssignsTheRowsByStrandOneLetter) {
    testsupport::TempDir root;
    std::filesystem::create_directories(root.path() / "BaseGeo");
    testsupport::write_file(root.file("BaseGeo/BPflat.dat"),
                            "any header text\n a-t 1 2 3 4 5 6\n\ng-C -0.5 0.25 0.125 8 -9 10\n");
    setenv("VELMORA", root.path().c_str(), 1);
    CMatrix strands(1, 2, 0, 10);
    // The strand string starts at column 0, so pair i takes character i - 1. The X in fifth place
    // gets the same row as C.
    std::strcpy(strands[1].data(), "ATGCX");
    DMatrix bp(1, 5, 1, 6);
    set_bppar(bp, 5, strands);
    const Row6 expected[] = {{1, 2, 3, 4, 5, 6},
                             {-1, 2, 3, -4, 5, 6},
                             {-0.5, 0.25, 0.125, 8, -9, 10},
                             {0.5, 0.25, 0.125, -8, -9, 10},
                             {0.5, 0.25, 0.125, -8, -9, 10}};
    for (long i = 1; i <= 5; ++i)
        for (long k = 1; k <= 6; ++k)
            EXPECT_EQ(expected[i - 1][static_cast<std::size_t>(k - 1)], bp[i][k]) << i << "," << k;

    // The shipped flat pairs are all zero.
    setenv("VELMORA", root_.c_str(), 1);
    // The second call gives different values after VELMORA changes, so the file is looked up again
    // on each call. Negating a zero gives -0.0, which still compares equal to 0.0.
    set_bppar(bp, 5, strands);
    for (long i = 1; i <= 5; ++i)
        for (long k = 1; k <= 6; ++k) EXPECT_EQ(0.0, bp[i][k]);
}

// Each text breaks one rule: the order of the two pairs, the count of six values, or that values
// be finite. A nan is refused although it can be read as a floating-point number.
TEST_F(StructureData, BadParameterFilesStop) {
    testsupport::TempDir root;
    std::filesystem::create_directories(root.path() / "BaseGeo");
    CMatrix strands(1, 2, 0, 4);
    DMatrix bp(1, 2, 1, 6);
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"h\nG-C 0 0 0 0 0 0\nA-T 0 0 0 0 0 0\n", "The first bp should be A-T!"},
        {"h\nA-T 0 0 0 0 0 0\nC-G 0 0 0 0 0 0\n", "The second bp should be G-C!"},
        {"h\nA-T 0 0 0 0 0\nG-C 0 0 0 0 0 0\n",
         "Six base-pair parameters of A-T (finite decimal numbers) expected in " +
             root.file("BaseGeo/BPflat.dat")},
        {"h\nA-T 0 0 0 nan 0 0\nG-C 0 0 0 0 0 0\n",
         "Six base-pair parameters of A-T (finite decimal numbers) expected in " +
             root.file("BaseGeo/BPflat.dat")},
    };
    setenv("VELMORA", root.path().c_str(), 1);
    for (const Case& c : cases) {
        testsupport::write_file(root.file("BaseGeo/BPflat.dat"), c.text);
        EXPECT_EQ(structure_error([&] { set_bppar(bp, 2, strands); }), c.message);
    }
    // The table has only two rows. The file from the last case is still invalid, so getting the
    // size message shows that the pair count is checked before the file's contents are reported.
    EXPECT_EQ(structure_error([&] { set_bppar(bp, 3, strands); }),
              "set_bppar: 3 base pairs exceed the parameter table or the strand "
              "strings");
}

// The check the programs make before their first question: the project's
// data serves, set or unset; a root without the data is named with what
// VELMORA should point at.
TEST(Geometry, StructureDataCheckNamesTheMissingFileAndTheRightFolder) {
    const std::string project = (testsupport::data_dir() / "structure").string();
    {
        // The inner blocks end each override before the next one begins.
        testsupport::ScopedEnv root("VELMORA", project);
        EXPECT_EQ("", structure_data_problem());
    }
    {
        testsupport::ScopedEnv root("VELMORA");
        EXPECT_EQ("", structure_data_problem());
    }
    testsupport::TempDir empty;
    std::filesystem::create_directories(empty.path() / "BaseGeo");
    // This file exists, so the check has to go on to the base files and name the first one it
    // cannot read.
    testsupport::write_file(empty.file("BaseGeo/BPflat.dat"), "header\n");
    testsupport::ScopedEnv root("VELMORA", empty.path().string());
    EXPECT_EQ("VELMORA=" + empty.path().string() + " holds no structure data (no readable " +
                  empty.file("BaseGeo/NDB96_A.pdb") +
                  "): it should point at the data/structure folder of chromatin-mc (" + project +
                  ")",
              structure_data_problem());
}

TEST(Geometry, RootPathsAndTheUnchangedHandOver) {
    {
        testsupport::ScopedEnv root("VELMORA", "/some/root");
        EXPECT_EQ("/some/root/BaseGeo/BPflat.dat", velmora_path("/BaseGeo/BPflat.dat"));
    }
    // Unset or empty: the project's own data/structure.
    const std::string project = (testsupport::data_dir() / "structure").string();
    // The cast gives both list elements the type const char*; a bare nullptr next to "" would
    // leave the list without a common type.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        // Unsetting and setting use different constructors, so the object is created inside the
        // branch while the optional keeps it alive for the rest of the iteration.
        std::optional<testsupport::ScopedEnv> root;
        if (value == nullptr)
            root.emplace("VELMORA");
        else
            root.emplace("VELMORA", value);
        EXPECT_EQ(project, velmora_root());
        EXPECT_EQ(project, default_velmora_root());
        EXPECT_EQ(project + "/BaseGeo/BPflat.dat", velmora_path("/BaseGeo/BPflat.dat"));
    }
    // Negative, zero and positive twists all give 0.
    for (double twist : {-50.0, 0.0, 36.0}) EXPECT_EQ(0, get_xdir(twist));

    DMatrix in(1, 2, 1, 3), out(1, 2, 1, 3), origins(1, 1, 1, 3);
    // One nonzero coordinate in the second row is enough to see that align_helix passes it through
    // unaltered.
    in[2][3] = 4.5;
    align_helix(out, in, 2, origins, 1);
    EXPECT_EQ(4.5, out[2][3]);
}

}  // namespace
