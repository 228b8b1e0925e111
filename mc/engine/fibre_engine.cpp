/*
 * Turns an environment variable, read afresh on each call and matched case-sensitively, into an
 * engine.
 */
#include "mc/engine/fibre_engine.hpp"

#include <cstdlib>

#include "mc/base/errors.hpp"
#include "mc/engine/fast_engine.hpp"
#include "mc/engine/reference_engine.hpp"

namespace mc {

std::unique_ptr<FibreEngine> make_engine_from_environment() {
    const char* value = std::getenv("FIBRESIM_ENGINE");
    // A std::string must not be built from the null pointer that getenv returns for an unset
    // variable.
    const std::string name = value == nullptr ? "" : value;
    if (name.empty() || name == "fast") return make_fast_engine();
    if (name == "reference") return make_reference_engine();
    throw Error("FIBRESIM_ENGINE: expected \"fast\" or \"reference\" but found \"" + name + "\"");
}

}  // namespace mc
