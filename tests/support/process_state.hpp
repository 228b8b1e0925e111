// Process state for tests of console programs and library dialogues:
// standard input redirected to a text, an environment variable set, and a
// limit on the size of written files (a full disk), for the lifetime of an
// object.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/files.hpp"

namespace testsupport {

/// Standard input reads the given text for the lifetime of the object.
class StdinText {
  public:
    explicit StdinText(const std::string& text) : saved_(dup(0)) {
        write_file(dir_.file("stdin"), text);
        const int fd = open(dir_.file("stdin").c_str(), O_RDONLY);
        dup2(fd, 0);
        close(fd);
        __fpurge(stdin);
        clearerr(stdin);
    }
    ~StdinText() {
        __fpurge(stdin);
        dup2(saved_, 0);
        close(saved_);
        clearerr(stdin);
    }
    StdinText(const StdinText&) = delete;
    StdinText& operator=(const StdinText&) = delete;

  private:
    TempDir dir_;
    int saved_;
};

/// An environment variable set (or, without a value, unset) for the lifetime
/// of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name) {
        setenv(name, value.c_str(), 1);
    }
    explicit ScopedEnv(const char* name) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

/// Writes beyond `bytes` bytes of any file fail (EFBIG, "File too large")
/// for the lifetime of the object, as on a full disk; also in the children
/// the process starts.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, saved_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*saved_handler_)(int) = SIG_DFL;
};

}  // namespace testsupport
