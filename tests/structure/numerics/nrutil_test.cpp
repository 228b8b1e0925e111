/*
 * Checks vectors and matrices whose index ranges the caller chooses: storage layout, indexing,
 * empty ranges, deep copies, and the errors thrown by nrerror and for impossible ranges. Each test
 * builds its own containers through the factory functions, then reads them by index and through
 * data(), so the two views must agree. Ranges include both ends, so a size is high - low + 1.
 */
#include "structure/numerics/nrutil.hpp"

#include <gtest/gtest.h>

#include "tests/structure/structure_error.hpp"

namespace {

using namespace structure;
using structuretest::structure_error;

TEST(NrUtil, MatrixIsOneContiguousBlockInRowOrder) {
    // Element [r][c] lies (r - rl) x cols + (c - cl) after element [rl][cl].
    struct Case {
        long rl, rh, cl, ch;
    };
    // The lowest indices cover one, zero and a negative number, and the last case has a single
    // row. For {-2, 1, 5, 7} with three columns, element [0][6] lies 2 x 3 + 1 = 7 places after
    // the start.
    for (const Case& k :
         {Case{1, 4, 1, 3}, Case{0, 2, 0, 3}, Case{-2, 1, 5, 7}, Case{3, 3, 1, 6}}) {
        DMatrix m = dmatrix(k.rl, k.rh, k.cl, k.ch);
        const long cols = k.ch - k.cl + 1;
        ASSERT_EQ(m.rows(), k.rh - k.rl + 1);
        ASSERT_EQ(m.cols(), cols);
        for (long r = k.rl; r <= k.rh; ++r)
            for (long c = k.cl; c <= k.ch; ++c) {
                EXPECT_EQ(&m[r][c], m.data() + (r - k.rl) * cols + (c - k.cl));
                // A new matrix reads as zero before anything is written to it.
                EXPECT_EQ(m[r][c], 0.0);
            }
    }
}

TEST(NrUtil, VectorsIndexFromTheirLowestIndex) {
    LVector v = lvector(-3, 2);
    for (long i = -3; i <= 2; ++i) v[i] = 10 * i;
    EXPECT_EQ(v.size(), 6);
    EXPECT_EQ(v.data()[0], -30);
    EXPECT_EQ(v.data()[5], 20);

    // A view of the vector and of a matrix row index alike.
    LRef ref = v;
    EXPECT_EQ(ref[-3], -30);
    CMatrix names = cmatrix(1, 2, 0, 3);
    names[2][0] = 'N';
    names[2][1] = '9';
    // Only two characters were written, so the string ends where the zero fill of the row begins.
    EXPECT_STREQ(names[2].data(), "N9");
    EXPECT_STREQ(names[1].data(), "");
}

TEST(NrUtil, EmptyRangesAreValidAndReleasable) {
    // A high index one below the low one gives 0 - 1 + 1 = 0 elements and is accepted; one step
    // lower is an error.
    DVector v = dvector(1, 0);
    EXPECT_EQ(v.size(), 0);
    free_dvector(v, 1, 0);
    CVector c = cvector(5, 4);
    EXPECT_EQ(c.size(), 0);
    free_cvector(c, 5, 4);
    LMatrix m = lmatrix(1, 0, 1, 3);
    EXPECT_EQ(m.rows(), 0);
    free_lmatrix(m, 1, 0, 1, 3);
    DMatrix z = dmatrix(1, 5, 1, 0);
    EXPECT_EQ(z.cols(), 0);
}

TEST(NrUtil, EarlyReleaseEmptiesAndCopiesAreDeep) {
    DMatrix a = dmatrix(1, 2, 1, 2);
    a[2][2] = 5.0;
    DMatrix b = a;
    // With shared storage this write would change a, and the release of a below would take b with
    // it.
    b[2][2] = 6.0;
    EXPECT_EQ(a[2][2], 5.0);
    free_dmatrix(a, 1, 2, 1, 2);
    EXPECT_EQ(a.rows(), 0);
    EXPECT_EQ(b[2][2], 6.0);
}

TEST(NrUtilErrors, NrerrorThrowsTheTextAsAnErrorOfTheProgramsOwnKind) {
    // A program catches it as it catches every mc::Error; nothing is printed.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
        nrerror(std::string("Singular matrix in routine ludcmp"));
        ADD_FAILURE() << "nrerror returned";
    } catch (const mc::Error& e) {
        EXPECT_NE(dynamic_cast<const StructureError*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Singular matrix in routine ludcmp");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(NrUtilErrors, InvalidRangesReportAllocationFailure) {
    // From 1 to -1 there would be -1 elements, which is refused.
    EXPECT_EQ(structure_error([&] { dvector(1, -1); }), "allocation failure in dvector()");
    EXPECT_EQ(structure_error([&] { lvector(3, 0); }), "allocation failure in lvector()");
    EXPECT_EQ(structure_error([&] { cvector(0, -5); }), "allocation failure in cvector()");
    EXPECT_EQ(structure_error([&] { dmatrix(1, 3, 4, 1); }), "allocation failure 2 in matrix()");
}

}  // namespace
