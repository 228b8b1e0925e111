// The Cholesky factorisation against factors known in closed form.
#include "mc/base/cholesky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mc::Matrix6x6;

// A lower triangular factor of small integers: L L^T is exact in doubles,
// and so is every step of its factorisation (each division is exact).
constexpr Matrix6x6 kFactor{{{2, 0, 0, 0, 0, 0},
                             {1, 3, 0, 0, 0, 0},
                             {-1, 2, 4, 0, 0, 0},
                             {0, -3, 1, 1, 0, 0},
                             {2, 1, -2, 3, 5, 0},
                             {-4, 0, 3, -1, 2, 6}}};

// L D L^T for the diagonal D.
Matrix6x6 product(const Matrix6x6& l, const std::array<double, 6>& d) {
    Matrix6x6 s{};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) s[i][j] += l[i][k] * d[k] * l[j][k];
    return s;
}

TEST(Cholesky6, FactorsAKnownProductExactlyReadingOnlyTheLowerTriangle) {
    Matrix6x6 s = product(kFactor, {1, 1, 1, 1, 1, 1});
    mc::Cholesky6 f = mc::cholesky6(s);
    EXPECT_TRUE(f.positive_definite());
    EXPECT_EQ(f.l, kFactor);

    // The part above the diagonal is never read.
    for (int i = 0; i < 6; ++i)
        for (int j = i + 1; j < 6; ++j) s[i][j] = 1e9 * (i - j);
    f = mc::cholesky6(s);
    EXPECT_EQ(f.failed_row, -1);
    EXPECT_EQ(f.l, kFactor);
}

TEST(Cholesky6, StopsAtTheFirstRowWhosePivotIsNotPositiveAndFinite) {
    // L D L^T has the pivots D_r L_rr^2: the first one not positive fails,
    // the rows before it are the factor's, the rest are zero.
    struct Case {
        const char* label;
        std::array<double, 6> d;
        int row;
    };
    const Case cases[] = {
        {"negative first pivot", {-1, 1, 1, 1, 1, 1}, 0},
        {"negative pivot in row 3", {1, 1, 1, -2, 1, 1}, 3},
        {"singular: zero last pivot", {1, 1, 1, 1, 1, 0}, 5},
        {"two failing pivots: the first counts", {1, 1, 0, -1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const mc::Cholesky6 f = mc::cholesky6(product(kFactor, c.d));
        EXPECT_FALSE(f.positive_definite());
        EXPECT_EQ(f.failed_row, c.row);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(f.l[i], i < c.row ? kFactor[i] : decltype(f.l[i]){});
    }

    // A matrix that is not finite has no factor.
    for (const double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        Matrix6x6 s = product(kFactor, {1, 1, 1, 1, 1, 1});
        s[4][4] = bad;
        EXPECT_EQ(mc::cholesky6(s).failed_row, 4) << bad;
    }
}

}  // namespace
