/*
 * Ties the cycle's callbacks to the progress line, trajectory, checkpoints, run record and an
 * optional driver. At each resumable point the outputs are written in a fixed order and the driver
 * is told last, so it hears only of a state already recorded.
 */
#include "mc/run/long_run.hpp"

#include "mc/base/stop_signal.hpp"

namespace mc {

LongRunObserver::LongRunObserver(std::int64_t total, std::int64_t from,
                                 CheckpointWriter& checkpoints, CheckpointRun run,
                                 XtcTrajectory* trajectory, RunRecord& run_record,
                                 RunDriver* driver)
    : progress_(total, from),
      checkpoints_(checkpoints),
      run_(std::move(run)),
      trajectory_(trajectory),
      run_record_(run_record),
      driver_(driver) {}

bool RunDriver::stop_requested() { return stop_signal_received(); }

void LongRunObserver::iteration_done(std::int64_t moves_done, std::int64_t accepted) {
    progress_.iteration_done(moves_done, accepted);
}

void LongRunObserver::resumable(const AcceptedConformation& c, CycleRecord& record) {
    // The frame of the snapshot just written, then the checkpoint that
    // counts it, then the record.
    if (trajectory_ != nullptr) trajectory_->append(c, record.snapshots - 1);
    checkpoint(c, record);
    run_record_.set_iterations_done(record.cursor.psi);
    run_record_.set("snapshots", record.snapshots);
    run_record_.write();
    if (driver_ != nullptr) driver_->snapshot(c, record);
}

// The trajectory's length is taken at the moment of writing, so the checkpoint describes the
// frames appended so far. Without a trajectory, both fields keep the values the run was given.
void LongRunObserver::checkpoint(const AcceptedConformation& c, CycleRecord& record) {
    if (trajectory_ != nullptr) {
        run_.trajectory_bytes = trajectory_->bytes();
        run_.trajectory_frames = trajectory_->frames();
    }
    checkpoints_.write(c, record, run_);
}

// A driver's answer replaces the signal test; one that overrides it must ask for signals itself if
// they are to stop the run.
bool LongRunObserver::stop_requested() {
    return driver_ != nullptr ? driver_->stop_requested() : stop_signal_received();
}

}  // namespace mc
