// The one checked reader of text input: whole files, lines without their
// line ends, and whitespace-separated tokens whose numbers must parse in
// full. Every failure is an InputError naming the file and line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mc {

/// The largest input file any reader takes: far above every model file, low
/// enough that a wrong file is refused before it is read into memory.
inline constexpr long long kMaxInputBytes = 100LL * 1024 * 1024;

/// Throws InputError "<path>: expected a readable file but found <system
/// error>" when there is nothing to read at path, "expected a regular file
/// but found a FIFO" (a directory, a device...) for anything but a regular
/// file, and "expected an input file of at most 100 MB" for one larger than
/// `max_bytes` (kMaxInputBytes by default; the message names the limit in MB).
/// Nothing is opened, so a FIFO does not block.
void require_input_file(const std::string& path, long long max_bytes = kMaxInputBytes);

/// Opens a file for reading after require_input_file, without blocking, and
/// checks it again on its descriptor, so that a FIFO or a device put in its
/// place meanwhile is neither waited for nor read. Returns the descriptor
/// (the caller closes it); throws InputError as require_input_file does, and
/// "expected a readable file but found <system error>" when it cannot be
/// opened.
int open_input_file(const std::string& path, long long max_bytes = kMaxInputBytes);

/// Reads a whole file of at most `max_bytes` bytes, opened by
/// open_input_file. Throws InputError as that does, and "expected a readable
/// file but found <system error>" when it cannot be read.
std::string read_text_file(const std::string& path, long long max_bytes = kMaxInputBytes);

/// For a file that a program changes in place (cuts, appends to): throws
/// InputError "<path>: expected a regular file but found a symbolic link" (a
/// FIFO, a directory, ...) when anything but a regular file is at `path`
/// itself, so that a link never leads the program to a file elsewhere.
/// Nothing is thrown when nothing is there.
void refuse_link_or_special_file(const std::string& path);

/// Splits a text into lines. A carriage return before a line end (files
/// written on Windows) is dropped; a last line without a line end is kept.
std::vector<std::string> split_lines(std::string_view text);

/// The whole text as a finite decimal number (an optional sign, digits, a
/// fraction, an exponent), or nothing for any other text.
std::optional<double> parse_double(std::string_view text);

/// The whole text as a decimal integer (optional sign), or nothing.
std::optional<long long> parse_integer(std::string_view text);

/// Tokens of one file, read front to back, with the line of each token.
class TokenReader {
public:
    /// Reads the file at once; throws as read_text_file does.
    explicit TokenReader(std::string path);

    /// True when only whitespace is left.
    bool at_end();
    /// The next token; throws InputError when the file ends, naming `expected`.
    std::string_view word(const std::string& expected);
    /// The next token as a finite number; throws InputError when it is missing
    /// or is not a number.
    double number(const std::string& expected);
    /// The next token as a decimal integer.
    long long integer(const std::string& expected);
    /// Throws InputError when anything but whitespace is left.
    void expect_end(const std::string& expected);
    /// Counts the tokens left, consuming them.
    long long count_remaining();

    const std::string& path() const { return path_; }
    /// Line (from 1) of the last token returned.
    int line() const { return token_line_; }

private:
    void skip_space();

    std::string path_;
    std::string text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int token_line_ = 0;
};

/// The text shown for a token in an error message: quoted and shortened.
std::string quote(std::string_view token);

}  // namespace mc
