// Numbers as the structure library reads them from files and from the
// console: plain finite decimal numbers only, so that "nan", "inf",
// hexadecimal forms ("0x1p3"), values that overflow ("1e999") and words with
// trailing characters ("12222H22", "3.4A") are refused instead of read in
// part or taken as something else.
#pragma once

#include <string>

namespace structure {

/// True when text is a decimal number, an optional sign, digits with an
/// optional decimal point (at least one digit) and an optional exponent
/// (e or E, an optional sign, digits), nothing before or after it, and its
/// value is finite; the value is then stored in value.
bool parse_decimal(const std::string& text, double& value);

/// True when text is an optional sign and decimal digits, nothing before or
/// after them, within the range of long; the value is then stored in value.
bool parse_whole(const std::string& text, long& value);

}  // namespace structure
