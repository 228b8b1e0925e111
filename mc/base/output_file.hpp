// Output files, written so that no reader ever sees half a file under its
// final name.
//
// Every output is first written under a temporary name in the directory of
// its final name (".<name>.<pid>.<n>.tmp", so the rename stays on one file
// system and is atomic) and renamed to its final name only once it is
// complete. A temporary that is not renamed (a write error, an exception,
// the process ending through exit()) is removed.
//
//   TemporaryFile   the temporary name of one file and its rename: for
//                   writers that open the file themselves (for instance a
//                   library that takes a file name): write temporary_path(),
//                   then commit().
//   OutputFile      a text file written with printf-style formats through
//                   a TemporaryFile; close() renames it.
//   write_whole_file  a text held in memory written as one OutputFile.
//   OutputStage     while one exists, OutputFile::close() keeps the finished
//                   files under their temporary names; the stage's commit()
//                   renames all of them at once, its destructor removes
//                   them. A program that must write either all of its
//                   outputs or none wraps its writers in a stage.
//
// Every failure is an orderly stop (mc::Error) naming the final path and the
// system's reason.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mc {

/// Makes SIGINT and SIGTERM remove every temporary file not yet renamed
/// before the process ends by the signal as it would have otherwise (its
/// exit status tells the caller it was interrupted). Installed once;
/// later calls do nothing.
void remove_temporaries_on_interrupt();

/// Removes the temporary files (".<name>.<pid>.<n>.tmp") that processes
/// which no longer run left in the directory `dir` and in the directories
/// right below it (a process killed while it wrote leaves its temporaries
/// behind). Those of running processes, this one's among them, stay; what
/// cannot be removed stays too. Returns the number removed.
int remove_dead_temporaries(const std::string& dir);

/// printf-style formatting into a string of any length.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The temporary name of a file being written, beside its final name.
class TemporaryFile {
  public:
    TemporaryFile() = default;
    /// Creates an empty temporary file (permissions as a new file would get)
    /// in the directory of `final_path`; throws mc::Error
    /// "<final_path>: cannot create file: <reason>" when that fails.
    explicit TemporaryFile(std::string final_path);
    /// Removes the temporary file unless it was committed.
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporary_path() const { return temporary_; }
    /// True while a temporary file exists that is neither committed nor discarded.
    bool pending() const { return !temporary_.empty(); }

    /// The descriptor the temporary was created with, handed over once (the
    /// caller closes it); -1 afterwards.
    int take_descriptor();

    /// Renames the temporary file to the final name, replacing a file of
    /// that name. On failure removes the temporary and throws mc::Error
    /// "<path>: cannot write file: <reason>".
    void commit();
    /// Removes the temporary file; the final name is left as it was.
    void discard() noexcept;

  private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
};

/// A text file written under a temporary name and renamed by close(). A
/// file that is not closed (writing stopped by an exception) or that could
/// not be written completely is removed: the final name then still holds
/// what it held before, or nothing.
class OutputFile {
  public:
    /// Creates the temporary file; throws mc::Error "<path>: cannot create
    /// file: <reason>" when that fails (for instance when its directory does
    /// not exist).
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Writes formatted text; throws mc::Error naming the path on a write error.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    /// Writes a text as it stands.
    void write(const char* text);
    /// The stream itself, for writers that format with stdio directly; check
    /// with close().
    std::FILE* stream() { return file_; }
    /// Flushes and closes, then renames the file to its final name (or, while
    /// an OutputStage exists, hands it to the stage); throws mc::Error naming
    /// the path when the data could not be written completely (for instance
    /// on a full disk).
    void close();
    /// Flushes and closes, and returns the complete file still under its
    /// temporary name, for the caller to commit() when its other checks have
    /// passed. Throws as close().
    TemporaryFile finish();

    const std::string& path() const { return temporary_.path(); }

  private:
    [[noreturn]] void fail(const char* what, int error_number);

    TemporaryFile temporary_;
    std::FILE* file_ = nullptr;
};

/// Writes `text` to `path` through an OutputFile: under a temporary name,
/// renamed when complete (or handed to the current OutputStage). Throws as
/// OutputFile.
void write_whole_file(const std::string& path, const std::string& text);

/// Finished files kept under their temporary names until commit(). While a
/// stage exists, OutputFile::close() adds to the innermost stage instead of
/// renaming.
class OutputStage {
  public:
    OutputStage();
    /// Removes every file not committed.
    ~OutputStage();
    OutputStage(const OutputStage&) = delete;
    OutputStage& operator=(const OutputStage&) = delete;

    /// Takes a finished file.
    void add(TemporaryFile file);
    /// Renames every file to its final name, in the order they were added,
    /// and ends the staging (later closes rename at once again).
    void commit();

    /// The innermost stage that is still staging, or nullptr.
    static OutputStage* current();

  private:
    std::vector<TemporaryFile> files_;
    OutputStage* outer_ = nullptr;
    bool staging_ = true;
};

}  // namespace mc
