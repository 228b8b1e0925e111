// Where the programs find their model data (the step-type tables, the
// nucleosome core, the structure data). A file of the model file's name in
// the working directory wins; otherwise the file is read from the data
// directory: the one given by --data, else the one named by the environment
// variable CHROMATIN_MC_DATA, else the installed data, share/chromatin-mc
// beside the program's bin/ directory (in a build tree, a link to the
// sources' data/).
#pragma once

#include <optional>
#include <string>

#include "mc/base/options.hpp"

namespace mc {

/// The environment variable that names the data directory.
inline constexpr const char* kDataVariable = "CHROMATIN_MC_DATA";

/// The data directory and what chose it.
struct DataDirectory {
    std::string path;
    std::string from;  ///< "--data", "CHROMATIN_MC_DATA" or "installed"
};

/// Sets the data directory that --data gives (replacing the environment and
/// the installed data); an empty path unsets it.
void set_data_directory(const std::string& path);

/// Makes `path` the installed data, in place of share/chromatin-mc beside the
/// running program: for a library loaded by a program of another package
/// (the Python module, loaded by the interpreter), the data installed with
/// it. An empty path goes back to the data beside the running program.
void set_installed_data_directory(const std::string& path);

/// The data directory in force (see the file comment). The installed one is
/// share/chromatin-mc beside the directory of the running program.
DataDirectory data_directory();

/// Adds "--data DIR" to a program's options.
void add_data_option(Options& options);

/// The path from which to read the model file `name`: `name` itself when
/// anything of that name is in the working directory (a file that then
/// proves unreadable is reported by its reader), else data_directory()/name
/// when a file is there, else nothing.
std::optional<std::string> find_model_file(const std::string& name);

/// find_model_file(name), or throws mc::InputError with one line naming the file,
/// where it was looked for and how to point elsewhere (--data DIR or
/// CHROMATIN_MC_DATA=DIR).
std::string model_file(const std::string& name);

}  // namespace mc
