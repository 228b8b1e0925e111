/*
 * Starts child processes with fork and execv, either captured through pipes until they end or left
 * running with output going to files. Both ways share exec_in_child, which applies the directory
 * and environment in the child, so the test process keeps its own. An exit status is reported as
 * it is and a death by signal as 128 plus the signal number. The waiting functions poll against a
 * steady clock, which changes of the system time do not affect.
 */
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// In the child: the working directory and environment of `options`, then
// the program; never returns.
[[noreturn]] void exec_in_child(const std::string& path, std::vector<std::string>& argv_text,
                                const ProgramOptions& options) {
    // Status 126 marks a failed set-up and 127 a program that could not be executed. _exit avoids
    // flushing stdio buffers copied from the parent, whose text would otherwise appear twice.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    for (const auto& key : options.unset_env) unsetenv(key.c_str());
    // Set after the removals, so a name in both lists ends up set.
    for (const auto& [key, value] : options.env) setenv(key.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    // The pointers refer into argv_text, which must stay unchanged until execv; the list has to
    // end with a null pointer.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::filesystem::path program_path(const std::string& name) {
    if (std::filesystem::path(name).is_absolute()) return name;
    return std::filesystem::path(MC_BIN_DIR) / name;
}

ProgramRun run_program(const std::string& name, const ProgramOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string path = program_path(name).string();
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its copy of the write end of its own input, or it would never see
        // end of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        exec_in_child(path, argv_text, options);
    }
    // While the parent held the write ends of the output pipes, reading them would never report
    // end of file and the loop below would run to the deadline.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    // Feed standard input and collect both outputs without blocking on either.
    ProgramRun run;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.stdin_text.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // Without this, writing a long text could block the parent while the child waits for its
        // own output to be read.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    // Makes a write to a child that has closed its input return -1 instead of ending the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool out_open = true, err_open = true;
    char buffer[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_index = -1, err_index = -1, in_index = -1;
        // Closed streams are left out of the poll set, so each index is recorded afresh on every
        // pass.
        if (out_open) { out_index = n; fds[n++] = {out_pipe[0], POLLIN, 0}; }
        if (err_open) { err_index = n; fds[n++] = {err_pipe[0], POLLIN, 0}; }
        if (in_fd >= 0) { in_index = n; fds[n++] = {in_fd, POLLOUT, 0}; }
        if (std::chrono::steady_clock::now() > deadline) {
            // A run that times out is reported as 128 + 9 = 137, with the output collected so far.
            kill(pid, SIGKILL);
            break;
        }
        // Wakes at least every 200 ms, so the deadline is checked even when the child is silent.
        if (poll(fds, n, 200) < 0) break;
        auto drain = [&](int index, int fd, std::string& sink, bool& open) {
            // Tests for any event, not just POLLIN: a hang-up must also lead to a read, whose 0
            // result closes the stream.
            if (index < 0 || fds[index].revents == 0) return;
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) open = false;
            else sink.append(buffer, static_cast<std::size_t>(got));
        };
        drain(out_index, out_pipe[0], run.out, out_open);
        drain(err_index, err_pipe[0], run.err, err_open);
        if (in_index >= 0 && fds[in_index].revents != 0) {
            const ssize_t put = write(in_fd, options.stdin_text.data() + written,
                                      options.stdin_text.size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            if (put < 0 || written == options.stdin_text.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

StartedProgram::StartedProgram(const std::string& name, const ProgramOptions& options,
                               const std::filesystem::path& out_file,
                               const std::filesystem::path& err_file) {
    const std::string path = program_path(name).string();
    std::vector<std::string> argv_text{path};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // These files are opened before exec_in_child changes directory, so relative output paths
        // refer to the test's working directory.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        exec_in_child(path, argv_text, options);
    }
}

StartedProgram::~StartedProgram() {
    // Once wait() has collected the child its pid may belong to another process, so it must not be
    // signalled again. The waitpid after the kill keeps a zombie from remaining.
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void StartedProgram::signal(int number) const { kill(pid_, number); }

int StartedProgram::wait(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    int status = 0;
    while (true) {
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == pid_) break;
        // A time-out leaves ended_ false: wait() may be called again, and the destructor still
        // kills the program. As waitpid comes first, even zero seconds checks once.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        usleep(10000);
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool wait_until(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!condition()) {
        // Tests once more, since the condition may have come true during the last sleep.
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace testsupport
