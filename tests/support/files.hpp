// Files and directories for tests: a temporary directory removed at the end,
// a scoped change of the working directory, and file helpers.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// path() / name as a string.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path path_;
};

/// Changes the working directory for the lifetime of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::filesystem::path& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::filesystem::path previous_;
};

void write_file(const std::filesystem::path& path, const std::string& text);
std::string read_file(const std::filesystem::path& path);
std::vector<std::string> read_lines(const std::filesystem::path& path);
/// Every regular file below `root`, by path relative to it, with its content.
std::map<std::string, std::string> read_tree(const std::filesystem::path& root);

/// read_tree without the files that record how and when a run was made
/// (the run record "run.json" and the checkpoint directory), which differ
/// between runs that made the same results.
std::map<std::string, std::string> read_result_tree(const std::filesystem::path& root);

/// The project's data directory (data/) and a file in it.
std::filesystem::path data_dir();
std::filesystem::path data_file(const std::string& name);
/// ../shared/data of the development checkout; may be absent.
std::filesystem::path shared_data_dir();
/// The reason a test skips when a file of the shared data is absent.
std::string shared_data_absent(const std::filesystem::path& path);
/// Copies the named files of data/ into a directory.
void copy_data_files(const std::filesystem::path& dir, const std::vector<std::string>& names);

}  // namespace testsupport
