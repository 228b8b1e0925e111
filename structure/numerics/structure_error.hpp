// The structure library's one error: every fatal condition of the library
// (bad input, a file that can't be read or written, a singular matrix, an
// iteration limit) is thrown as a StructureError through nrerror. It derives
// from mc::Error, so a program catches it once, as it catches every other
// error, and prints "<program>: <text>".
#pragma once

#include <string>

#include "mc/base/errors.hpp"

namespace structure {

/// A fatal condition of the structure library; what() is the condition's
/// text as nrerror received it.
class StructureError : public mc::Error {
  public:
    explicit StructureError(const std::string& text) : mc::Error(text) {}
};

/// Throws StructureError with `text`. Nothing is printed and the process
/// goes on: the caller that catches the error reports it.
[[noreturn]] void nrerror(const char* text);
[[noreturn]] void nrerror(const std::string& text);

}  // namespace structure
