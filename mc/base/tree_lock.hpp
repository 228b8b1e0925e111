// One process at a time writes an output tree: a run, its continuation and
// the set-up each hold the tree's lock, the file "<root>/.lock" locked with
// flock(2), for as long as they write there. The holder writes its process
// id, host and program into the file, so that a second process is told who
// holds the tree. The system releases the lock when the process ends, in
// whatever way, so the lock of a process that died blocks nothing.
#pragma once

#include <string>

namespace mc {

/// The name of the lock file in an output tree.
inline constexpr const char* kTreeLockName = ".lock";

class OutputTreeLock {
  public:
    /// Takes the lock of the tree `root` for `program` at once. Throws
    /// mc::Error "<root>: in use by <program>, process <pid> on <host>: one
    /// process at a time writes an output directory; wait for it to end"
    /// when another process holds it, and "<root>/.lock: cannot lock file:
    /// <reason>" when the file cannot be made or is a link. A file system
    /// without locks leaves the tree unlocked (locked() false) rather than
    /// stopping the run.
    OutputTreeLock(const std::string& root, const std::string& program);
    /// Empties the file and releases the lock.
    ~OutputTreeLock();
    OutputTreeLock(const OutputTreeLock&) = delete;
    OutputTreeLock& operator=(const OutputTreeLock&) = delete;

    /// False when the file system gives no locks.
    bool locked() const { return locked_; }
    /// The warning a program prints when the tree could not be locked
    /// (empty when it is locked).
    std::string unlocked_warning() const;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool locked_ = false;
};

}  // namespace mc
