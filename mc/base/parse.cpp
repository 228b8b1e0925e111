/*
 * Turns files and strings into checked values. A TokenReader loads its whole file through
 * read_text_file, which runs require_input_file before opening it, and then moves pos_ forward
 * through text_. Its number and integer methods fetch a token with word and pass it to
 * parse_double or parse_integer; those answer bad text with nullopt, which the reader turns into
 * an InputError carrying the token's line.
 */
#include "mc/base/parse.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mc/base/errors.hpp"

namespace mc {

void require_input_file(const std::string& path) {
    // Look before opening: opening a FIFO blocks, a device never ends.
    struct stat st {};
    errno = 0;
    if (::stat(path.c_str(), &st) != 0) {
        // Copied at once, since building the strings below may change errno.
        const int err = errno;
        throw InputError(path, 0, "a readable file",
                         err != 0 ? std::string(std::strerror(err)) : std::string("none"));
    }
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISCHR(st.st_mode)  ? "a character device"
                           : S_ISBLK(st.st_mode)  ? "a block device"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "not a regular file";
        throw InputError(path, 0, "a regular file", kind);
    }
    if (st.st_size > kMaxInputBytes) {
        throw InputError(path, 0, "an input file of at most 100 MB",
                         std::to_string(st.st_size) + " bytes");
    }
}

std::string read_text_file(const std::string& path) {
    require_input_file(path);
    // A failed stream open need not set errno; cleared first, it gives "none" rather than a stale
    // code.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        throw InputError(path, 0, "a readable file",
                         err != 0 ? std::string(std::strerror(err)) : std::string("none"));
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool has_end = end != std::string_view::npos;
        if (!has_end) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        // A final line end opens no further line: "a\n" gives one line, "a\n\nb" three with the
        // middle one empty.
        start = has_end ? end + 1 : end;
    }
    return lines;
}

std::optional<double> parse_double(std::string_view text) {
    // std::from_chars takes a leading minus but no plus, so a plus is dropped first; a lone "+" is
    // then empty and refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // Only decimal notation: no hexadecimal, infinity or not-a-number.
    for (char c : text) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse stops at the first character that does not fit: "1.5-2" gets past the filter above
    // but ends at the minus, and "1e999" comes back as out of range.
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
    // "12.5" stops at the dot and 9223372036854775808 overflows; both give nullopt.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string quote(std::string_view token) {
    constexpr std::size_t kShown = 40;
    std::string shown(token.substr(0, kShown));
    for (char& c : shown) {
        if (!std::isprint(static_cast<unsigned char>(c))) c = '?';
    }
    return "'" + shown + (token.size() > kShown ? "...'" : "'");
}

// path_ is declared before text_ and so is initialised first; the file is read through the member
// because the parameter has been moved from.
TokenReader::TokenReader(std::string path) : path_(std::move(path)), text_(read_text_file(path_)) {}

void TokenReader::skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
}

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
    // at_end has already counted the line ends before the token, and a token holds none. A later
    // at_end may advance line_, so the token's line is kept apart.
    token_line_ = line_;
    // The view points into text_, so it must not outlive the reader. Calling substr on the string
    // itself would return a temporary and leave the view dangling.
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
        const std::string_view token = word(expected);
        throw InputError(path_, token_line_, expected, "more data, " + quote(token));
    }
}

long long TokenReader::count_remaining() {
    long long count = 0;
    while (!at_end()) {
        // at_end was just false, so the empty text cannot reach an error message.
        word("");
        ++count;
    }
    return count;
}

}  // namespace mc
