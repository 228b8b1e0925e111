// chainsim as a function of the Python module.
#pragma once

#include <pybind11/pybind11.h>

namespace chromatin_mc {

/// Adds chainsim(argv, seed, every, callback) and
/// chain_equilibrium(sequence_path, out_path) to the module.
void bind_chain_runs(pybind11::module_& m);

}  // namespace chromatin_mc
