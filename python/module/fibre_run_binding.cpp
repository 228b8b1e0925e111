// fibreprep and fibresim called from Python: the run on the caller's thread
// with the interpreter released, its snapshots kept as arrays, a callback
// every N snapshots, and SIGINT or SIGTERM stopping the run as they stop
// fibresim (the run recorded as interrupted and continuable).
#include "python/module/fibre_run_binding.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"
#include "mc/fibre/conformation.hpp"
#include "mc/run/fibreprep_run.hpp"
#include "mc/run/fibresim_run.hpp"
#include "python/module/run_support.hpp"

namespace py = pybind11;

namespace chromatin_mc {

namespace {

// The rows of a table of 3 columns, base pair 0 at the origin first when `origin`.
void append_points(std::vector<double>& out, const mc::DoubleTable& table, int rows, bool origin) {
    if (origin) out.insert(out.end(), {0.0, 0.0, 0.0});
    for (int i = 0; i < rows; ++i) out.insert(out.end(), table[i], table[i] + 3);
}

// The flexible-step parameters, one row of six per step.
void append_parameters(std::vector<double>& out, const mc::DoubleTable& parameters, int steps) {
    for (int k = 0; k < steps; ++k)
        for (int p = 0; p < 6; ++p) out.push_back(parameters[p][k]);
}

// One state of the fibre as arrays.
struct State {
    std::vector<double> bp, centres, parameters;
    void take(const mc::AcceptedConformation& c) {
        const mc::FibreSizes& s = c.model().topology.sizes();
        append_points(bp, c.bp_pos(), s.len_all, true);
        append_points(centres, c.centres(), s.no_nucl, false);
        append_parameters(parameters, c.parameters(), s.itot_mc);
    }
};

class PythonDriver final : public mc::FibresimDriver {
  public:
    PythonDriver(std::optional<unsigned int> seed, std::string engine, int every,
                 py::object callback, bool keep, bool signals)
        : seed_(seed), engine_(std::move(engine)), every_(every), callback_(std::move(callback)),
          keep_(keep) {
        // From the start: a signal during the set-up stops the run at its
        // first iteration, recorded as interrupted (the interpreter would
        // otherwise hear of it only once the whole run is done).
        if (signals) stop_signals_.catch_them();
    }

    std::optional<unsigned int> seed() const override { return seed_; }
    const char* seed_source() const override { return "seed argument"; }
    const char* via() const override { return kVia; }
    std::unique_ptr<mc::FibreEngine> engine() const override {
        if (engine_.empty()) return nullptr;
        if (engine_ == "fast") return mc::make_fast_engine();
        return mc::make_reference_engine();
    }
    // The signals are caught since the driver was made.
    void catch_stop_signals() override {}
    bool stop_requested() override { return stop_signal_arrived() || stopped_by_callback_; }

    void snapshot(const mc::AcceptedConformation& c, const mc::CycleRecord& record) override {
        const mc::FibreSizes& s = c.model().topology.sizes();
        bp_count_ = s.len_all + 1;
        cores_ = s.no_nucl;
        steps_ = s.itot_mc;
        const mc::EnergyRow& row = record.energy_rows.back();
        energies_.insert(energies_.end(), row.begin(), row.end());
        ++snapshots_;
        if (keep_) snapshots_state_.take(c);
        if (callback_.is_none() || snapshots_ % every_ != 0 || stopped_by_callback_) return;

        // The callback, with the interpreter held; an exception stops the
        // run and is raised once it has closed.
        py::gil_scoped_acquire hold;
        State now;
        now.take(c);
        py::dict shot;
        shot["snapshot"] = record.snapshots - 1;
        shot["move"] = row[0];
        shot["accepted"] = row[1];
        shot["energies"] = as_array(std::vector<double>(row.begin(), row.end()), {8});
        shot["bp_positions"] = as_array(std::move(now.bp), {bp_count_, 3});
        shot["centres"] = as_array(std::move(now.centres), {cores_, 3});
        shot["parameters"] = as_array(std::move(now.parameters), {steps_, 6});
        try {
            const py::object answer = callback_(shot);
            if (!answer.is_none() && !answer.cast<bool>()) stopped_by_callback_ = true;
        } catch (py::error_already_set& e) {
            error_ = std::move(e);
            stopped_by_callback_ = true;
        }
    }

    void finished(const mc::AcceptedConformation& c, const mc::CycleRecord& /*record*/) override {
        const mc::FibreSizes& s = c.model().topology.sizes();
        bp_count_ = s.len_all + 1;
        cores_ = s.no_nucl;
        steps_ = s.itot_mc;
        final_.take(c);
        have_final_ = true;
    }

    // The result, with the interpreter held.
    py::dict result(const mc::FibresimOutcome& outcome) {
        if (error_) {
            py::error_already_set e = std::move(*error_);
            error_.reset();
            throw e;
        }
        py::dict r;
        r["status"] = outcome.status;
        r["stopped"] = outcome.stopped;
        r["signal"] = stop_signal_number();
        r["stopped_by_callback"] = stopped_by_callback_;
        r["iterations_done"] = outcome.iterations_done;
        r["iterations_planned"] = outcome.iterations_planned;
        r["message"] = outcome.message;
        r["energies"] = as_array(std::move(energies_), {snapshots_, 8});
        if (keep_) {
            r["bp_positions"] = as_array(std::move(snapshots_state_.bp), {snapshots_, bp_count_, 3});
            r["centres"] = as_array(std::move(snapshots_state_.centres), {snapshots_, cores_, 3});
            r["parameters"] = as_array(std::move(snapshots_state_.parameters),
                                       {snapshots_, steps_, 6});
        }
        if (have_final_) {
            r["final_bp_positions"] = as_array(std::move(final_.bp), {bp_count_, 3});
            r["final_centres"] = as_array(std::move(final_.centres), {cores_, 3});
            r["final_parameters"] = as_array(std::move(final_.parameters), {steps_, 6});
        }
        return r;
    }

  private:
    std::optional<unsigned int> seed_;
    std::string engine_;
    py::ssize_t every_;
    py::object callback_;
    bool keep_;
    StopSignals stop_signals_;
    bool stopped_by_callback_ = false;
    std::optional<py::error_already_set> error_;
    py::ssize_t snapshots_ = 0, bp_count_ = 0, cores_ = 0, steps_ = 0;
    std::vector<double> energies_;
    State snapshots_state_, final_;
    bool have_final_ = false;
};

py::dict fibresim(const std::vector<std::string>& argv, std::optional<unsigned int> seed,
                  const std::string& engine, int every, py::object callback, bool keep) {
    if (!engine.empty() && engine != "fast" && engine != "reference")
        throw mc::Error("engine: expected \"fast\" or \"reference\" but found \"" + engine + "\"");
    if (every < 1) throw mc::Error("every: expected a whole number from 1 but found " +
                                   std::to_string(every));
    const auto lock = lock_run();
    PythonDriver driver(seed, engine, every, std::move(callback), keep, on_main_thread());
    const DataDirectoryOfOneRun data;
    mc::FibresimOutcome outcome;
    {
        py::gil_scoped_release free;
        outcome = mc::run_fibresim(argv, &driver);
        std::fflush(stdout);
    }
    return driver.result(outcome);
}

py::tuple fibreprep(const std::vector<std::string>& argv) {
    const auto lock = lock_run();
    const DataDirectoryOfOneRun data;
    StopSignals signals;
    if (on_main_thread()) signals.catch_them();
    mc::FibreprepOutcome outcome;
    {
        py::gil_scoped_release free;
        outcome = mc::run_fibreprep(argv);
        std::fflush(stdout);
    }
    // A set-up is not stopped half-way: a signal during it is raised after it.
    if (stop_signal_arrived()) {
        PyErr_SetString(PyExc_KeyboardInterrupt,
                        "stopped after the set-up, before the run started");
        throw py::error_already_set();
    }
    return py::make_tuple(outcome.status, outcome.message);
}

}  // namespace

void bind_fibre_runs(py::module_& m) {
    m.def("fibresim", &fibresim, py::arg("argv"), py::arg("seed"), py::arg("engine"),
          py::arg("every"), py::arg("callback"), py::arg("keep"),
          "Runs fibresim with the command line argv in the working directory.");
    m.def("fibreprep", &fibreprep, py::arg("argv"),
          "Runs fibreprep with the command line argv in the working directory.");
}

}  // namespace chromatin_mc
