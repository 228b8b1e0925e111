#include "mc/base/timing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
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

// A host that charges a sleeping process processor time (seen under the
// sanitizers in a fresh chroot) cannot show which clock the timer read.
constexpr const char* kSleepCharged = "a sleep used 3 ms of processor time";

// One pass of the timer's cases on a fresh timer: an empty string, or the
// first case that did not hold. A loaded host can hold up a short iteration
// or lend a sleeping one processor time, so a pass may fail by chance; a
// broken timer fails every pass.
std::string timer_pass() {
    IterationTimer timer;
    const SleepingIteration first = sleep_through(timer);  // reads the processor clock
    if (first.processor_ms >= 3) return kSleepCharged;
    if (first.reported > first.processor_ms)
        return "the first iteration reported " + std::to_string(first.reported) +
               " ms, more than its processor time";
    for (int i = 0; i < 3; ++i) {  // short iterations: 0, and no processor clock next
        const auto before = std::chrono::steady_clock::now();
        timer.start();
        const int ms = timer.stop_ms();
        if (std::chrono::steady_clock::now() - before >= IterationTimer::kReadFrom)
            return "a short iteration was held up";
        if (ms != 0) return "a short iteration reported " + std::to_string(ms) + " ms";
    }
    const int bound = sleep_through(timer).reported;
    if (bound < 3)
        return "the iteration after short ones reported " + std::to_string(bound) +
               " ms, less than the monotonic clock's 3";
    const SleepingIteration after_long = sleep_through(timer);  // reads the clock again
    if (after_long.processor_ms >= 3) return kSleepCharged;
    if (after_long.reported > after_long.processor_ms)
        return "the iteration after a long one reported " + std::to_string(after_long.reported) +
               " ms, more than its processor time";
    return "";
}

// An iteration that sleeps uses almost no processor time: the timer reports
// processor time (less than the 3 ms of the wall bound) where it read the
// processor clock at the start, and the monotonic bound where it did not.
TEST(IterationTimer, ReadsProcessorTimeAfterLongIterationsAndTheWallBoundAfterShortOnes) {
    std::string failures;
    int charged = 0;
    for (int pass = 0; pass < 20; ++pass) {
        const std::string failure = timer_pass();
        if (failure.empty()) return;
        if (failure == kSleepCharged) ++charged;
        failures += failure + "\n";
    }
    if (charged == 20) GTEST_SKIP() << "this host charges sleeping processes processor time";
    ADD_FAILURE() << "no pass of 20 held:\n" << failures;
}

}  // namespace
}  // namespace mc
