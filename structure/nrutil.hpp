// Index-ranged vectors and matrices of the structure library and its fatal
// error routine.
#pragma once

namespace structure {

/// Writes "ORTELIX run-time error: <text>" and a line feed to standard error
/// and ends the process with status 1.
[[noreturn]] void nrerror(const char* text);

}  // namespace structure
