/*
 * Both overloads throw, so control never returns to the failing routine.
 */
#include "structure/numerics/structure_error.hpp"

namespace structure {

void nrerror(const char* text) {
    throw StructureError(text);
}

void nrerror(const std::string& text) {
    throw StructureError(text);
}

}  // namespace structure
