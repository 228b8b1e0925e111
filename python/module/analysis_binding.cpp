// The analysis of fibre states given as arrays, and of double-helix
// structures, as functions of the Python module.
#include "python/module/analysis_binding.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "mc/analysis/fibre_observables.hpp"
#include "mc/analysis/nucleosome_frames.hpp"
#include "mc/analysis/run_analysis.hpp"
#include "mc/analysis/run_output.hpp"
#include "mc/base/errors.hpp"
#include "mc/base/program.hpp"
#include "mc/fibre/fibre_setup.hpp"
#include "structure/analysis/run.hpp"

namespace py = pybind11;

namespace chromatin_mc {

namespace {

using Points = py::array_t<double, py::array::c_style | py::array::forcecast>;

// An (n, 3) array as points; throws mc::Error naming `what` otherwise.
std::vector<mc::Vec3> points_of(const Points& a, const char* what) {
    // The dimension count is tested first because shape(1) exists only for an array of two or more
    // dimensions; a flat list of three numbers fails here and does not count as one point.
    if (a.ndim() != 2 || a.shape(1) != 3)
        throw mc::Error(std::string(what) + ": expected an array of shape (n, 3)");
    std::vector<mc::Vec3> out(static_cast<std::size_t>(a.shape(0)));
    // The unchecked view does no bounds checking, so the shape test above is what keeps the
    // indices 0 to 2 valid.
    const auto v = a.unchecked<2>();
    for (py::ssize_t i = 0; i < a.shape(0); ++i)
        out[static_cast<std::size_t>(i)] = mc::Vec3{v(i, 0), v(i, 1), v(i, 2)};
    return out;
}

// Packs the frames into an (n, 3, 3) array: for each nucleosome row 0 is the centre, row 1 the
// axis and row 2 the dyad, so the axis of frame 4 is at [4, 1, :].
py::array_t<double> frames_array(const std::vector<mc::NucleosomeFrame>& frames) {
    py::array_t<double> out({static_cast<py::ssize_t>(frames.size()), py::ssize_t{3},
                             py::ssize_t{3}});
    auto w = out.mutable_unchecked<3>();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const mc::Vec3* rows[3] = {&frames[i].centre, &frames[i].axis, &frames[i].dyad};
        for (py::ssize_t r = 0; r < 3; ++r)
            for (py::ssize_t k = 0; k < 3; ++k)
                w(static_cast<py::ssize_t>(i), r, k) = (*rows[r])[static_cast<std::size_t>(k)];
    }
    return out;
}

// Measures one state from plain arrays. The counts are checked against each other before anything
// is fitted, and each failed check raises mc::Error naming the argument concerned.
py::dict observables(const Points& bp_positions, const Points& centres,
                     const std::vector<int>& positions) {
    const std::vector<mc::Vec3> origins = points_of(bp_positions, "bp_positions");
    const std::vector<mc::Vec3> cores = points_of(centres, "centres");
    if (cores.size() != positions.size())
        throw mc::Error("centres: " + std::to_string(cores.size()) + " centres for " +
                        std::to_string(positions.size()) + " nucleosome positions");
    // Must come before the next statement: positions has the same length as cores by now, and
    // positions.back() on an empty vector is undefined.
    if (cores.empty()) throw mc::Error("centres: a fibre has at least one nucleosome");
    // The last nucleosome sets the length needed: if its core starts at base pair 1000, the count
    // is 1000 + kCoreBasePairs, because indices run from 0.
    const std::size_t needed = static_cast<std::size_t>(
        mc::core_first_base_pair(static_cast<int>(positions.size()) - 1, positions.back()) +
        mc::kCoreBasePairs);
    if (origins.size() < needed)
        throw mc::Error("bp_positions: " + std::to_string(origins.size()) +
                        " base pairs; the nucleosome positions need at least " +
                        std::to_string(needed) + " (base pair 0 first)");
    // Fitted once and used twice, so the frames returned are the same ones the observables were
    // measured with.
    const std::vector<mc::NucleosomeFrame> frames =
        mc::fit_nucleosome_frames(origins, cores, positions);
    const mc::FibreObservables o =
        mc::measure_fibre(origins, cores, frames, positions, mc::StackingCriteria{});
    py::dict d;
    d["sed_coeff"] = o.sed_coeff;
    d["sed_coeff_dna"] = o.sed_coeff_dna;
    d["rg_nucl"] = o.rg_nucl;
    d["rg_dna"] = o.rg_dna;
    d["end_to_end"] = o.end_to_end;
    d["d_nn1"] = o.d_nn1;
    d["d_nn2"] = o.d_nn2;
    d["stacked_fraction"] = o.stacked_fraction;
    d["linear_density"] = o.linear_density;
    d["entry_exit_angle"] = o.entry_exit_angle;
    d["frames"] = frames_array(frames);
    return d;
}

// Runs the analysis on a file and returns the names derived from base; the numbers themselves go
// to those files, not to Python.
std::vector<std::string> helix_analysis(const std::string& input, const std::string& base,
                                        const std::string& chains) {
    structure::HelixAnalysisRequest request;
    request.input = input;
    request.base = base;
    // An empty text leaves both chains at the request's defaults; "A,B" sets chain1 to 'A' and
    // chain2 to 'B'.
    if (!chains.empty()) {
        if (chains.size() != 3 || chains[1] != ',')
            throw mc::Error("chains: takes two chain identifiers such as \"A,B\"");
        request.chain1 = chains[0];
        request.chain2 = chains[2];
    }
    // The files credit the program whose analysis this is.
    mc::name_running_program("helixanalyze");
    {
        // Other Python threads run during the analysis, which is possible because the request
        // holds C++ values only. The braces end the release before the return value is converted
        // to Python objects.
        py::gil_scoped_release free;
        structure::run_helix_analysis(request);
        // C's stdout buffer is separate from Python's own, so it is emptied here to keep the
        // analysis text ahead of what the caller prints next.
        std::fflush(stdout);
    }
    return structure::analysis_output_files(base);
}

// fibreanalyze's analysis of a run: its tables written, its warnings returned.
std::vector<std::string> analyze(const std::string& root) {
    // Declared outside the block so that the warnings outlive the release of the interpreter and
    // are converted with it held again.
    mc::AnalysisResult result;
    {
        py::gil_scoped_release free;
        result = mc::analyze_run(root);
    }
    return result.warnings;
}

}  // namespace

// The texts and lists in these signatures are converted by pybind11/stl.h. run_positions is bound
// directly, without a wrapper, so it runs with the interpreter held.
void bind_analysis(py::module_& m) {
    m.def("observables", &observables, py::arg("bp_positions"), py::arg("centres"),
          py::arg("positions"),
          "The fibre observables of one state (angstrom; base pair 0 first).");
    m.def("helix_analysis", &helix_analysis, py::arg("input"), py::arg("base"),
          py::arg("chains"), "Runs the double-helix analysis, returns the files it wrote.");
    m.def("analyze", &analyze, py::arg("root"),
          "Analyses the run under root as fibreanalyze does; returns the warnings.");
    m.def("run_positions", &mc::run_positions, py::arg("root"),
          "The nucleosome positions of the run under root.");
}

}  // namespace chromatin_mc
