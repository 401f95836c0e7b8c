/*
 * Fixes which texts count as numbers and what becomes of the rest. Both parsers skip blanks around
 * the number, must use up all the remaining text and throw ValueError otherwise. They differ at
 * the limits: parse_float turns a value too small for a double into zero and refuses one too
 * large, while parse_int refuses anything outside 64 bits.
 */
#include "base/parse_number.h"

#include <cmath>
#include <limits>
#include <optional>

#include "base/errors.h"

#include <gtest/gtest.h>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ParseFloat, UsualNotationSpecialNamesAndBlanks) {
    struct Case {
        const char* text;
        double want;
    };
    // The last two rows are the smallest positive and the largest finite double; both must be read
    // exactly, not as zero or as an overflow.
    const Case cases[] = {
        {"12", 12.0},
        {"-0.5", -0.5},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e-3", 0.001},
        {"2.5E+3", 2500.0},
        {"  7 \t", 7.0},
        {"\n-1\r\n", -1.0},
        {"inf", inf},
        {"-Infinity", -inf},
        {"+INF", inf},
        {"iNfInItY", inf},
        {"4.9e-324", 4.9e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::parse_float(c.text), c.want) << c.text;
    }
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    for (const char* nan : {"nan", "NaN", " -NAN "}) {
        EXPECT_TRUE(std::isnan(orv::parse_float(nan))) << nan;
    }
    EXPECT_EQ(orv::parse_float(QStringLiteral(" 0.05 ")), 0.05);
}

TEST(ParseFloat, TooSmallReadsAsZeroOfItsSign) {
    // The middle text has a harmless-looking exponent, but its digits bring it down to 1e-327, far
    // below the smallest double of about 4.9e-324.
    for (const char* text : {"1e-400", "0.0000001e-320", "-1e-400"}) {
        const double v = orv::parse_float(text);
        EXPECT_EQ(v, 0.0) << text;
        // -0.0 compares equal to 0.0, so only signbit can tell whether the sign was kept.
        EXPECT_EQ(std::signbit(v), text[0] == '-') << text;
    }
}

TEST(ParseFloat, RefusesOtherTextAndOverflow) {
    // Some of these, such as "0x10" and "nan(1)", are forms that C's strtod accepts.
    // "123456789e301" overflows only through its digits: it is about 1.23e309, above the limit of
    // about 1.8e308.
    for (const char* bad :
         {"",      "  ",     "abc",           "1,5",  "1e",     "e5",      "--1",   "+-1",
          "++1",   "- 1",    "1 2",           "0x10", "nan(1)", "infinit", "1.5.2", "5%",
          "1e999", "-1e999", "123456789e301", "1_000"}) {
        EXPECT_THROW(orv::parse_float(bad), orv::ValueError) << bad;
    }
    try {
        orv::parse_float(" abc");
        FAIL();
    } catch (const orv::ValueError& e) {
        // The message quotes the text as given, with its leading blank, although blanks are
        // skipped in parsing.
        EXPECT_STREQ(e.what(), "could not convert string to float: ' abc'");
    }
    try {
        orv::parse_float("1e999");
        FAIL();
    } catch (const orv::ValueError& e) {
        EXPECT_STREQ(e.what(), "number too large: '1e999'");
    }
}

TEST(ParseInt, WholeDecimalNumbersOfThe64BitRange) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> want; // none: refused
    };
    // Each end of the range is paired with its neighbour one step outside, which must be refused
    // rather than wrapped or clamped. Leading zeros do not mean octal, and "1e3" is refused
    // although its value is whole.
    const Case cases[] = {
        {"5", 5},
        {" -12 ", -12},
        {"+7", 7},
        {"\t0\n", 0},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {"+-3", std::nullopt},
        {"--3", std::nullopt},
        {"+", std::nullopt},
        {"3 4", std::nullopt},
        {"0x1F", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.want) {
            EXPECT_EQ(orv::parse_int(c.text), *c.want) << c.text;
        } else {
            EXPECT_THROW(orv::parse_int(c.text), orv::ValueError) << c.text;
        }
    }
    EXPECT_EQ(orv::parse_int(QStringLiteral(" 42 ")), 42);
    try {
        orv::parse_int("abc");
        FAIL();
    } catch (const orv::ValueError& e) {
        EXPECT_STREQ(e.what(), "invalid literal for int() with base 10: 'abc'");
    }
}

} // namespace
