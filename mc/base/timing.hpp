// Processor-time measurement and the timing lines the programs print.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace mc {

/// Processor time since `since` in whole milliseconds (ticks x 1000 /
/// CLOCKS_PER_SEC, truncated).
inline int elapsed_ms(std::clock_t since) {
    return static_cast<int>((std::clock() - since) * 1000 / CLOCKS_PER_SEC);
}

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
