/*
 * Resolves a model file's name to a path and holds the process-wide settings for the data
 * directory. A lookup tries the working directory, then one directory chosen from the --data
 * setting, the environment variable and the installed data, in that order. The choice is made
 * afresh at each lookup, so a setter affects later calls only. A file missing from the chosen
 * directory is not sought in the lower-ranked ones.
 */
#include "mc/base/data_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

// The directory given by --data (empty: none).
std::string& given_directory() {
    static std::string directory;
    return directory;
}

// The installed data of a library loaded by another program (empty: none).
std::string& library_installed_directory() {
    static std::string directory;
    return directory;
}

// share/chromatin-mc beside the bin/ directory of the running program.
std::string installed_directory() {
    if (!library_installed_directory().empty()) return library_installed_directory();
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without the link the path stays relative, so it is then taken from the working directory.
    if (ec) return "share/chromatin-mc";
    // Through the links: in a build tree, the sources' data/.
    const std::filesystem::path installed =
        program.parent_path().parent_path() / "share" / "chromatin-mc";
    // A program at /opt/mc/bin/prog gives /opt/mc/share/chromatin-mc. The weak form accepts a
    // directory that does not exist, which the plain canonical form would report as an error.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(installed, ec);
    return (ec ? installed.lexically_normal() : resolved).string();
}

bool exists_here(const std::string& name) {
    struct stat st {};
    // lstat does not follow links, so a dangling link or a directory of this name also counts as
    // present and hides the data directory's file.
    return ::lstat(name.c_str(), &st) == 0;
}

bool regular_file(const std::string& path) {
    std::error_code ec;
    // Links are followed here, and the error_code overload makes a failed query false instead of
    // an exception.
    return std::filesystem::is_regular_file(path, ec);
}

// What model_file reports for a file found nowhere (after "<name>: ").
std::string missing_model_file_message() {
    const DataDirectory d = data_directory();
    // These strings must match the ones data_directory() puts in `from`; any other value is
    // reported as the environment variable.
    const std::string where = d.from == "installed" ? "the installed model data"
                              : d.from == "--data"  ? "given by --data"
                                                    : std::string("named by ") + kDataVariable;
    return "no such model file in the working directory nor in " + d.path + " (" + where +
           "); give the directory of the model data with --data DIR or " + kDataVariable +
           "=DIR, or put the file in the working directory";
}

}  // namespace

void set_data_directory(const std::string& path) { given_directory() = path; }

void set_installed_data_directory(const std::string& path) {
    library_installed_directory() = path;
}

DataDirectory data_directory() {
    if (!given_directory().empty()) return {given_directory(), "--data"};
    const char* variable = std::getenv(kDataVariable);
    // A variable set to nothing counts as unset.
    if (variable != nullptr && variable[0] != '\0') return {variable, kDataVariable};
    return {installed_directory(), "installed"};
}

void add_data_option(Options& options) {
    options.value("--data", "DIR",
                  std::string("the directory of the model data files that are not in the "
                              "working directory (default: ") +
                      kDataVariable + ", else the installed data)",
                  [](const std::string& path) {
                      // An empty path would unset the choice without a word, so it is refused
                      // here; Options::parse puts the option's name before the message.
                      if (path.empty()) throw Error("expected a directory but found nothing");
                      set_data_directory(path);
                  });
}

std::optional<std::string> find_model_file(const std::string& name) {
    if (exists_here(name)) return name;
    // An absolute name replaces the directory when joined, so it is looked up as it stands.
    const std::string path = (std::filesystem::path(data_directory().path) / name).string();
    if (regular_file(path)) return path;
    return std::nullopt;
}

std::string model_file(const std::string& name) {
    if (auto path = find_model_file(name)) return *path;
    throw InputError(name, 0, missing_model_file_message());
}

}  // namespace mc
