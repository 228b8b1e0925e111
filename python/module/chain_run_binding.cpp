// chainsim called from Python: the run with the interpreter released, the
// chain every N moves kept as arrays and given to a callback, SIGINT and
// SIGTERM stopping it; and the equilibrium start of a sequence.
#include "python/module/chain_run_binding.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/model/energy.hpp"
#include "mc/model/model_variant.hpp"
#include "mc/model/sequence.hpp"
#include "mc/model/stiffness.hpp"
#include "mc/analysis/chainsim_run.hpp"
#include "python/module/run_support.hpp"
#include "structure/geometry/geometry.hpp"
#include "structure/numerics/limits.hpp"
#include "structure/rebuild/rebuild_dialogue.hpp"
#include "structure/rebuild/rebuild_local.hpp"

namespace py = pybind11;

namespace chromatin_mc {

namespace {

// Links a chainsim run to Python. The run calls piece_done from a thread that has released the
// interpreter, which appends to plain C++ vectors and takes the interpreter back only for the
// callback; stop_requested passes on a stop from a signal or the callback. Once the run has
// returned, result() turns the vectors into arrays or raises the callback's exception.
class PythonChainDriver final : public mc::ChainDriver {
  public:
    // Needs the interpreter held, as callback is a Python object. Signals are caught from here on,
    // before the run starts, and only if the caller asks for it.
    PythonChainDriver(std::optional<unsigned int> seed, int every, py::object callback,
                      bool signals)
        : seed_(seed), every_(every), callback_(std::move(callback)) {
        if (signals) stop_signals_.catch_them();
    }

    std::optional<unsigned int> seed() const override { return seed_; }
    const char* via() const override { return kVia; }
    int every() const override { return every_; }
    // Only reports the wish to stop; the run ends when it next asks.
    bool stop_requested() override { return stop_signal_arrived() || stopped_by_callback_; }

    // Records one piece. The table is indexed parameter first, the stored rows step first: with n
    // = 2, parameter 3 of step 1 lands at 1 * 6 + 3 = 9 of the piece's 12 values.
    void piece_done(long long moves_done, double energy, const mc::DoubleTable& parameters,
                    int n) override {
        // One value serves all pieces when result() shapes the array, so n has to stay the same
        // throughout a run.
        steps_ = n;
        moves_.push_back(static_cast<double>(moves_done));
        energies_.push_back(energy);
        for (int k = 0; k < n; ++k)
            for (int p = 0; p < 6; ++p) parameters_.push_back(parameters[p][k]);
        // The piece is already stored at this point, so the result includes it with no callback or
        // after a stop. No Python object may be created before the next line takes the
        // interpreter.
        if (callback_.is_none() || stopped_by_callback_) return;
        py::gil_scoped_acquire hold;
        py::dict piece;
        piece["moves"] = moves_done;
        piece["energy"] = energy;
        // The last 6 * n values are the piece just added; they are copied because parameters_
        // keeps growing.
        piece["parameters"] = as_array(std::vector<double>(parameters_.end() - 6 * n,
                                                           parameters_.end()),
                                       {n, 6});
        try {
            // A callback that returns nothing lets the run go on; one that returns False stops it.
            const py::object answer = callback_(piece);
            if (!answer.is_none() && !answer.cast<bool>()) stopped_by_callback_ = true;
        } catch (py::error_already_set& e) {
            // Kept rather than thrown through the simulation code, so the run can close normally
            // first; result() raises it afterwards.
            error_ = std::move(e);
            stopped_by_callback_ = true;
        }
    }

    // Call once, with the interpreter held: it moves the stored vectors out.
    py::dict result(const mc::ChainsimOutcome& outcome) {
        if (error_) {
            // Moved to a local first, so the driver no longer holds the Python error while the
            // exception unwinds.
            py::error_already_set e = std::move(*error_);
            error_.reset();
            throw e;
        }
        // Counted before moves_ is moved from. Three pieces of two steps give parameters of shape
        // (3, 2, 6), and no pieces at all give (0, 0, 6).
        const auto pieces = static_cast<py::ssize_t>(moves_.size());
        py::dict r;
        r["status"] = outcome.status;
        r["stopped"] = outcome.stopped;
        r["signal"] = stop_signal_number();
        r["moves_done"] = outcome.moves_done;
        r["energy"] = outcome.energy;
        r["moves"] = as_array(std::move(moves_), {pieces});
        r["energies"] = as_array(std::move(energies_), {pieces});
        r["parameters"] = as_array(std::move(parameters_), {pieces, steps_, 6});
        return r;
    }

  private:
    std::optional<unsigned int> seed_;
    int every_;
    py::object callback_;
    StopSignals stop_signals_;
    bool stopped_by_callback_ = false;
    std::optional<py::error_already_set> error_;
    py::ssize_t steps_ = 0;
    std::vector<double> moves_, energies_, parameters_;
};

py::dict chainsim(const std::vector<std::string>& argv, std::optional<unsigned int> seed,
                  int every, py::object callback) {
    if (every < 1)
        throw mc::Error("every: expected a whole number from 1 but found " +
                        std::to_string(every));
    // Taken before the driver and the data directory object, and therefore destroyed after both of
    // them.
    const auto lock = lock_run();
    const mc::ChainRebuild rebuild{
        &structure::structure_data_problem, static_cast<int>(structure::kMaxBasePairs),
        [](int n, const mc::CharTable& names, const mc::DoubleTable& parameters, int variation,
           mc::CharTable& lines, const std::string& root) {
            structure::clear_terminal();
            structure::VOLK_build(n, names, parameters, variation, lines, root);
        }};
    // Lives outside the release block because creating and destroying its callback needs the
    // interpreter.
    PythonChainDriver driver(seed, every, std::move(callback), on_main_thread());
    const DataDirectoryOfOneRun data;
    mc::ChainsimOutcome outcome;
    {
        py::gil_scoped_release free;
        outcome = mc::run_chainsim(argv, rebuild, &driver);
        std::fflush(stdout);
    }
    return driver.result(outcome);
}

// The equilibrium step parameters of the chain in `sequence_path`, written to
// `out_path` as chainsim's initial parameters (as tools/chain_equilibrium does).
void chain_equilibrium(const std::string& sequence_path, const std::string& out_path) {
    // The tables are sized by len_seq, while the count n returned by the reader governs how much
    // is assigned and written.
    const mc::SequenceSize size = mc::get_seq_len(sequence_path);
    mc::CharTable names = mc::char_aloc2d(size.len_seq, mc::kNameSlot);
    const int n = mc::readsq_tetra_di(names, sequence_path);
    mc::StepTypeTable tetra(mc::kTetraEntries), di(mc::kDiEntries);
    mc::read_step_type_table(tetra, mc::model_file(mc::chain_model.tetra_table));
    mc::read_step_type_table(di, mc::model_file(mc::chain_model.di_table));
    mc::DoubleTable3 stif = mc::dbl_aloc3d(size.len_seq, 6, 6);
    mc::DoubleTable eq = mc::dbl_aloc2d(6, size.len_seq);
    // Fills stiffness and equilibrium values together; only eq, laid out parameter first, is
    // written out.
    mc::assign_tetra_di(n, names, tetra, di, stif, eq);
    mc::write_initial_parameters(out_path, n, eq);
}

}  // namespace

// Neither function has default arguments here, so a caller passes each one, with None for no seed
// or no callback.
void bind_chain_runs(py::module_& m) {
    m.def("chainsim", &chainsim, py::arg("argv"), py::arg("seed"), py::arg("every"),
          py::arg("callback"), "Runs chainsim with the command line argv in the working directory.");
    m.def("chain_equilibrium", &chain_equilibrium, py::arg("sequence_path"), py::arg("out_path"),
          "Writes the equilibrium start of a chain's sequence file.");
}

}  // namespace chromatin_mc
