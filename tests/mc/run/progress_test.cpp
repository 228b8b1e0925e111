// The progress line of a continued run: the rate and the time left come from
// the iterations this process made, not from every iteration of the run.
#include "mc/run/progress.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, ContinuedRunCountsTheRateOfThisProcess) {
    // 55 000 iterations made before, 8 000 more in 1 s, 100 000 planned:
    // 8000 it/s and 37 000 left, 4.6 s.
    EXPECT_EQ(mc::progress_text(63000, 31500, 100000, 55000, 1.0),
              "63000/100000 iterations  8000 it/s  accepted 50.0%  left 5s");
    EXPECT_EQ(mc::progress_text(63000, 31500, 100000, 0, 1.0),
              "63000/100000 iterations  63000 it/s  accepted 50.0%  left 1s");
    // Counts beyond an int's, and a time left in hours.
    EXPECT_EQ(mc::progress_text(3000000000, 1500000000, 4000000000, 2999000000, 100.0),
              "3000000000/4000000000 iterations  10000 it/s  accepted 50.0%  left 27h46m");
    EXPECT_EQ(mc::progress_text(0, 0, 1000, 0, 0.0),
              "0/1000 iterations  0 it/s  accepted 0.0%  left 0s");
}

}  // namespace
