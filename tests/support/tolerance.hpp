// Floating-point comparison for tests: an absolute part for values near zero
// and a relative part elsewhere.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace testsupport {

struct Tolerance {
    double absolute = 0.0;
    double relative = 0.0;
};

inline ::testing::AssertionResult close_to(double expected, double actual, Tolerance tol) {
    const double bound = tol.absolute + tol.relative * std::fabs(expected);
    if (std::fabs(actual - expected) <= bound) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual " << actual << " differs from expected "
                                         << expected << " by " << std::fabs(actual - expected)
                                         << " (allowed " << bound << ")";
}

}  // namespace testsupport
