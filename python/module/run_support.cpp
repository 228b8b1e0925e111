/*
 * Guards the process-wide state that a run touches. A mutex refuses a second run instead of
 * waiting, a handler records a stop signal for the run to poll, and destructors restore handlers
 * and data directory, also when a run throws.
 */
#include "python/module/run_support.hpp"

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"

namespace py = pybind11;

namespace chromatin_mc {

namespace {

std::mutex run_mutex;
constexpr int kStopSignals[2] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t received = 0;

extern "C" void on_stop(int number) {
    // Only the first signal is kept, in a sig_atomic_t, a type that a handler may write.
    if (received == 0) received = number;
}

}  // namespace

std::unique_lock<std::mutex> lock_run() {
    std::unique_lock<std::mutex> lock(run_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        throw mc::Error("another run of this process is in progress: one run at a time");
    return lock;
}

bool on_main_thread() {
    const py::object threading = py::module_::import("threading");
    return threading.attr("current_thread")().is(threading.attr("main_thread")());
}

void StopSignals::catch_them() {
    received = 0;
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < 2; ++i) {
        sigaction(kStopSignals[i], nullptr, &earlier_[i]);
        // Leaving caught_ false here makes the destructor restore only the handlers that were
        // replaced.
        if (earlier_[i].sa_handler == SIG_IGN) continue;
        sigaction(kStopSignals[i], &action, nullptr);
        caught_[i] = true;
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < 2; ++i)
        if (caught_[i]) sigaction(kStopSignals[i], &earlier_[i], nullptr);
}

bool stop_signal_arrived() { return received != 0; }

int stop_signal_number() { return static_cast<int>(received); }

DataDirectoryOfOneRun::~DataDirectoryOfOneRun() { mc::set_data_directory(""); }

py::array_t<double> as_array(std::vector<double>&& values, std::vector<py::ssize_t> shape) {
    auto* kept = new std::vector<double>(std::move(values));
    // The capsule becomes the array's base, so the vector is deleted once the last reference to
    // that base goes.
    py::capsule owner(kept, [](void* p) { delete static_cast<std::vector<double>*>(p); });
    return py::array_t<double>(shape, kept->data(), owner);
}

}  // namespace chromatin_mc
