/*
 * Checks decimal arithmetic that counts whole sample steps without binary rounding: parsing,
 * conversion from double, printing and the truncating division.
 */
#include "scripting/exact_decimal.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace orv::scripting {
namespace {

struct StepCase {
    const char* seconds;
    const char* period;
    long long steps;
};

TEST(ExactDecimal, StepsAreWholePartOfExactQuotient) {
    // Truncation goes toward zero for negative times too: -0.01 / 0.05 is -0.2 and gives 0, where
    // rounding down would give -1.
    const StepCase cases[] = {
        {"3", "0.05", 60},     // a whole multiple gives exactly that many steps
        {"4.82", "0.05", 96},  // 96.4
        {"0.15", "0.05", 3},   // exact in decimal, 2.999... in binary
        {"0.0999", "0.05", 1}, // truncated, never rounded up
        {"0.04999", "0.05", 0}, {"-0.01", "0.05", 0}, // toward zero
        {"-0.15", "0.05", -3},  {"1", "0.001", 1000},  {"5E+3", "1", 5000},
        {"1e-07", "1e-07", 1},  {"3600", "1.5", 2400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ExactDecimal::trunc_div(ExactDecimal::parse(c.seconds), ExactDecimal::parse(c.period)),
            c.steps)
            << c.seconds << " / " << c.period;
    }
}

TEST(ExactDecimal, DoublesCountAsTheirShortestText) {
    // The double nearest to 0.15 is not exactly 0.15; taking the shortest text that reads back as
    // the same double recovers the number as written.
    EXPECT_EQ(ExactDecimal::from_double(0.15), ExactDecimal::parse("0.15"));
    EXPECT_EQ(ExactDecimal::from_double(4.82).to_string(), "4.82");
    EXPECT_EQ(ExactDecimal::from_double(1e-07).to_string(), "0.0000001");
    EXPECT_EQ(ExactDecimal::from_double(1e16).to_string(), "10000000000000000");
    EXPECT_THROW(ExactDecimal::from_double(std::numeric_limits<double>::quiet_NaN()), ValueError);
    EXPECT_THROW(ExactDecimal::from_double(std::numeric_limits<double>::infinity()), ValueError);
}

TEST(ExactDecimal, TextForms) {
    EXPECT_EQ(ExactDecimal::parse("0.050").to_string(), "0.05");
    EXPECT_EQ(ExactDecimal::parse("-120").to_string(), "-120");
    EXPECT_EQ(ExactDecimal::parse("-0.5").to_string(), "-0.5");
    EXPECT_EQ(ExactDecimal::parse(" 2.5e1 ").to_string(), "25");
    // Equality goes by value: 1000 with an exponent of -3 and a plain 1 are the same number.
    EXPECT_EQ(ExactDecimal::parse("1000e-3"), ExactDecimal::parse("1"));
}

TEST(ExactDecimal, RefusesWhatIsNotANumber) {
    // An exponent needs digits on both sides of its e, and nan is refused although C's strtod
    // would accept it.
    for (const char* text : {"", "-", "abc", "1e", "1.2.3", "1x", "e5", "nan", "1e+"}) {
        EXPECT_THROW(ExactDecimal::parse(text), ValueError) << text;
    }
    // A default-constructed ExactDecimal is zero, which is why dividing by it throws.
    EXPECT_THROW(ExactDecimal::trunc_div(ExactDecimal::parse("1"), ExactDecimal()),
                 ZeroDivisionError);
}

} // namespace
} // namespace orv::scripting
