/*
 * Gives tests their file handling: scoped objects that undo their change on destruction,
 * whole-file reading and writing, and access to the data directories fixed at compile time.
 * Reading builds up in layers: read_lines and read_tree use read_file, and read_result_tree
 * filters what read_tree returns. Files are opened in binary mode, so contents compare byte for
 * byte.
 */
#include "tests/support/files.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "mctest.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing a filesystem_error out of the
    // destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return (path_ / name).string(); }

ScopedCwd::ScopedCwd(const fs::path& dir) : previous_(fs::current_path()) {
    // The working directory belongs to the whole process, so nested objects must end in reverse
    // order of creation.
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::istringstream in(read_file(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> read_tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // Keys are relative to root, so trees read from different directories can be compared.
            files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
        }
    }
    return files;
}

std::map<std::string, std::string> read_result_tree(const fs::path& root) {
    std::map<std::string, std::string> tree = read_tree(root);
    std::erase_if(tree, [](const auto& entry) {
        // Only top-level entries match: "run.json" is dropped, while "sub/run.json" stays.
        return entry.first == "run.json" || entry.first.rfind("checkpoint/", 0) == 0;
    });
    return tree;
}

fs::path data_dir() { return MC_DATA_DIR; }
fs::path data_file(const std::string& name) { return data_dir() / name; }
fs::path shared_data_dir() { return MC_SHARED_DATA_DIR; }

std::string shared_data_absent(const fs::path& path) {
    return "needs " + path.string() +
           " (published data kept beside the repository in ../shared/data), which is absent";
}

void copy_data_files(const fs::path& dir, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        fs::copy_file(data_file(name), dir / name, fs::copy_options::overwrite_existing);
    }
}

}  // namespace testsupport
