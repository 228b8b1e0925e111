// Output files of the writers: a file created (or replaced) in one call,
// written with printf-style formats and closed before the writer returns.
// Every failure is an orderly stop naming the path and the system's reason.
#pragma once

#include <cstdio>
#include <string>

namespace mc {

/// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// A text file opened for writing, replacing an earlier file of that name.
/// A file that is not closed explicitly (writing stopped by an exception)
/// and a file that could not be written completely are removed, so that no
/// partial file is left as a result; call close() when everything is written.
class OutputFile {
  public:
    /// Creates the file; throws mc::Error "<path>: cannot create file: <reason>"
    /// when that fails (for instance when its directory does not exist).
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes formatted text; throws mc::Error naming the path on a write error.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Writes a text as it stands.
    void write(const char* text);
    /// Flushes and closes; throws mc::Error naming the path when the data
    /// could not be written completely (for instance on a full disk).
    void close();

    const std::string& path() const { return path_; }

  private:
    [[noreturn]] void fail(const char* what, int error_number);

    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace mc
