/*
 * Keeps one line on standard error up to date while a run goes on. A finished iteration has to
 * pass two throttles, first a count of calls and then the time since the last draw, before the
 * line is drawn again. The text comes from a free function that works on its arguments alone, so
 * it can be had without a terminal. A draw marks the line as open, and finishing writes the
 * newline and clears that mark.
 */
#include "mc/run/progress.hpp"

#include <unistd.h>

#include <cstdio>

#include "mc/base/output_file.hpp"

namespace mc {

namespace {

// Redraw at most this often; the clock is read every kCheckEvery calls.
constexpr auto kRedraw = std::chrono::milliseconds(250);
constexpr int kCheckEvery = 64;

// Rounds to whole seconds before choosing the form, so 59.6 becomes 60 and reads 1m00s, not 60s.
// From an hour on the seconds are dropped: 3725 reads 1h02m.
std::string duration_text(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    if (s >= 3600) return format_text("%ldh%02ldm", s / 3600, (s / 60) % 60);
    if (s >= 60) return format_text("%ldm%02lds", s / 60, s % 60);
    return format_text("%lds", s);
}

}  // namespace

std::string progress_text(std::int64_t moves_done, std::int64_t accepted, std::int64_t total,
                          std::int64_t from, double elapsed) {
    // The rate of this process: the iterations it made in the time it ran.
    const double rate = elapsed > 0 ? static_cast<double>(moves_done - from) / elapsed : 0.0;
    const double acceptance =
        moves_done > 0 ? 100.0 * static_cast<double>(accepted) / static_cast<double>(moves_done)
                       : 0.0;
    // With 1000 iterations made here in 10 s the rate is 100 it/s, and 5000 still to do read as
    // 50s; a zero rate shows 0s.
    return format_text("%lld/%lld iterations  %.0f it/s  accepted %.1f%%  left ",
                       static_cast<long long>(moves_done), static_cast<long long>(total), rate,
                       acceptance) +
           duration_text(rate > 0 ? static_cast<double>(total - moves_done) / rate : 0.0);
}

ProgressLine::ProgressLine(std::int64_t total, std::int64_t from)
    : ProgressLine(total, from, isatty(STDERR_FILENO) == 1) {}

ProgressLine::ProgressLine(std::int64_t total, std::int64_t from, bool enabled)
    : total_(total), from_(from), enabled_(enabled), start_(Clock::now()), last_(start_) {}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::iteration_done(std::int64_t moves_done, std::int64_t accepted) {
    if (!enabled_) return;
    // The count comes first so that the clock is left alone on the calls between; the last
    // iteration passes both tests, so the final state is drawn.
    if (++calls_ % kCheckEvery != 0 && moves_done < total_) return;
    const Clock::time_point now = Clock::now();
    if (now - last_ < kRedraw && moves_done < total_) return;
    last_ = now;
    draw(moves_done, accepted);
}

void ProgressLine::draw(std::int64_t moves_done, std::int64_t accepted) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // The carriage return overwrites the line in place, and the trailing blanks cover up to three
    // characters left by a longer text.
    std::fprintf(stderr, "\r%s   ",
                 progress_text(moves_done, accepted, total_, from_, elapsed).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::finish() {
    // Clearing drawn_ keeps the destructor from adding a second newline after an explicit call.
    if (enabled_ && drawn_) {
        std::fprintf(stderr, "\n");
        drawn_ = false;
    }
}

}  // namespace mc
