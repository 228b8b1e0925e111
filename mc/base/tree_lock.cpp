#include "mc/base/tree_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

// What the holder wrote into the lock file ("process <pid> on <host>"), or
// a word for a holder that has not written it yet.
std::string holder_of(int fd) {
    char text[512] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string holder = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    return holder.empty() ? "another process" : holder;
}

}  // namespace

OutputTreeLock::OutputTreeLock(const std::string& root, const std::string& program)
    : path_(root + "/" + kTreeLockName) {
    errno = 0;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) throw Error(path_ + ": cannot lock file: " + std::strerror(errno));
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error_number = errno;
        if (error_number == EWOULDBLOCK) {
            const std::string holder = holder_of(fd_);
            ::close(fd_);
            fd_ = -1;
            throw Error(root + ": in use by " + holder +
                        ": one process at a time writes an output directory; wait for it to end");
        }
        if (error_number == ENOLCK || error_number == EOPNOTSUPP || error_number == ENOSYS) {
            return;  // no locks on this file system
        }
        ::close(fd_);
        fd_ = -1;
        throw Error(path_ + ": cannot lock file: " + std::strerror(error_number));
    }
    locked_ = true;
    // Who holds the tree, for a second process to name.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "this host");
    const std::string holder = program + ", process " +
                               std::to_string(static_cast<long>(::getpid())) + " on " + host + "\n";
    if (::ftruncate(fd_, 0) == 0) {
        const ssize_t written = ::pwrite(fd_, holder.data(), holder.size(), 0);
        static_cast<void>(written);  // the lock holds without the note
    }
}

std::string OutputTreeLock::unlocked_warning() const {
    if (locked_) return "";
    return path_ +
           ": the file system gives no locks: nothing keeps a second process from "
           "writing this output directory at the same time";
}

OutputTreeLock::~OutputTreeLock() {
    if (fd_ < 0) return;
    // Nothing of this process is left in the tree; the system releases the
    // lock with the descriptor.
    if (locked_) static_cast<void>(::ftruncate(fd_, 0));
    ::close(fd_);
}

}  // namespace mc
