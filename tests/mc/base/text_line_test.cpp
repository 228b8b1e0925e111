#include "mc/base/text_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace mc {
namespace {

std::string printf_of(const char* format, double v) {
    char out[400];
    std::snprintf(out, sizeof out, format, v);
    return out;
}

// The digits printf gives, over the values the tables hold and the cases
// where rounding or signs are delicate: halves of the last digit (exact and
// not exact in binary), negative zero and values that round to it, huge
// values, infinities and not-a-number.
TEST(TextLine, FixedGivesPrintfsDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[] = {0.0, -0.0, 0.0005, -0.0005, 0.0015, 0.0025, 1.0005, 2.5e-4,
                            -2.5e-4, -4e-4, 0.49999999999999994, 999.9995, 1234.5675,
                            -1e-300, 5e-324, 1e15 + 0.5, 1e22, -1.7976931348623157e308,
                            inf, -inf, std::nan("")};
    const std::pair<const char*, std::pair<int, int>> formats[] = {
        {"%.3f", {3, 0}}, {"%8.3f", {3, 8}}, {"%8.4f", {4, 8}}, {"%.6f", {6, 0}}, {"%.0f", {0, 0}}};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coordinate(-3000.0, 3000.0);
    std::uniform_int_distribution<int> thousandths(-3000000, 3000000);
    TextLine line;
    for (const auto& [format, spec] : formats) {
        const auto check = [&](double v) {
            line.clear().fixed(v, spec.first, spec.second);
            ASSERT_EQ(std::string(line.view()), printf_of(format, v)) << format << " of " << v;
        };
        for (double v : cases) check(v);
        for (int n = 0; n < 50000; ++n) {
            check(coordinate(rng));
            check((thousandths(rng) + 0.5) / 1000.0);  // halves of the third decimal
        }
    }
}

TEST(TextLine, IntegersAndTextAsPrintfPadsThem) {
    TextLine line;
    line.integer(1, 5).text("STR  ").text("    C").integer(123456 % 100000, 5).integer(-42, 5);
    line.integer(1234567, 5).integer(7);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%5d%-5s%5s%5d%5d%5d%d", 1, "STR", "C", 23456, -42,
                  1234567, 7);
    EXPECT_EQ(std::string(line.c_str()), expected);
}

}  // namespace
}  // namespace mc
