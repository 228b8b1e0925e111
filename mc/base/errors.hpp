// The error types of the Monte Carlo side. Library routines throw; the
// programs catch, print one line on standard error and exit non-zero.
#pragma once

#include <stdexcept>
#include <string>

namespace mc {

/// Any failure that stops a run in order (bad arguments, unwritable output).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

/// Bad input data: names the file, the line (0 when the line does not apply),
/// what was expected there and what was found instead. The message reads
/// "<file>:<line>: expected <expected> but found <found>".
class InputError : public Error {
public:
    InputError(std::string file, int line, std::string expected, std::string found);
    /// A problem that is not an expected/found mismatch: "<file>:<line>: <problem>".
    InputError(std::string file, int line, std::string problem);

    const std::string& file() const { return file_; }
    int line() const { return line_; }

private:
    std::string file_;
    int line_;
};

}  // namespace mc
