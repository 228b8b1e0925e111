/*
 * Writes the text to a neighbouring file tagged with the process id and renames it over the
 * target; each failure goes through one lambda that removes the temporary file and throws.
 */
#include "mc/run/whole_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mc/base/errors.hpp"

namespace mc {

void replace_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp." + std::to_string(getpid());
    const auto fail = [&](const std::string& name, int error_number) {
        std::remove(temporary.c_str());
        throw Error(name + ": cannot write file: " +
                    (error_number != 0 ? std::strerror(error_number) : "unknown error"));
    };
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) fail(temporary, errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int write_errno = errno;
    // The close runs even after a short write, and its own errno must not replace the saved one.
    if (std::fclose(file) != 0 || !written) fail(temporary, written ? errno : write_errno);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(path, errno);
}

}  // namespace mc
