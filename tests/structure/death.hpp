// Helpers for the structure library's fatal path in death tests.
#pragma once

#include <string>

namespace structuretest {

/// A regular expression matching the nrerror line for `text` exactly.
inline std::string nrerror_line(const std::string& text) {
    std::string out = "ORTELIX run-time error: <";
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out + ">";
}

}  // namespace structuretest
