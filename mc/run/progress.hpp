// A progress line for people watching a long run: when standard error is a
// terminal, one line there is kept up to date with the iterations done, the
// rate, the acceptance so far and the time left. Nothing is written when
// standard error is not a terminal, so logs and pipes stay clean.
#pragma once

#include <chrono>

#include "mc/run/fibre_cycle.hpp"

namespace mc {

class ProgressLine final : public CycleObserver {
public:
    /// `total` iterations; `enabled` false keeps it silent (default: standard
    /// error is a terminal).
    explicit ProgressLine(int total);
    ProgressLine(int total, bool enabled);
    ~ProgressLine() override;

    void iteration_done(int moves_done, int accepted) override;
    /// Ends the line (called by the destructor too).
    void finish();

    bool enabled() const { return enabled_; }

private:
    void draw(int moves_done, int accepted);

    using Clock = std::chrono::steady_clock;
    int total_;
    bool enabled_;
    bool drawn_ = false;
    int calls_ = 0;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace mc
