#include "mc/base/timing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace mc {
namespace {

using namespace std::chrono_literals;

// An iteration that sleeps 3 ms: what the timer reports for it, and the
// processor time the test's own reading of the processor clock around it saw.
struct SleepingIteration {
    int reported = 0;
    int processor_ms = 0;
};

SleepingIteration sleep_through(IterationTimer& timer) {
    const std::clock_t before = std::clock();
    timer.start();
    std::this_thread::sleep_for(3ms);
    const int reported = timer.stop_ms();
    return {reported, elapsed_ms(before)};
}

// An iteration that sleeps uses almost no processor time: the timer reports
// processor time (at most what the test saw around it, where the wall bound
// is 3 ms or more) where it read the processor clock at the start, and the
// monotonic bound where it did not. Whether it reads the clock depends on how
// long the iteration before took, which a loaded host can stretch: a short
// iteration counts only when the test's own clock, read around it, saw it
// end within kReadFrom (the timer's interval lies inside).
TEST(IterationTimer, ReadsProcessorTimeAfterLongIterationsAndTheWallBoundAfterShortOnes) {
    IterationTimer timer;
    const SleepingIteration first = sleep_through(timer);  // reads the processor clock
    EXPECT_LE(first.reported, first.processor_ms);

    // Short iterations report 0, and the one after them reads no processor clock.
    int short_in_a_row = 0;
    for (int tries = 0; short_in_a_row < 3 && tries < 100000; ++tries) {
        const auto before = std::chrono::steady_clock::now();
        timer.start();
        const int ms = timer.stop_ms();
        if (std::chrono::steady_clock::now() - before < IterationTimer::kReadFrom) {
            EXPECT_EQ(ms, 0);
            ++short_in_a_row;
        } else {
            short_in_a_row = 0;  // held up by the host: it may read the clock next
        }
    }
    ASSERT_EQ(short_in_a_row, 3) << "the host held up every short iteration";
    EXPECT_GE(sleep_through(timer).reported, 3);

    const SleepingIteration after_long = sleep_through(timer);  // reads the clock again
    EXPECT_LE(after_long.reported, after_long.processor_ms);
    EXPECT_LT(first.processor_ms + after_long.processor_ms, 6)
        << "the sleeping iterations used processor time: the test shows nothing";
}

}  // namespace
}  // namespace mc
