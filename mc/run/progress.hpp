// A progress line for people watching a long run: when standard error is a
// terminal, one line there is kept up to date with the iterations done, the
// rate, the acceptance so far and the time left. Nothing is written when
// standard error is not a terminal, so logs and pipes stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "mc/run/fibre_cycle.hpp"

namespace mc {

/// The text of the progress line: "<done>/<total> iterations  <rate> it/s
/// accepted <percent>%  left <time>", the rate and the time left from the
/// iterations made since `from` in `elapsed` seconds, the acceptance over
/// the whole run.
std::string progress_text(std::int64_t moves_done, std::int64_t accepted, std::int64_t total,
                          std::int64_t from, double elapsed);

class ProgressLine final : public CycleObserver {
public:
    /// A run of `total` iterations of which this process starts at `from`
    /// (a continued run): the rate and the time left count the iterations
    /// made since. `enabled` false keeps it silent (default: standard error
    /// is a terminal).
    ProgressLine(std::int64_t total, std::int64_t from);
    ProgressLine(std::int64_t total, std::int64_t from, bool enabled);
    ~ProgressLine() override;

    void iteration_done(std::int64_t moves_done, std::int64_t accepted) override;
    /// Ends the line (called by the destructor too).
    void finish();

    bool enabled() const { return enabled_; }

private:
    void draw(std::int64_t moves_done, std::int64_t accepted);

    using Clock = std::chrono::steady_clock;
    std::int64_t total_;
    std::int64_t from_;
    bool enabled_;
    bool drawn_ = false;
    int calls_ = 0;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace mc
