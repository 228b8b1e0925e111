/*
 * Reads input files whole and turns their text into lines, numbers and whitespace-separated
 * tokens. A file is checked by its path, opened, checked again through its descriptor and read
 * under a size limit; failures there throw InputError. The number parsers return an empty optional
 * for bad text and leave the message to the caller. TokenReader walks the loaded text with one
 * position and one line counter, and turns such an empty result into an InputError that carries
 * the token's line.
 */
#include "mc/base/parse.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mc/base/errors.hpp"

namespace mc {

namespace {

// What is at a path that is not a regular file, as messages name it.
const char* file_kind(mode_t mode) {
    return S_ISDIR(mode)    ? "a directory"
           : S_ISFIFO(mode) ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISLNK(mode)  ? "a symbolic link"
                            : "not a regular file";
}

[[noreturn]] void unreadable(const std::string& path, int err) {
    throw InputError(path, 0, "a readable file",
                     err != 0 ? std::string(std::strerror(err)) : std::string("none"));
}

// The checks of an input file on what stat or fstat found.
void check_input_status(const std::string& path, const struct stat& st, long long max_bytes) {
    if (!S_ISREG(st.st_mode)) throw InputError(path, 0, "a regular file", file_kind(st.st_mode));
    // A file of exactly max_bytes passes. The limit is shown in MB only when it divides evenly:
    // 2097152 becomes "2 MB", 1500 stays "1500 bytes".
    if (st.st_size > max_bytes) {
        constexpr long long kMB = 1024 * 1024;
        const std::string limit = max_bytes % kMB == 0
                                      ? std::to_string(max_bytes / kMB) + " MB"
                                      : std::to_string(max_bytes) + " bytes";
        throw InputError(path, 0, "an input file of at most " + limit,
                         std::to_string(st.st_size) + " bytes");
    }
}

}  // namespace

void require_input_file(const std::string& path, long long max_bytes) {
    // Look before opening: opening a FIFO blocks, a device never ends.
    struct stat st {};
    errno = 0;
    // stat follows symbolic links, so a link to a regular file is accepted here, unlike in
    // refuse_link_or_special_file.
    if (::stat(path.c_str(), &st) != 0) unreadable(path, errno);
    check_input_status(path, st, max_bytes);
}

int open_input_file(const std::string& path, long long max_bytes) {
    require_input_file(path, max_bytes);
    // Opened without blocking and looked at again: what is read is what
    // was checked, even if something else took the file's place meanwhile.
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) unreadable(path, errno);
    struct stat st {};
    try {
        // fstat looks at the file actually opened, whatever the path names by now.
        if (::fstat(fd, &st) != 0) unreadable(path, errno);
        check_input_status(path, st, max_bytes);
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

std::string read_text_file(const std::string& path, long long max_bytes) {
    const int fd = open_input_file(path, max_bytes);
    std::string text;
    try {
        // Read to the end: a file that grew meanwhile is read up to the limit.
        struct stat st {};
        // The size only saves reallocations; the loop below finds the real end, and a failing
        // fstat does no harm.
        if (::fstat(fd, &st) == 0) text.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) unreadable(path, errno);
            if (n == 0) break;
            if (static_cast<long long>(text.size()) + n > max_bytes) {
                // st is filled in by hand as a regular file of the size read so far, so that
                // check_input_status throws its usual message. With a limit of 100, 90 bytes held
                // and 20 more read, it reports 110 bytes. The append below is thus reached only
                // within the limit.
                st.st_mode = S_IFREG;
                st.st_size = static_cast<off_t>(text.size()) + n;
                check_input_status(path, st, max_bytes);
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return text;
}

void refuse_link_or_special_file(const std::string& path) {
    struct stat st {};
    errno = 0;
    // lstat looks at the link itself, so a symbolic link is refused even if its target is a
    // regular file. A path where nothing exists yet is accepted.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        unreadable(path, errno);
    }
    if (!S_ISREG(st.st_mode)) throw InputError(path, 0, "a regular file", file_kind(st.st_mode));
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A final newline adds no empty line, while empty lines in between are kept: "a\r\n\nb\n"
    // gives "a", "" and "b", and an empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool has_end = end != std::string_view::npos;
        if (!has_end) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = has_end ? end + 1 : end;
    }
    return lines;
}

std::optional<double> parse_double(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so it is dropped first; a lone "+" is
    // then empty and refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Only decimal notation: no hexadecimal, infinity or not-a-number.
    for (char c : text) {
        // This only filters characters, mainly to stop "inf" and "nan", which from_chars would
        // accept. Whether they form a number is decided below.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1.5e" stops at the "e" and is refused. A value out of
    // range, such as "1e999", sets ec.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12.0" stops at the dot and is refused, as is a value that does not fit a long long.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string quote(std::string_view token) {
    constexpr std::size_t kShown = 40;
    // Keeps messages short and on one line: at most 40 bytes are shown, with "..." after a longer
    // token, and each unprintable byte becomes "?".
    std::string shown(token.substr(0, kShown));
    for (char& c : shown) {
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    }
    return "'" + shown + (token.size() > kShown ? "...'" : "'");
}

// The file is read through the member path_, as the parameter has been moved from; path_ must
// therefore be declared before text_.
TokenReader::TokenReader(std::string path) : path_(std::move(path)), text_(read_text_file(path_)) {}

void TokenReader::skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
        // Counting here is enough: a newline is white space, so no token contains one.
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
}

// Moves past white space even when only asked, which leaves pos_ at the start of the next token;
// word() relies on this.
bool TokenReader::at_end() {
    skip_space();
    return pos_ >= text_.size();
}

std::string_view TokenReader::word(const std::string& expected) {
    if (at_end()) {
        throw InputError(path_, 0, expected, "the end of the file");
    }
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    // Kept apart from line_, which moves on as soon as later white space is skipped, so that
    // errors name the line of the token.
    token_line_ = line_;
    // The view points into text_ and must not outlive the reader.
    return std::string_view(text_).substr(start, pos_ - start);
}

double TokenReader::number(const std::string& expected) {
    const std::string_view token = word(expected);
    const auto value = parse_double(token);
    if (!value) throw InputError(path_, token_line_, expected, quote(token));
    return *value;
}

long long TokenReader::integer(const std::string& expected) {
    const std::string_view token = word(expected);
    const auto value = parse_integer(token);
    if (!value) throw InputError(path_, token_line_, expected, quote(token));
    return *value;
}

void TokenReader::expect_end(const std::string& expected) {
    if (!at_end()) {
        // Cannot throw for a missing token, since at_end() has just found one; it fetches the
        // surplus token for the message.
        const std::string_view token = word(expected);
        throw InputError(path_, token_line_, expected, "more data, " + quote(token));
    }
}

long long TokenReader::count_remaining() {
    long long count = 0;
    while (!at_end()) {
        // The empty expectation never reaches a message, because at_end() was false. Counting uses
        // up the tokens: pos_ is not set back, so nothing is left to read afterwards.
        word("");
        ++count;
    }
    return count;
}

}  // namespace mc
