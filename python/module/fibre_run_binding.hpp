// fibreprep and fibresim as functions of the Python module.
#pragma once

#include <pybind11/pybind11.h>

namespace chromatin_mc {

/// Adds fibresim(argv, seed, engine, every, callback, keep) and
/// fibreprep(argv) to the module.
void bind_fibre_runs(pybind11::module_& m);

}  // namespace chromatin_mc
