// Shape checks of the chain and fibre routines: cheap tests, made once per
// call, that a caller's tables hold the rows and columns a routine is about
// to touch. A failure throws mc::Error naming the routine and the table, so
// that a wrong size stops the run instead of corrupting memory.
#pragma once

#include "mc/base/tables.hpp"

namespace mc::checks {

/// Throws mc::Error "<routine>: <what>".
[[noreturn]] void fail(const char* routine, const char* what);

/// Throws unless `ok`.
inline void require(bool ok, const char* routine, const char* what) {
    if (!ok) fail(routine, what);
}

/// A table of at least `rows` rows and `cols` columns.
void require_table(const DoubleTable& t, int rows, int cols, const char* routine, const char* name);

/// An L x 3 x 3 table of frames with at least `rows` frames.
void require_frames(const DoubleTable3& t, int rows, const char* routine, const char* name);

/// A helpars table of six parameter rows and at least `steps` columns.
inline void require_helpars(const DoubleTable& t, int steps, const char* routine,
                            const char* name) {
    require_table(t, 6, steps, routine, name);
}

}  // namespace mc::checks
