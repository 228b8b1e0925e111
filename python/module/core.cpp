// The compiled part of the Python module chromatin_mc: the programs' runs
// and analyses over the same libraries, the option tables that the
// module's keyword arguments come from, and the errors as one exception.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mc/base/data_files.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/options.hpp"
#include "mc/base/program.hpp"
#include "mc/fibre/regular_array.hpp"
#include "mc/analysis/chainsim_run.hpp"
#include "mc/run/fibreprep_run.hpp"
#include "mc/run/fibresim_run.hpp"
#include "python/module/analysis_binding.hpp"
#include "python/module/chain_run_binding.hpp"
#include "python/module/fibre_run_binding.hpp"

namespace py = pybind11;

namespace {

using OptionRow = std::tuple<std::string, std::string, std::string>;

std::vector<OptionRow> rows_of(const mc::Options& options) {
    std::vector<OptionRow> rows;
    for (const mc::Option& o : options.list()) rows.emplace_back(o.name, o.placeholder, o.help);
    return rows;
}

// The named options of a program: (name, placeholder, help); a flag has no placeholder.
std::vector<OptionRow> program_options(const std::string& program) {
    mc::Options options;
    if (program == "fibresim") {
        mc::FibresimOptions chosen;
        mc::add_fibresim_options(options, chosen);
        return rows_of(options);
    }
    if (program == "chainsim") {
        mc::ChainsimOptions chosen;
        mc::add_chainsim_options(options, chosen);
        return rows_of(options);
    }
    if (program == "fibreprep") {
        mc::FibreprepOptions chosen;
        mc::add_fibreprep_options(options, chosen);
        return rows_of(options);
    }
    throw mc::Error(program + ": not a program of this module");
}

// The positions and linker texts of the regular array that fibreprep's
// options `args` (--nrl=N, --nucleosomes=M, ...) describe, their values
// checked as fibreprep checks them.
std::pair<std::string, std::string> regular_array(const std::vector<std::string>& args) {
    mc::RegularArray array;
    mc::Options options;
    mc::add_regular_array_options(options, array);
    if (!options.parse(args).empty()) throw mc::Error("regular_array: options alone");
    mc::check_regular_array(array);
    const mc::ArrayFiles files = mc::regular_array_files(array);
    return {files.positions, files.linker};
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled part of chromatin_mc (use the package chromatin_mc).";
    static py::exception<mc::Error> error(m, "Error", PyExc_RuntimeError);
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const mc::Error& e) {
            error(e.what());
        }
    });
    mc::name_running_program("chromatin_mc");
    m.attr("version") = mc::project_version();
    m.def("options", &program_options, py::arg("program"));
    m.def("regular_array", &regular_array, py::arg("args"));
    m.def("set_installed_data", &mc::set_installed_data_directory, py::arg("path"),
          "The model data this module installed with (share/chromatin-mc of its prefix).");
    m.def("flush_output", [] { std::fflush(stdout); },
          "Writes out what the programs' standard output holds.");
    m.def("data_directory", [] {
        const mc::DataDirectory d = mc::data_directory();
        return std::make_pair(d.path, d.from);
    });
    chromatin_mc::bind_fibre_runs(m);
    chromatin_mc::bind_chain_runs(m);
    chromatin_mc::bind_analysis(m);
}
