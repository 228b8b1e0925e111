// The frame of every program's main: the standard options --help and
// --version, and the body run with an error turned into one line
// "<program>: <message>" on standard error and exit status 1. Standard
// output is line-buffered when it is not a terminal (a log file, a pipe), so
// the log of a killed run holds every line printed so far.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace mc {

/// Exit status of a program that stopped on an error.
inline constexpr int kExitError = 1;

/// What a program says about itself.
struct ProgramHelp {
    /// The program's name, as in its error lines.
    const char* name;
    /// The usage line(s), "usage: <name> ...": printed by --help and kept as
    /// the message of a call with wrong arguments.
    const char* usage;
    /// What the program does, its inputs and outputs: printed by --help after
    /// the usage, one blank line between them (may be empty).
    const char* description;
};

/// The project's name and version, as the build configured them ("0.1.0").
const char* project_name();
const char* project_version();

/// "<program> (<project> <version>)": the program's identity in --version
/// and in the title lines and credits of the files it writes.
std::string program_identity(const char* program);

/// The identity of what writes the files of this process: the running
/// program's identity once answer_standard_option has named it, otherwise
/// "<project> <version>" (the library used directly).
std::string producer_identity();

/// Answers --help (or -h) and --version given as the first argument: prints
/// the usage and description, or the identity, on standard output and returns
/// the exit status (0; 1 when standard output could not be written). Any other
/// call returns nothing and the program goes on. It also records help.name as
/// the running program for producer_identity(). Every program calls it first:
///     if (const auto status = mc::answer_standard_option(argc, argv, kHelp)) return *status;
std::optional<int> answer_standard_option(int argc, char** argv, const ProgramHelp& help);

/// Records `program` as the running program for producer_identity().
void name_running_program(const char* program);

/// True for "--help", "-h" and "--version".
bool is_standard_option(const std::string& argument);

/// Answers the standard option `option` (see is_standard_option): the usage,
/// the description and then `options_help` (the program's options, may be
/// empty), or the identity, on standard output. Returns the exit status (0;
/// 1 when standard output could not be written).
int answer_standard(const std::string& option, const ProgramHelp& help,
                    const std::string& options_help);

/// Line-buffers standard output when it is not a terminal; call before the
/// first output.
inline void line_buffer_output() {
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

template <class Body>
int run_main(const char* program, Body&& body) {
    line_buffer_output();
    try {
        return body();
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    }
    return kExitError;
}

}  // namespace mc
