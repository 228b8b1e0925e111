// The analysis functions of the Python module.
#pragma once

#include <pybind11/pybind11.h>

namespace chromatin_mc {

/// Adds observables(bp_positions, centres, positions) and
/// helix_analysis(input, base, chains) to the module.
void bind_analysis(pybind11::module_& m);

}  // namespace chromatin_mc
