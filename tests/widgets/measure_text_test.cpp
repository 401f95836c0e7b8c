#include "widgets/measure_text.h"

#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(EngText, PrefixesDigitsAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* unit;
        const char* want;
    } cases[] = {
        {0.0125, "V", "12.5 mV"},
        {1000.24, "Hz", "1.00024 kHz"},
        {-3.2e-6, "s", "-3.2 \u00b5s"},
        {123.456789, "A", "123.457 A"},
        {0.0, "V", "0 V"},
        {-0.0, "V", "0 V"},
        // Rounding to six digits carries into the next prefix.
        {999.9996, "V", "1 kV"},
        // Beyond the prefixes the mantissa grows or shrinks.
        {1e30, "V", "1e+06 YV"},
        {1e-27, "V", "0.001 yV"},
        {std::numeric_limits<double>::quiet_NaN(), "V", "nan"},
        {inf, "V", "inf V"},
        {-inf, "V", "-inf V"},
        // Without a unit no prefix: "6.83855 m" would read as metres.
        {5, "", "5"},
        {1500, "", "1500"},
        {0.00683855345064, "", "0.00683855"},
        {5.7302e-17, "", "5.7302e-17"},
        {999999.6, "", "1e+06"},
        {-123456789.0, "", "-1.23457e+08"},
        {0.0, "", "0"},
        {inf, "", "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "", "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::widgets::eng_text(c.value, QString::fromUtf8(c.unit)).toStdString(), c.want)
            << c.value;
    }
}

TEST(EngText, ValuesBelowTheResolutionAreZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* unit;
        double resolution;
        const char* want;
    } cases[] = {
        {5.7302e-17, "", 1e-12, "0"},
        {-5.7302e-17, "V", 1e-12, "0 V"},
        {9.9e-13, "V", 1e-12, "0 V"},
        // At the resolution and above a value is a value.
        {1e-12, "V", 1e-12, "1 pV"},
        {-3e-12, "", 1e-12, "-3e-12"},
        {0.25, "s", 1e-12, "250 ms"},
        // Nothing is below a resolution of 0.
        {5.7302e-17, "", 0.0, "5.7302e-17"},
        {inf, "V", 1e-12, "inf V"},
        {std::numeric_limits<double>::quiet_NaN(), "V", 1e-12, "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            orv::widgets::eng_text(c.value, QString::fromUtf8(c.unit), c.resolution).toStdString(),
            c.want)
            << c.value;
    }
}

TEST(ValueResolution, AMillionthOfAMillionthOfTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double least;
        double greatest;
        double want;
    } cases[] = {
        {-1.0, 1.0, 2e-12},
        {0.0, 5.0, 5e-12},
        // Times of day in seconds: a range of an hour keeps microsecond steps.
        {1.7e9, 1.7e9 + 3600.0, 3.6e-9},
        // A constant signal, one without numbers, or one with infinite samples has none.
        {3.0, 3.0, 0.0},
        {inf, -inf, 0.0},
        {nan, nan, 0.0},
        {-inf, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(orv::widgets::value_resolution(c.least, c.greatest), c.want)
            << c.least << " " << c.greatest;
    }
}

} // namespace
