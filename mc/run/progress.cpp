/*
 * Draws a status line on standard error and overwrites it in place with a carriage return. Each
 * finished iteration meets a call counter and then a time gap before anything is drawn, and the
 * last iteration passes both. The destructor ends a drawn line with a newline.
 */
#include "mc/run/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace mc {

namespace {

// Redraw at most this often; the clock is read every kCheckEvery calls.
constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr int kCheckEvery = 64;

void print_duration(double seconds) {
    // Rounded before it is split into units, so 59.6 seconds prints as "1m00s" and not as "60s".
    const long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600) {
        std::fprintf(stderr, "%ldh%02ldm", s / 3600, (s / 60) % 60);
    } else if (s >= 60) {
        std::fprintf(stderr, "%ldm%02lds", s / 60, s % 60);
    } else {
        std::fprintf(stderr, "%lds", s);
    }
}

}  // namespace

ProgressLine::ProgressLine(int total) : ProgressLine(total, isatty(STDERR_FILENO) == 1) {}

ProgressLine::ProgressLine(int total, bool enabled)
    : total_(total), enabled_(enabled), start_(Clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::iteration_done(int moves_done, int accepted) {
    if (!enabled_) return;
    // Spares the clock reading on 63 of 64 calls.
    if (++calls_ % kCheckEvery != 0 && moves_done < total_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < kRedraw && moves_done < total_) return;
    last_ = now;
    draw(moves_done, accepted);
}

void ProgressLine::draw(int moves_done, int accepted) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = elapsed > 0 ? moves_done / elapsed : 0.0;
    const double acceptance = moves_done > 0 ? 100.0 * accepted / moves_done : 0.0;
    std::fprintf(stderr, "\r%d/%d iterations  %.0f it/s  accepted %.1f%%  left ", moves_done,
                 total_, rate, acceptance);
    // With 300 of 1000 iterations done in 60 seconds the rate is 5 per second, and the remaining
    // 700 print as "2m20s".
    print_duration(rate > 0 ? (total_ - moves_done) / rate : 0.0);
    // The trailing blanks cover what a slightly longer earlier line left behind.
    std::fprintf(stderr, "   ");
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::finish() {
    if (enabled_ && drawn_) {
        std::fprintf(stderr, "\n");
        // Cleared so that the destructor adds no second newline after an explicit finish.
        drawn_ = false;
    }
}

}  // namespace mc
