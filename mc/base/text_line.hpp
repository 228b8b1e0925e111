// A line of text built from numbers formatted as printf formats them, for
// writers of large tables: "%.Nf" and "%W.Nf" through std::to_chars (which
// gives printf's digits in the "C" locale, the rounding of the exact
// binary value included) and "%Wd", without printf's parsing of a format
// for every number.
#pragma once

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace mc {

class TextLine {
  public:
    TextLine() { text_.reserve(256); }

    /// Empties the line (its storage stays).
    TextLine& clear() {
        text_.clear();
        return *this;
    }
    /// Appends `s` as it stands.
    TextLine& text(std::string_view s) {
        text_.append(s);
        return *this;
    }
    /// Appends `v` as printf "%<width>.<precision>f" (right-aligned;
    /// precision 0 to 20).
    TextLine& fixed(double v, int precision, int width = 0) {
        // Room for the 309 digits of the largest double, a sign, a point
        // and the decimals.
        char digits[340];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v,
                                                std::chars_format::fixed, precision);
        pad_and_append(digits, end, width);
        return *this;
    }
    /// Appends `v` as printf "%<width>d" (right-aligned).
    TextLine& integer(long long v, int width = 0) {
        char digits[24];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v);
        pad_and_append(digits, end, width);
        return *this;
    }
    /// The line so far, null-terminated.
    const char* c_str() const { return text_.c_str(); }
    std::string_view view() const { return text_; }

  private:
    void pad_and_append(const char* begin, const char* end, int width) {
        const int length = static_cast<int>(end - begin);
        if (length < width) text_.append(static_cast<std::size_t>(width - length), ' ');
        text_.append(begin, end);
    }

    std::string text_;
};

}  // namespace mc
