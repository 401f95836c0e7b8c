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
        {5, "", "5"},
        {1500, "", "1.5 k"},
        // Rounding to six digits carries into the next prefix.
        {999.9996, "V", "1 kV"},
        {999999.6, "", "1 M"},
        // Beyond the prefixes the mantissa grows or shrinks.
        {1e30, "V", "1e+06 YV"},
        {1e-27, "V", "0.001 yV"},
        {std::numeric_limits<double>::quiet_NaN(), "V", "nan"},
        {inf, "V", "inf V"},
        {-inf, "V", "-inf V"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::widgets::eng_text(c.value, QString::fromUtf8(c.unit)).toStdString(), c.want)
            << c.value;
    }
}

} // namespace
