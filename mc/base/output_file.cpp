#include "mc/base/output_file.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "mc/base/errors.hpp"

namespace mc {

std::string format_text(const char* format, ...) {
    // Measure first, then format into a string of the exact length.
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    errno = 0;
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) fail("cannot create file", errno);
}

OutputFile::~OutputFile() {
    // Left open only when writing stopped half-way: leave no partial file.
    if (file_ != nullptr) {
        std::fclose(file_);
        std::remove(path_.c_str());
    }
}

void OutputFile::print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int written = std::vfprintf(file_, format, args);
    va_end(args);
    if (written < 0) fail("cannot write file", errno);
}

void OutputFile::write(const char* text) {
    if (std::fputs(text, file_) == EOF) fail("cannot write file", errno);
}

void OutputFile::close() {
    // Report a buffered write error as well as a failing close.
    std::FILE* file = file_;
    file_ = nullptr;
    const bool write_error = std::ferror(file) != 0;
    errno = 0;
    const int closed = std::fclose(file);
    if (write_error || closed != 0) {
        const int error_number = errno != 0 ? errno : EIO;
        std::remove(path_.c_str());
        fail("cannot write file", error_number);
    }
}

void OutputFile::fail(const char* what, int error_number) {
    const char* reason = error_number != 0 ? std::strerror(error_number) : "unknown error";
    throw Error(path_ + ": " + what + ": " + reason);
}

}  // namespace mc
