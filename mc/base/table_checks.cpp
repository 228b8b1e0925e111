/*
 * Turns a failed shape check into an Error whose text names the routine, the table, its actual
 * extents and the extents needed. Extents are compared as lower bounds, so a table larger than the
 * call needs passes.
 */
#include "mc/base/table_checks.hpp"

#include <string>

#include "mc/base/errors.hpp"

namespace mc::checks {

void fail(const char* routine, const char* what) {
    throw Error(std::string(routine) + ": " + what);
}

void require_table(const DoubleTable& t, int rows, int cols, const char* routine,
                   const char* name) {
    if (t.rows() >= rows && t.cols() >= cols) return;
    throw Error(std::string(routine) + ": table " + name + " is " + std::to_string(t.rows()) +
                " x " + std::to_string(t.cols()) + ", needs at least " + std::to_string(rows) +
                " x " + std::to_string(cols));
}

// Only the first extent may exceed the need: frames are addressed at data() + 9 k, which holds
// only for planes of exactly 3 x 3.
void require_frames(const DoubleTable3& t, int rows, const char* routine, const char* name) {
    if (t.extent0() >= rows && t.extent1() == 3 && t.extent2() == 3) return;
    throw Error(std::string(routine) + ": table " + name + " is " + std::to_string(t.extent0()) +
                " x " + std::to_string(t.extent1()) + " x " + std::to_string(t.extent2()) +
                ", needs at least " + std::to_string(rows) + " x 3 x 3");
}

}  // namespace mc::checks
