/*
 * Writes files under temporary names beside their targets and gives them the final name by a
 * rename. A TemporaryFile creates the file and owns its name and descriptor; an OutputFile turns
 * that descriptor into a stdio stream, and closing the stream gives the TemporaryFile back, to be
 * renamed at once or moved into the innermost OutputStage. The names of pending files also sit in
 * one process-wide list, which the exit and signal handlers walk to unlink what is left. Files
 * orphaned by processes that ended are recognised by the process id in their names.
 */
#include "mc/base/output_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "mc/base/errors.hpp"

namespace mc {

std::string format_text(const char* format, ...) {
    // Measure first, then format into a string of the exact length.
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The measuring call uses up args, so the second pass needs its own copy, taken before it.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The extra byte is the terminating NUL, which lands on the string's own terminator. An empty
    // or failed result (length 0 or negative) yields an empty string.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

namespace {

std::string reason(int error_number) {
    return error_number != 0 ? std::strerror(error_number) : "unknown error";
}

// Temporary files not yet renamed or removed. The process may still end
// through exit() without unwinding (a program's own choice, a library from
// outside), so they are removed at exit as well.
std::vector<std::string>& live_temporaries() {
    static std::vector<std::string> paths;
    return paths;
}

void remove_live_temporaries() {
    for (const std::string& p : live_temporaries()) ::unlink(p.c_str());
    live_temporaries().clear();
}

// Only unlink and the default action: what a signal handler may do.
void interrupted(int signal_number) {
    // The list is read but not changed here, as freeing memory is not allowed in a signal handler.
    for (const std::string& p : live_temporaries()) ::unlink(p.c_str());
    // The default action must be back before raise, or the signal would enter this handler again
    // instead of ending the process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void track(const std::string& temporary) {
    // Registered after the list exists, so the handler runs while it lives.
    static const bool registered = [] {
        live_temporaries();
        return std::atexit(remove_live_temporaries) == 0;
    }();
    static_cast<void>(registered);
    live_temporaries().push_back(temporary);
}

void untrack(const std::string& temporary) {
    auto& paths = live_temporaries();
    const auto it = std::find(paths.begin(), paths.end(), temporary);
    if (it != paths.end()) paths.erase(it);
}

// "<dir>/.<name>.<pid>.<n>.tmp" for the final path "<dir>/<name>".
std::string temporary_name(const std::string& final_path, unsigned long serial) {
    // For "out/a.txt", process 123 and serial 0 the result is "out/.a.txt.123.0.tmp"; a path
    // without a slash starts its name at 0.
    const std::size_t slash = final_path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return final_path.substr(0, name_start) + "." + final_path.substr(name_start) + "." +
           std::to_string(static_cast<long>(::getpid())) + "." + std::to_string(serial) + ".tmp";
}

// The process id in a temporary's name ".<name>.<pid>.<n>.tmp", or 0 for
// a name of another form.
long temporary_owner(const std::string& name) {
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kSuffix)) return 0;
    // The name is taken apart from the right, since the final name may hold dots itself:
    // ".a.txt.123.0.tmp" gives the stem ".a.txt.123.0", then the head ".a.txt.123" and the owner
    // 123.
    const std::string_view stem(name.data(), name.size() - kSuffix.size());
    const auto digits_after = [](std::string_view text, std::size_t dot) {
        return dot != std::string_view::npos && dot + 1 < text.size() &&
               std::all_of(text.begin() + static_cast<long>(dot) + 1, text.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t serial_dot = stem.rfind('.');
    if (!digits_after(stem, serial_dot)) return 0;
    const std::string_view head = stem.substr(0, serial_dot);
    const std::size_t pid_dot = head.rfind('.');
    // The pid's dot at index 2 or later means that at least one character of the final name
    // follows the leading dot. The length counts that dot, so at most ten digits reach stol.
    if (!digits_after(head, pid_dot) || pid_dot < 2 || head.size() - pid_dot > 11) return 0;
    return std::stol(std::string(head.substr(pid_dot + 1)));
}

// Whether a process of this id runs (or may: one of another user's).
bool process_runs(long pid) {
    // Signal 0 delivers nothing; kill then only checks that the process exists and may be
    // signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int remove_dead_temporaries_here(const std::filesystem::path& dir) {
    int removed = 0;
    std::error_code ec;
    // With an error code instead of an exception, a directory that cannot be opened gives an empty
    // loop and a count of 0.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const long owner = temporary_owner(entry.path().filename().string());
        if (owner <= 0 || owner == static_cast<long>(::getpid()) || process_runs(owner)) continue;
        std::error_code removal;
        if (entry.is_regular_file(removal) && std::filesystem::remove(entry.path(), removal)) ++removed;
    }
    return removed;
}

}  // namespace

int remove_dead_temporaries(const std::string& dir) {
    int removed = remove_dead_temporaries_here(dir);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        std::error_code kind;
        if (entry.is_directory(kind)) removed += remove_dead_temporaries_here(entry.path());
    }
    return removed;
}

void remove_temporaries_on_interrupt() {
    static const bool installed = [] {
        // Creates the list before a handler can need it. Up to 64 pending names, push_back does
        // not move the storage that the handler may be walking.
        live_temporaries().reserve(64);
        struct sigaction action {};
        action.sa_handler = interrupted;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGINT, SIGTERM}) {
            struct sigaction old {};
            // A signal the caller ignores stays ignored.
            if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &action, nullptr);
        }
        return true;
    }();
    static_cast<void>(installed);
}

// ---- TemporaryFile ----------------------------------------------------------

TemporaryFile::TemporaryFile(std::string final_path) : path_(std::move(final_path)) {
    static unsigned long serial = 0;
    const std::size_t slash = path_.rfind('/');
    // An empty path is tested first, as size() - 1 would wrap around. A path ending in a slash,
    // such as "out/", names a directory and has no file name to build on.
    if (path_.empty() || slash == path_.size() - 1) {
        throw Error(path_ + ": cannot create file: " + reason(EISDIR));
    }
    for (;;) {
        std::string candidate = temporary_name(path_, serial++);
        errno = 0;
        // O_EXCL refuses a name that already exists, so a leftover file is not overwritten: EEXIST
        // leads to another round with the next serial, any other error ends the loop. The umask
        // narrows 0666.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            descriptor_ = fd;
            temporary_ = std::move(candidate);
            track(temporary_);
            return;
        }
        if (errno != EEXIST) throw Error(path_ + ": cannot create file: " + reason(errno));
    }
}

TemporaryFile::~TemporaryFile() { discard(); }

// The source is left with an empty name and descriptor -1, so its destructor neither unlinks nor
// closes anything. The list of live temporaries holds the name, not the object, and needs no
// change.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // The file this object held so far is removed before its name is overwritten.
        discard();
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, std::string());
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

int TemporaryFile::take_descriptor() { return std::exchange(descriptor_, -1); }

void TemporaryFile::commit() {
    if (descriptor_ >= 0) ::close(take_descriptor());
    // The name is empty for an object that was default-constructed, moved from, discarded or
    // already committed.
    if (temporary_.empty()) throw Error(path_ + ": cannot write file: nothing was written");
    errno = 0;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Saved first, because the close and unlink calls in discard() may change errno.
        const int error_number = errno;
        discard();
        throw Error(path_ + ": cannot write file: " + reason(error_number));
    }
    // Only after the rename succeeded: until then the exit and signal handlers must still find the
    // temporary name.
    untrack(temporary_);
    temporary_.clear();
}

void TemporaryFile::discard() noexcept {
    if (descriptor_ >= 0) ::close(take_descriptor());
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    // Untracked after the unlink, so that a signal between the two still finds the name; unlinking
    // it a second time merely fails.
    untrack(temporary_);
    temporary_.clear();
}

// ---- OutputFile ---------------------------------------------------------------

OutputFile::OutputFile(std::string path) : temporary_(std::move(path)) {
    // From here on the stream is to own the descriptor. Leaving it in temporary_ as well would
    // have it closed twice.
    const int fd = temporary_.take_descriptor();
    errno = 0;
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        const int error_number = errno;
        ::close(fd);
        // The throw leaves the constructor, so ~OutputFile does not run, but the member temporary_
        // is destroyed and removes the file.
        fail("cannot create file", error_number);
    }
}

OutputFile::~OutputFile() {
    // Left open only when writing stopped half-way; the temporary goes with it.
    if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file_, format, args);
    va_end(args);
    if (written < 0) fail("cannot write file", errno);
}

void OutputFile::write(const char* text) {
    if (std::fputs(text, file_) == EOF) fail("cannot write file", errno);
}

TemporaryFile OutputFile::finish() {
    // Report a buffered write error as well as a failing close.
    std::FILE* file = file_;
    // Cleared before anything can throw, so that the destructor does not close the stream a second
    // time.
    file_ = nullptr;
    // Must be asked before fclose, after which the stream may no longer be used.
    const bool write_error = std::ferror(file) != 0;
    errno = 0;
    const int closed = std::fclose(file);
    if (write_error || closed != 0) {
        // An earlier write error may come with a close that succeeds and leaves errno at 0; EIO
        // then stands in as the reason.
        const int error_number = errno != 0 ? errno : EIO;
        // discard() keeps path_, which fail() needs for its message.
        temporary_.discard();
        fail("cannot write file", error_number);
    }
    return std::move(temporary_);
}

void OutputFile::close() {
    TemporaryFile done = finish();
    if (OutputStage* stage = OutputStage::current()) {
        stage->add(std::move(done));
    } else {
        // If the rename throws, commit() has already removed the temporary.
        done.commit();
    }
}

void OutputFile::fail(const char* what, int error_number) {
    throw Error(temporary_.path() + ": " + what + ": " + reason(error_number));
}

// ---- OutputStage ------------------------------------------------------------

namespace {
// Head of a chain linked through outer_: each new stage puts itself in front and remembers the one
// before. Stages must therefore end in the reverse order of their creation.
OutputStage* innermost_stage = nullptr;
}  // namespace

OutputStage::OutputStage() : outer_(innermost_stage) { innermost_stage = this; }

OutputStage::~OutputStage() {
    // After commit() the stage has already left the chain; resetting the pointer again could drop
    // a stage opened since.
    if (staging_) innermost_stage = outer_;
    // The files left in files_ are removed by their destructors.
}

void OutputStage::add(TemporaryFile file) { files_.push_back(std::move(file)); }

void OutputStage::commit() {
    if (staging_) {
        // The stage leaves the chain before the files are passed on, so that current() below
        // returns the enclosing stage and not this one.
        staging_ = false;
        innermost_stage = outer_;
    }
    // A stage inside another hands its files outwards.
    OutputStage* outer = current();
    for (TemporaryFile& f : files_) {
        if (outer != nullptr) {
            outer->add(std::move(f));
        } else {
            // When a rename throws, the files after it stay in files_ and are removed with the
            // stage.
            f.commit();
        }
    }
    files_.clear();
}

OutputStage* OutputStage::current() { return innermost_stage; }

void write_whole_file(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.write(text.c_str());
    // Not reached when write() throws; the destructor of file then removes the temporary and the
    // final name keeps its old content.
    file.close();
}

}  // namespace mc
