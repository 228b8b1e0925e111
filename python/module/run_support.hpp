// What the module's runs share: one run at a time, the stop signals caught
// for the time of a run, the data directory of one run, arrays handed to
// Python without a copy.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace chromatin_mc {

/// What the module records as "via" in run.json.
inline constexpr const char* kVia = "chromatin_mc (Python module)";

/// Holds the process's one run (its generator and data directory are the
/// process's); throws mc::Error when another run holds it.
std::unique_lock<std::mutex> lock_run();

/// Whether this is the interpreter's main thread, where signals arrive.
bool on_main_thread();

/// SIGINT and SIGTERM caught for the time of a run (catch_them), the
/// interpreter's handlers put back by the destructor. A signal that is
/// ignored stays ignored.
class StopSignals {
  public:
    StopSignals() = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();
    void catch_them();

  private:
    struct sigaction earlier_[2] {};
    bool caught_[2] = {false, false};
};

/// Whether a stop signal arrived since the last catch_them, and which.
bool stop_signal_arrived();
int stop_signal_number();

/// The data directory that --data gave a run holds for that run alone.
struct DataDirectoryOfOneRun {
    DataDirectoryOfOneRun() = default;
    DataDirectoryOfOneRun(const DataDirectoryOfOneRun&) = delete;
    DataDirectoryOfOneRun& operator=(const DataDirectoryOfOneRun&) = delete;
    ~DataDirectoryOfOneRun();
};

/// `values` as a numpy array of `shape`, which owns them.
pybind11::array_t<double> as_array(std::vector<double>&& values,
                                   std::vector<pybind11::ssize_t> shape);

}  // namespace chromatin_mc
