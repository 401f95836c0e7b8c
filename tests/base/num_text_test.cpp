/*
 * Pins down the text forms of doubles and strings, which follow Python's repr. Doubles are checked
 * from both sides: a table fixes the exact text, and a second test parses the text back and
 * demands the identical value. Strings are checked for the choice of quotes and for escapes.
 */
#include "base/num_text.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct Case {
    double value;
    const char* text;
};

TEST(ReprDouble, ShortestRoundTripText) {
    // The table brackets the switches to exponent form: 0.0001 stays plain while 5e-05 does not,
    // and 1e15 is written out while 1e16 is not. Whole numbers in plain form keep a ".0".
    const Case cases[] = {Case{0.0, "0.0"},
                          Case{-0.0, "-0.0"},
                          Case{1.0, "1.0"},
                          Case{0.05, "0.05"},
                          Case{0.02, "0.02"},
                          Case{1e-07, "1e-07"},
                          Case{5e-05, "5e-05"},
                          Case{0.0001, "0.0001"},
                          Case{0.1 + 0.2, "0.30000000000000004"},
                          Case{1e16, "1e+16"},
                          Case{1.5e16, "1.5e+16"},
                          Case{1e15, "1000000000000000.0"},
                          Case{123.456, "123.456"},
                          Case{-2.5, "-2.5"},
                          Case{1.5e-300, "1.5e-300"},
                          Case{1e100, "1e+100"},
                          Case{std::numeric_limits<double>::quiet_NaN(), "nan"},
                          Case{std::numeric_limits<double>::infinity(), "inf"},
                          Case{-std::numeric_limits<double>::infinity(), "-inf"}};
    for (const auto& c : cases) {
        EXPECT_EQ(orv::repr_double(c.value), c.text);
    }
}

TEST(ReprDouble, EveryTextReadsBackToTheSameDouble) {
    const double values[] = {0.1, 1.0 / 3.0, 2.0 / 3.0e-9, 6.02214076e23, 150e-9, 1e-5 * 7};
    for (double v : values) {
        EXPECT_EQ(std::stod(orv::repr_double(v)), v) << orv::repr_double(v);
    }
}

TEST(ReprStr, PythonStringLiterals) {
    // Single quotes are the rule. Text with only a single quote in it switches to double quotes;
    // text with both kinds stays in single quotes and escapes the inner one.
    const std::pair<std::string, std::string> cases[] = {
        {"a", "'a'"},
        {"it's", "\"it's\""},
        {"both ' and \"", "'both \\' and \"'"},
        {"back\\slash", "'back\\\\slash'"},
        {"tab\there\nline\r", "'tab\\there\\nline\\r'"},
        {std::string("\x01\x7f", 2), "'\\x01\\x7f'"},
        {"", "''"},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(orv::repr_str(text), literal);
    }
}

} // namespace
