/*
 * Checks the table allocators' layout through the public accessors: rows lie back to back in one
 * zeroed block, a copy has storage of its own, and a negative extent throws.
 */
#include "mc/base/tables.hpp"

#include <gtest/gtest.h>

#include "mc/base/errors.hpp"

namespace {

TEST(Tables, TwoDimensionalRowsAreContiguousAndZeroed) {
    mc::DoubleTable t = mc::dbl_aloc2d(3, 4);
    ASSERT_EQ(t.rows(), 3);
    ASSERT_EQ(t.cols(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[i], t.data() + 4 * i);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t[i][j], 0.0);
    }
    t[2][3] = 7.0;
    // Row 2, column 3 of a table 4 wide is flat element 2 * 4 + 3 = 11.
    EXPECT_EQ(t.data()[11], 7.0);
}

TEST(Tables, ZeroRowsIsValidAndCopiesAreDeep) {
    mc::IntTable empty = mc::int_aloc2d(0, 5);
    EXPECT_EQ(empty.rows(), 0);
    EXPECT_TRUE(empty.flat().empty());

    mc::DoubleTable a = mc::dbl_aloc2d(2, 2);
    a[1][1] = 3.0;
    mc::DoubleTable b = a;
    b[1][1] = 4.0;
    EXPECT_EQ(a[1][1], 3.0);
    EXPECT_EQ(b[1][1], 4.0);
    // The copy's rows must point into its own block; row 1 starts 1 * 2 elements in.
    EXPECT_EQ(b[1], b.data() + 2);

    mc::DoubleTable moved = std::move(b);
    EXPECT_EQ(moved[1][1], 4.0);
    // A moved-from table reports no rows, so its old extent cannot be used to index storage it
    // gave up.
    EXPECT_EQ(b.rows(), 0);
}

TEST(Tables, ThreeDimensionalElementOrder) {
    mc::DoubleTable3 t = mc::dbl_aloc3d(2, 3, 4);
    t[1][2][3] = 5.0;
    // Element [i][j][k] at (i x M + j) x N + k.
    EXPECT_EQ(t.data()[(1 * 3 + 2) * 4 + 3], 5.0);
    mc::DoubleTable3 copy = t;
    EXPECT_EQ(copy[1][2][3], 5.0);
    EXPECT_NE(copy[1][2], t[1][2]);
    t.fill_zero();
    EXPECT_EQ(t[1][2][3], 0.0);
}

TEST(Tables, CharSlotsHoldNineCharactersAndTerminator) {
    mc::CharTable names = mc::char_aloc2d(2, 10);
    // The slot pitch is the full 10 characters, terminator included.
    EXPECT_EQ(names[1] - names[0], 10);
    EXPECT_EQ(names[0][0], '\0');
}

TEST(Tables, NegativeExtentIsAnError) {
    EXPECT_THROW(mc::dbl_aloc2d(-1, 3), mc::Error);
    EXPECT_THROW(mc::dbl_aloc3d(2, -1, 3), mc::Error);
}

}  // namespace
