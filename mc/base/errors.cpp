/*
 * Builds the message texts of input errors, leaving the line number out when it is not positive.
 */
#include "mc/base/errors.hpp"

#include <utility>

namespace mc {

namespace {

std::string locate(const std::string& file, int line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace

// The base is initialised before the members, so the message reads file before it is moved away.
InputError::InputError(std::string file, int line, std::string expected, std::string found)
    : Error(locate(file, line) + ": expected " + expected + " but found " + found),
      file_(std::move(file)),
      line_(line) {}

InputError::InputError(std::string file, int line, std::string problem)
    : Error(locate(file, line) + ": " + problem), file_(std::move(file)), line_(line) {}

}  // namespace mc
