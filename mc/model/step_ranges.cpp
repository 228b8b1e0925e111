/*
 * Rejects a step parameter outside its range with an error that names the file, line, parameter,
 * limits and value.
 */
#include "mc/model/step_ranges.hpp"

#include <charconv>

#include "mc/base/errors.hpp"
#include "mc/base/output_file.hpp"

namespace mc {

void check_step_range(int parameter, double value, const std::string& path, int line,
                      const std::string& of_what) {
    const StepRange& r = kStepRanges[static_cast<std::size_t>(parameter)];
    // Written as a test for being inside, so a nan, which fails both comparisons, is rejected too;
    // the limits themselves pass.
    if (value >= r.low && value <= r.high) return;
    // The value in the shortest form that reads back to it.
    char shown[32];
    const auto end =
        std::to_chars(shown, shown + sizeof shown, value, std::chars_format::general).ptr;
    throw InputError(path, line,
                     format_text("%s %s within %g to %g %s", kStepParameterNames[parameter],
                                 of_what.c_str(), r.low, r.high, r.unit),
                     std::string(shown, end));
}

}  // namespace mc
