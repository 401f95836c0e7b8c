// The token rules of CSV fields and the number test.
#include "formats/csv_tokens.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using orv::formats::parse_token;
using orv::formats::ValueKind;

struct TokenCase {
    const char* field;
    double value; // NaN for NaN
    ValueKind kind;
};

TEST(CsvTokens, RulesInOrder) {
    const double nan = std::nan("");
    const TokenCase cases[] = {
        {"0", 0, ValueKind::Integer},
        {"1", 1, ValueKind::Integer},
        {"True", 1, ValueKind::Boolean},
        {"TRUE", 1, ValueKind::Boolean},
        {"False", 0, ValueKind::Boolean},
        {"FALSE", 0, ValueKind::Boolean},
        {"true", nan, ValueKind::Float}, // not a token, not a number
        {"None", nan, ValueKind::Missing},
        {"none", nan, ValueKind::Missing},
        {"0.0", 0, ValueKind::Float},
        {"1.0", 1, ValueKind::Float},
        {" 2.5 ", 2.5, ValueKind::Float},
        {"+3", 3, ValueKind::Float},
        {"-1e-07", -1e-07, ValueKind::Float},
        {".5", 0.5, ValueKind::Float},
        {"5.", 5, ValueKind::Float},
        {"1E3", 1000, ValueKind::Float},
        {"00", 0, ValueKind::Float},
        {"inf", INFINITY, ValueKind::Float},
        {"-Infinity", -INFINITY, ValueKind::Float},
        {"nan", nan, ValueKind::Float},
        {"1e999", INFINITY, ValueKind::Float},
        {"'3,5'", 3.5, ValueKind::Float},
        {"\"2,25\"", 2.25, ValueKind::Float},
        {"1,5", 1.5, ValueKind::Float},
        {"''", nan, ValueKind::Float},
        {"", nan, ValueKind::Missing},
        {"abc", nan, ValueKind::Float},
        {"1,000.5", nan, ValueKind::Float}, // becomes 1.000.5
        {"0x10", nan, ValueKind::Float},
        {"--1", nan, ValueKind::Float},
        {"1e", nan, ValueKind::Float},
        {"nan(1)", nan, ValueKind::Float},
    };
    for (const auto& c : cases) {
        const auto t = parse_token(c.field);
        EXPECT_EQ(t.kind, c.kind) << c.field;
        // No value is a NaN of its own: "nan" and words are not taken for it.
        EXPECT_EQ(orv::formats::is_missing(t.value), c.kind == ValueKind::Missing) << c.field;
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(t.value)) << c.field;
        } else {
            EXPECT_EQ(t.value, c.value) << c.field;
        }
    }
}

// Only an empty field and those two spellings have no value: a blank, "NONE" or "null" is text
// that is not a number.
TEST(CsvTokens, NoValueIsOnlyEmptyOrNone) {
    for (const char* field : {" ", "NONE", "null", "\"\"", "x"}) {
        const auto t = parse_token(field);
        EXPECT_EQ(t.kind, ValueKind::Float) << field;
        EXPECT_TRUE(std::isnan(t.value)) << field;
        EXPECT_FALSE(orv::formats::is_missing(t.value)) << field;
    }
}

TEST(CsvTokens, IsNumber) {
    for (const char* yes : {"0", "-2", " 1.5e3\t", "NaN", "inf", "+.5"}) {
        EXPECT_TRUE(orv::formats::is_number(yes)) << yes;
    }
    for (const char* no : {"", " ", "1,5", "abc", "1 2", "0x1p3", "True", "--1", "+-1"}) {
        EXPECT_FALSE(orv::formats::is_number(no)) << no;
    }
}

} // namespace
