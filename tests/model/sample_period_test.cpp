/*
 * Pins down how a period made of a number and a unit compares, prints, converts between steps and
 * seconds, and rescales steps to another period. Most tests build periods directly and check them
 * against fixed results, while the last one runs the fast rescaler and the exact function over the
 * same inputs and demands equal outcomes. Building a period from a fractional floating value logs
 * a warning, so tests that look at the log, or build such periods in passing, set up a capture
 * first.
 */
#include "model/sample_period.h"

#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/log_capture.h"

namespace {

using orv::model::Decimal;
using orv::model::SamplePeriod;
using orv::test::LogCapture;
using Level = orv::log::Level;

// Equality goes by duration, not by number or unit: 1 s and 1000 ms share neither, yet both last
// one second.
TEST(SamplePeriod, EqualDurationsInDifferentUnitsCompareEqual) {
    EXPECT_EQ(SamplePeriod(1, "s"), SamplePeriod(1000, "ms"));
    EXPECT_EQ(SamplePeriod(20, "us"), SamplePeriod(20000, "ns"));
    EXPECT_EQ(SamplePeriod(1, "h"), SamplePeriod(3600, "s"));
    EXPECT_LT(SamplePeriod(20, "ms"), SamplePeriod(200, "ms"));
    EXPECT_FALSE(SamplePeriod(20, "ms") > SamplePeriod(200, "ms"));
    EXPECT_NE(SamplePeriod(20, "ms"), SamplePeriod(200, "ms"));
}

TEST(SamplePeriod, AFloatingValueIsNotEqualToTheExactDuration) {
    LogCapture log;
    // 0.02 is not exactly representable, so 0.02 ms is a hair longer than 20 us.
    EXPECT_NE(SamplePeriod(0.02, "ms"), SamplePeriod(20, "us"));
    // The order has to come from the binary value of the double; going by its short text 0.02
    // would make both sides 20 us.
    EXPECT_GT(SamplePeriod(0.02, "ms"), SamplePeriod(20, "us"));
    // A whole floating value is exact.
    EXPECT_EQ(SamplePeriod(50.0, "ms"), SamplePeriod(50, "ms"));
}

TEST(SamplePeriod, TextForms) {
    // Set up before the table, because building the 0.02 ms entry already logs a warning.
    LogCapture log;
    const struct {
        SamplePeriod period;
        const char* text;
    } cases[] = {
        {SamplePeriod(50, "ms"), "50ms"},       {SamplePeriod(1, "s"), "1s"},
        {SamplePeriod(0.02, "ms"), "0.02ms"},   {SamplePeriod(1.0, "ms"), "1.0ms"},
        {SamplePeriod(5e-05, "ms"), "5e-05ms"}, {SamplePeriod(1, "h"), "1h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.period.repr(), c.text);
    }
}

TEST(SamplePeriod, FloatingValueLogsTheIntegerWarning) {
    LogCapture log;
    SamplePeriod(0.02, "ms");
    EXPECT_TRUE(
        log.contains(Level::Warning, "SamplePeriod(value=0.02, unit=ms) value should be integer"));
    // Without clearing, the warning from the floating period would still be held and the emptiness
    // check below would fail.
    log.clear();
    SamplePeriod(50, "ms");
    EXPECT_TRUE(log.messages(Level::Warning).empty());
}

// Values outside the 64-bit range are clamped to its ends, since a plain cast of such a double is
// undefined in C++. Within range the fraction is cut toward zero, so -2.5 gives -2 where flooring
// would give -3. The text still shows the original floating value, not the clamped one.
TEST(SamplePeriod, HugeFloatingValuesKeepASaturatedWholeValue) {
    EXPECT_EQ(SamplePeriod(1e201, "ms").int_value(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(SamplePeriod(-1e201, "ms").int_value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(SamplePeriod(-2.5, "ms").int_value(), -2);
    EXPECT_EQ(SamplePeriod(1e201, "ms").repr(), "1e+201ms");
}

TEST(SamplePeriod, UnknownUnitIsALookupError) {
    EXPECT_THROW(SamplePeriod(1, "min"), orv::LookupError);
}

// Periods come out in seconds as exact decimals: 50 ms is 50 / 1000 = 0.05, without trailing
// zeros.
TEST(SamplePeriod, ExactPeriodInSeconds) {
    EXPECT_EQ(SamplePeriod(50, "ms").period().to_string(), "0.05");
    EXPECT_EQ(SamplePeriod(1, "h").period(), Decimal::from_int(3600));
    EXPECT_EQ(SamplePeriod(1, "ps").period().to_string(), "1E-12");
    EXPECT_EQ(SamplePeriod(0, "ms").period(), Decimal());
}

// With a 0.05 s period, 0.0999 s is 1.998 steps and gives 1. Negative times show the difference
// from flooring: -0.01 s is -0.2 steps and gives 0, not -1, and -0.06 s is -1.2 steps and gives
// -1, not -2.
TEST(SamplePeriod, StepTimeConversionsTruncateTowardZero) {
    const SamplePeriod p(50, "ms");
    EXPECT_DOUBLE_EQ(p.time_from_step(std::int64_t{3}), 0.15);
    EXPECT_EQ(p.step_from_time(0.0999), 1);
    EXPECT_EQ(p.step_from_time(0.04999), 0);
    EXPECT_EQ(p.step_from_time(-0.01), 0);
    EXPECT_EQ(p.step_from_time(-0.06), -1);
    EXPECT_DOUBLE_EQ(SamplePeriod(1, "h").time_from_step(std::int64_t{1}), 3600.0);
}

// A default period is 0 ms. Turning steps into time only multiplies and yields 0, while the two
// calls that divide by the period must throw instead of returning infinity.
TEST(SamplePeriod, ZeroPeriodFailsDivisionsOnly) {
    const SamplePeriod zero;
    EXPECT_EQ(zero.repr(), "0ms");
    EXPECT_THROW(zero.step_from_time(1.0), orv::ZeroDivisionError);
    EXPECT_THROW(zero.samples_per_second(), orv::ZeroDivisionError);
    EXPECT_EQ(zero.time_from_step(std::int64_t{10}), 0.0);
}

TEST(SamplePeriod, SamplesPerSecond) {
    EXPECT_DOUBLE_EQ(SamplePeriod(50, "ms").samples_per_second(), 20.0);
}

} // namespace

namespace {

// The fast fraction path must give exactly what the exact decimal path gives, for every pair
// of periods (fast or not) and steps from 0 to the 64-bit limits, including results that do not
// fit and so fail the same way.
TEST(StepRescaler, GivesTheStepsOfTheExactPath) {
    using orv::model::SamplePeriod;
    // The table mixes simple ratios with extreme ones. From 1 h to 1 ps the factor is 3.6e15, so
    // step 1001 still fits in 64 bits but step 123456789 does not.
    const SamplePeriod periods[] = {
        SamplePeriod(1, "ms"),          SamplePeriod(3, "ms"),         SamplePeriod(50, "ms"),
        SamplePeriod(20, "us"),         SamplePeriod(0.02, "ms"),      SamplePeriod(1, "h"),
        SamplePeriod(1, "ps"),          SamplePeriod(7, "ns"),         SamplePeriod(150, "ns"),
        SamplePeriod(999999999, "ns"),  SamplePeriod(1, "s"),          SamplePeriod(3, "s"),
        SamplePeriod(1000000000, "ps"), SamplePeriod(123456789, "us"),
    };
    // Steps 999, 1000 and 1001 lie around a whole step when 1 ms is rescaled to 1 s: 0.999, 1 and
    // 1.001. The lowest entry is one above the minimum, so its negation still fits in 64 bits.
    std::vector<std::int64_t> steps = {0,
                                       1,
                                       2,
                                       3,
                                       7,
                                       332,
                                       333,
                                       999,
                                       1000,
                                       1001,
                                       123456789,
                                       (std::int64_t{1} << 40) + 7,
                                       -1,
                                       -7,
                                       -1000,
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min() + 1};
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) {
        // A shift of 0 to 62 bits spreads the magnitudes from 0 to the full width; an unshifted
        // value with its top bit set becomes a negative step.
        steps.push_back(static_cast<std::int64_t>(random() >> (random() % 63)));
    }
    // Turns a result or an error into text, so that when a step does not fit, both paths must
    // agree on the kind and message of the error, not merely on failing.
    const auto outcome = [](auto&& rescale) -> std::string {
        try {
            return std::to_string(rescale());
        } catch (const orv::Error& e) {
            return e.kind_and_message();
        }
    };
    for (const auto& from : periods) {
        for (const auto& to : periods) {
            const orv::model::StepRescaler rescaler(from, to);
            for (const std::int64_t step : steps) {
                EXPECT_EQ(outcome([&] { return rescaler(step); }),
                          outcome([&] { return orv::model::rescale_step(step, from, to); }))
                    << step << " from " << from.repr() << " to " << to.repr();
            }
        }
    }
}

} // namespace
