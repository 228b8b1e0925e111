// Runs a program of the project as a child process, as a user would: with
// arguments, extra environment, a working directory and standard input text,
// capturing standard output, standard error and the exit status.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int exit_status = -1;  ///< exit status, or 128 + signal number when killed
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::vector<std::string> args;
    std::filesystem::path cwd;                ///< empty: the test's working directory
    std::map<std::string, std::string> env;   ///< added to (or replacing in) the environment
    std::vector<std::string> unset_env;       ///< removed from the environment
    std::string stdin_text;
    int timeout_seconds = 120;
};

/// Path of a program built into bin/.
std::filesystem::path program_path(const std::string& name);

ProgramRun run_program(const std::string& name, const ProgramOptions& options);

}  // namespace testsupport
