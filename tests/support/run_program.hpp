// Runs a program of the project as a child process, as a user would: with
// arguments, extra environment, a working directory and standard input text,
// capturing standard output, standard error and the exit status.
#pragma once

#include <filesystem>
#include <functional>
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

/// Path of a program built into bin/ (an absolute path stands as it is:
/// a tool of the system).
std::filesystem::path program_path(const std::string& name);

ProgramRun run_program(const std::string& name, const ProgramOptions& options);

/// A program started in the background (standard input empty, standard
/// output and error into files), for tests that act on it while it runs.
class StartedProgram {
  public:
    StartedProgram(const std::string& name, const ProgramOptions& options,
                   const std::filesystem::path& out_file, const std::filesystem::path& err_file);
    ~StartedProgram();  ///< kills the program if it still runs
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    int pid() const { return pid_; }
    /// Sends a signal.
    void signal(int number) const;
    /// Waits up to `seconds` for the end; the exit status (128 + signal
    /// number when killed), or -1 on time-out.
    int wait(double seconds);

  private:
    int pid_ = -1;
    bool ended_ = false;
};

/// Polls `condition` every few milliseconds until it holds or `seconds`
/// have passed; whether it held. For tests that wait for an event (a line
/// printed, a file written) instead of a fixed time, which a loaded host
/// may not keep.
bool wait_until(const std::function<bool()>& condition, double seconds);

}  // namespace testsupport
