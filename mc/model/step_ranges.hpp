// The ranges that no DNA base-pair step leaves. Step parameters read from
// any file (initial parameters, equilibrium values of the step-type tables
// and of the per-step file, the nucleosome core) must lie inside them, so
// that a typing error such as 1e200 stops the run before the first move
// instead of filling the output with inf and nan.
#pragma once

#include <array>
#include <string>

#include "mc/model/sequence.hpp"

namespace mc {

/// The closed range [low, high] of one step parameter and its unit.
struct StepRange {
    double low;
    double high;
    const char* unit;
};

/// Shift and slide within +-10 A, rise 0 to 10 A, tilt and roll within
/// +-90 degrees, twist within +-180 degrees.
inline constexpr std::array<StepRange, kStepParams> kStepRanges{{{-10.0, 10.0, "A"},
                                                                 {-10.0, 10.0, "A"},
                                                                 {0.0, 10.0, "A"},
                                                                 {-90.0, 90.0, "degrees"},
                                                                 {-90.0, 90.0, "degrees"},
                                                                 {-180.0, 180.0, "degrees"}}};

/// The full names of the six parameters, "shift" ... "twist".
inline constexpr std::array<const char*, kStepParams> kStepParameterNames{
    "shift", "slide", "rise", "tilt", "roll", "twist"};

/// Throws InputError "<path>:<line>: expected <name> <of_what> within <low>
/// to <high> <unit> but found <value>" unless `value` of parameter
/// `parameter` (0 shift .. 5 twist) lies in its range.
void check_step_range(int parameter, double value, const std::string& path, int line,
                      const std::string& of_what);

}  // namespace mc
