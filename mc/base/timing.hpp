// Processor-time measurement and the timing lines the programs print.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace mc {

/// Processor time since `since` in whole milliseconds (ticks x 1000 /
/// CLOCKS_PER_SEC, truncated).
inline int elapsed_ms(std::clock_t since) {
    return static_cast<int>((std::clock() - since) * 1000 / CLOCKS_PER_SEC);
}

/// The processor time of one iteration of a loop in whole milliseconds, as
/// elapsed_ms() gives it, without reading the processor clock (a system
/// call, about a microsecond) in the iterations that are short. The process
/// runs one thread, so its processor time over an interval is at most the
/// interval: an iteration shorter than 999 microseconds by the monotonic
/// clock (read in user space) takes 0 whole milliseconds of processor time
/// also with the tick that each processor-clock reading may lose. The
/// processor clock is read at the start of an iteration only after one of
/// at least kReadFrom; an iteration of a millisecond or more started without
/// that reading (one held up after short ones) reports its milliseconds by
/// the monotonic clock, which bound its processor time from above.
class IterationTimer {
  public:
    static constexpr std::chrono::microseconds kReadFrom{250};

    void start() {
        wall_ = std::chrono::steady_clock::now();
        has_cpu_ = read_cpu_;
        if (has_cpu_) cpu_ = std::clock();
    }
    /// Milliseconds since start().
    int stop_ms() {
        const auto wall = std::chrono::steady_clock::now() - wall_;
        read_cpu_ = wall >= kReadFrom;
        if (wall < std::chrono::microseconds(999)) return 0;
        if (has_cpu_) return elapsed_ms(cpu_);
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
    }

  private:
    std::chrono::steady_clock::time_point wall_{};
    std::clock_t cpu_ = 0;
    bool has_cpu_ = false;
    bool read_cpu_ = true;
};

/// A line "<what>: %d seconds %d milliseconds\n" with ms / 1000 and ms % 1000.
inline std::string time_line(const char* what, int ms) {
    char line[256];
    std::snprintf(line, sizeof line, "%s: %d seconds %d milliseconds\n", what, ms / 1000,
                  ms % 1000);
    return line;
}

/// "Percentage of computation time for VELMORA %f \n" with the rebuild's
/// share rebuild / (rebuild + mc), a fraction from 0 to 1. When both times
/// are 0 the share is 0 / 0 and the line shows the not-a-number that printf
/// prints for it.
inline std::string share_line(int rebuild_ms, int mc_ms) {
    const double share = static_cast<double>(rebuild_ms) / static_cast<double>(rebuild_ms + mc_ms);
    char line[96];
    std::snprintf(line, sizeof line, "Percentage of computation time for VELMORA %f \n", share);
    return line;
}

}  // namespace mc
