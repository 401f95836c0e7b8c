// Time-column decisions: linear, increasing but uneven, and not increasing.
#include "formats/time_checks.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/log_capture.h"

namespace {

using orv::formats::check_timming;
using orv::formats::check_timming2;
using orv::formats::check_timming3;
using orv::log::Level;

// The period is the step as a whole number of the coarsest unit where it is whole; only a step
// that is whole in no unit stays fractional milliseconds, with the integer warning.
TEST(CheckTimming2, Decisions) {
    struct Case {
        std::vector<double> values;
        bool linear;
        const char* period;
        double offset_ms;
    };
    const Case cases[] = {
        {{0.0, 0.05, 0.1}, true, "50ms", 0.0},
        {{1.5, 2.5}, true, "1s", 1500.0},
        {{0, 1, 2.5}, false, "1s", 0.0},
        // shortest round-trip times of a 150 ns period stay linear
        {{0.0, 1.5e-07, 3e-07, 4.5e-07, 6e-07}, true, "150ns", 0.0},
        {{0.0, 2e-05, 4e-05, 6.000000000000001e-05}, true, "20us", 0.0},
        {{0.0, 0.001, 0.002}, true, "1ms", 0.0},
        {{0.0, 0.0001, 0.0002, 0.0003}, true, "100us", 0.0},
        {{0.0, 5e-05, 0.0001}, true, "50us", 0.0},
        {{0.0, 2.0, 4.0}, true, "2s", 0.0},
        {{0.0, 1.5}, true, "1500ms", 0.0},
        {{0.0, 3600.0}, true, "1h", 0.0},
        {{0.0, 1e-12}, true, "1ps", 0.0},
        // the step from two rounded times: 0.0003 - 0.0002 is 9.999999999999996e-05
        {{0.0002, 0.0003, 0.0004}, true, "100us", 0.2},
        // far from zero the times carry little of the step: 1000000.001 - 1000000.0
        {{1e6, 1000000.001}, true, "1ms", 1e9},
        // whole in no unit
        {{0.0, 1.0 / 3.0}, true, "333.3333333333333ms", 0.0},
        {{0.0, 1.5e-13}, true, "1.5e-10ms", 0.0},
    };
    for (const auto& c : cases) {
        orv::test::LogCapture cap;
        const auto r = check_timming2(c.values);
        EXPECT_EQ(r.linear, c.linear) << c.period;
        EXPECT_EQ(r.period.repr(), c.period);
        EXPECT_DOUBLE_EQ(r.offset_ms, c.offset_ms) << c.period;
        EXPECT_EQ(cap.messages(Level::Warning).empty(), r.period.value_is_integer()) << c.period;
    }
}

TEST(CheckTimming2, NotIncreasingFails) {
    const std::vector<std::vector<double>> bad = {{1, 0},    {0, 0},   {0, 1, 2, 1},
                                                  {0, 1, 1}, {0, NAN}, {NAN, 1}};
    for (const auto& v : bad) {
        EXPECT_THROW(check_timming2(v), orv::TimeSequenceError);
    }
    try {
        check_timming2(std::vector<double>{1, 0});
    } catch (const orv::TimeSequenceError& e) {
        EXPECT_STREQ(e.what(), "no increment between 2.0 1.0");
    }
    EXPECT_THROW(check_timming2(std::vector<double>{0}), orv::IndexError);
    // An increment beyond any period value (found by fuzzing) is no time axis.
    EXPECT_THROW(check_timming2(std::vector<double>{0, 1e201}), orv::TimeSequenceError);
}

TEST(CheckTimming2, MismatchesAreLoggedAtInfoAndCapped) {
    orv::test::LogCapture cap;
    check_timming2(std::vector<double>{0, 1, 2.5});
    EXPECT_TRUE(cap.contains(Level::Info, "check_timming2() time mismatch! 1.0 -> 2.5 while "
                                          "increment is:1.0 "));
    cap.clear();
    std::vector<double> uneven;
    for (int i = 0; i < 1000; ++i) {
        uneven.push_back(i + (i % 2) * 0.25);
    }
    EXPECT_FALSE(check_timming2(uneven).linear);
    EXPECT_EQ(cap.messages(Level::Info).size(), orv::formats::max_mismatch_messages + 1);
}

TEST(CheckTimming, StartEmptyAndMissingTime) {
    EXPECT_DOUBLE_EQ(check_timming(std::vector<double>{0, 0.001, 0.002}), 1.0);
    try {
        check_timming(std::vector<double>{});
        FAIL();
    } catch (const orv::TimeSequenceError& e) {
        EXPECT_STREQ(e.what(), "check_timming() Time data is empty. File is without data ???");
    }
    try {
        check_timming(std::vector<double>{0.5, 1});
        FAIL();
    } catch (const orv::TimeSequenceError& e) {
        EXPECT_STREQ(e.what(), "check_timming() Time does not start with zero!, 0.5");
    }
    orv::test::LogCapture cap;
    EXPECT_DOUBLE_EQ(check_timming(std::vector<double>{0, 1, 2, 5}), 1000.0);
    EXPECT_TRUE(cap.contains(Level::Critical,
                             "check_timming() missing 2.000s 2.0 -> 5.0 while increment is:1.0 "));
}

TEST(CheckTimming3, SmallestDifferenceRounded) {
    orv::test::LogCapture cap;
    const auto r = check_timming3(std::vector<double>{0.0, 0.0010000004, 0.002, 0.004});
    EXPECT_FALSE(r.linear);
    EXPECT_DOUBLE_EQ(r.period_ms, 1.0);
    EXPECT_TRUE(cap.contains(Level::Warning,
                             "check_timming3() time mismatch!  0.002 -> 0.004 while increment "
                             "is:0.001 "));
    EXPECT_TRUE(check_timming3(std::vector<double>{1, 2, 3}).linear);
}

} // namespace
