/*
 * Checks the whole text against a strict form by moving one index over it, and only then lets the
 * C library convert it. Both parsers share the digit scanner and leave the output untouched when
 * they return false.
 */
#include "structure/numerics/decimal.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace structure {

namespace {

bool is_digit(char c) {
    // The cast keeps negative char values away from isdigit, where they would be undefined
    // behaviour.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Skips the digits from position i; returns how many there were.
std::size_t skip_digits(const std::string& text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i - start;
}

}  // namespace

bool parse_decimal(const std::string& text, double& value) {
    // The form first, so that strtod sees nothing it would read otherwise.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = skip_digits(text, i);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skip_digits(text, i);
    }
    // The count spans both sides of the point, so "5." and ".5" pass but "." fails.
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (skip_digits(text, i) == 0) return false;
    }
    if (i != text.size()) return false;

    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    // ERANGE also reports underflow, which has a tiny result and is accepted: "1e-400" passes,
    // "1e999" does not.
    if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0)) return false;
    value = v;
    return true;
}

bool parse_whole(const std::string& text, long& value) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (skip_digits(text, i) == 0 || i != text.size()) return false;
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    value = v;
    return true;
}

}  // namespace structure
