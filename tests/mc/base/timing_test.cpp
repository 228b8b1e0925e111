#include "mc/base/timing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mc {
namespace {

using namespace std::chrono_literals;

// An iteration that sleeps uses no processor time: the timer reports
// processor time where it read the processor clock at the start, and the
// monotonic bound where it did not.
TEST(IterationTimer, ReadsProcessorTimeAfterLongIterationsAndTheWallBoundAfterShortOnes) {
    IterationTimer timer;
    timer.start();  // the first iteration reads the processor clock
    std::this_thread::sleep_for(3ms);
    EXPECT_LE(timer.stop_ms(), 1);

    for (int i = 0; i < 3; ++i) {  // short iterations: 0, and no processor clock next
        timer.start();
        EXPECT_EQ(timer.stop_ms(), 0);
    }
    timer.start();
    std::this_thread::sleep_for(3ms);
    EXPECT_GE(timer.stop_ms(), 3);

    timer.start();  // after a long iteration the processor clock is read again
    std::this_thread::sleep_for(3ms);
    EXPECT_LE(timer.stop_ms(), 1);
}

}  // namespace
}  // namespace mc
