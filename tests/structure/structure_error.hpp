// The structure library's errors in tests: what a call throws, as text.
#pragma once

#include <exception>
#include <string>

#include "structure/numerics/structure_error.hpp"

namespace structuretest {

/// The text of the StructureError that `call` throws; "(returned)" when it
/// returns, and "(not a structure error) <text>" for any other exception.
template <class Call>
std::string structure_error(Call&& call) {
    try {
        call();
    } catch (const structure::StructureError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("(not a structure error) ") + e.what();
    }
    return "(returned)";
}

}  // namespace structuretest
