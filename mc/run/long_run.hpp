// What a long fibresim run does beside the cycle: the progress line, a
// checkpoint, a trajectory frame and an updated run record at every point
// from which the run can be continued exactly, and a clean stop when a stop
// signal arrives (mc/base/stop_signal.hpp).
#pragma once

#include <memory>

#include "mc/run/checkpoint.hpp"
#include "mc/run/fibre_cycle.hpp"
#include "mc/run/progress.hpp"
#include "mc/run/run_record.hpp"
#include "mc/run/xtc_trajectory.hpp"

namespace mc {

/// What a caller driving a run from outside (the Python module) hears of
/// and decides while it runs.
class RunDriver {
  public:
    virtual ~RunDriver() = default;
    /// After every snapshot, its checkpoint and record written: the state
    /// from which the run goes on exactly (the conformation, record.cursor,
    /// the last energy row).
    virtual void snapshot(const AcceptedConformation& /*c*/, const CycleRecord& /*record*/) {}
    /// Asked after every iteration; true stops the run as a stop signal
    /// does (default: whether one arrived, mc/base/stop_signal.hpp).
    virtual bool stop_requested();
};

class LongRunObserver final : public CycleObserver {
  public:
    /// A run of `total` iterations that this process takes up at `from`;
    /// `trajectory` may be null (a build without trajectory files), and so
    /// may `driver` (the run then stops on a stop signal).
    LongRunObserver(std::int64_t total, std::int64_t from, CheckpointWriter& checkpoints,
                    CheckpointRun run, XtcTrajectory* trajectory, RunRecord& run_record,
                    RunDriver* driver = nullptr);

    void iteration_done(std::int64_t moves_done, std::int64_t accepted) override;
    void resumable(const AcceptedConformation& c, CycleRecord& record) override;
    bool stop_requested() override;

    /// Writes the checkpoint of the state as it stands (the start of a run).
    void checkpoint(const AcceptedConformation& c, CycleRecord& record);

  private:
    ProgressLine progress_;
    CheckpointWriter& checkpoints_;
    CheckpointRun run_;
    XtcTrajectory* trajectory_;
    RunRecord& run_record_;
    RunDriver* driver_;
};

}  // namespace mc
