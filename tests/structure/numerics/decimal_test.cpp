/*
 * Runs tables of good and bad strings through parse_decimal and parse_whole, which return whether
 * the text was accepted and pass the number back through their second argument.
 */
#include "structure/numerics/decimal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using structure::parse_decimal;
using structure::parse_whole;

TEST(ParseDecimal, TakesPlainFiniteDecimalsOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // The C library's strtod would take nan, inf, hexadecimal and leading blanks, so these rows
    // hold the parser to a stricter rule.
    const Case cases[] = {
        {"3.38", true, 3.38},   {"-0.5", true, -0.5},   {"+12", true, 12.0},
        {".5", true, 0.5},      {"5.", true, 5.0},      {"1e3", true, 1000.0},
        {"-2.5E-2", true, -0.025}, {"0", true, 0.0},
        {"nan", false, 0},      {"NaN", false, 0},      {"inf", false, 0},
        {"-Infinity", false, 0}, {"0x1p3", false, 0},   {"0x10", false, 0},
        {"1e999", false, 0},    {"-1e400", false, 0},   {"12222H22", false, 0},
        {"3.4A", false, 0},     {"", false, 0},         {" 1", false, 0},
        {"1 ", false, 0},       {".", false, 0},        {"-", false, 0},
        {"1e", false, 0},       {"1e+", false, 0},      {"1.2.3", false, 0},
        {"--1", false, 0},      {"1,5", false, 0},
    };
    for (const Case& c : cases) {
        // No row has the value -99, so finding it afterwards shows that a refused text wrote
        // nothing.
        double v = -99.0;
        EXPECT_EQ(c.ok, parse_decimal(c.text, v)) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(c.value, v) << c.text;
        else
            EXPECT_EQ(-99.0, v) << c.text << " must leave the value alone";
    }
    // Underflow to a tiny number is still a finite decimal.
    double tiny = 1.0;
    // 1e-400 lies below the smallest double and gives 0, whereas the overflowing 1e999 above is
    // refused.
    EXPECT_TRUE(parse_decimal("1e-400", tiny));
    EXPECT_EQ(0.0, tiny);
}

TEST(ParseWhole, TakesSignedDigitsOnly) {
    long v = 0;
    EXPECT_TRUE(parse_whole("12", v));
    EXPECT_EQ(12, v);
    EXPECT_TRUE(parse_whole("-3", v));
    EXPECT_EQ(-3, v);
    // Twenty nines exceed even a 64-bit long, so overflow is a refusal and not a clamped value.
    for (const char* bad : {"", "1.5", "12222H22", "0x10", " 2", "2 ", "99999999999999999999", "+"})
        EXPECT_FALSE(parse_whole(bad, v)) << bad;
}

}  // namespace
