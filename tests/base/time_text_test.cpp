#include "base/time_text.h"

#include <cmath>
#include <limits>

#include "base/errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SecondsToStr, Table) {
    const struct {
        double t;
        const char* text;
    } cases[] = {
        {0.0, " 00:00:00.000 "},
        {3661.5, " 01:01:01.500 "},
        {360000.0, " 100:00:00.000 "},
        {1.2345, " 00:00:01.234 "}, // milliseconds truncated, not rounded
        {0.9999, " 00:00:00.999 "},
        {59.999, " 00:00:59.999 "},
        {86400.0, " 24:00:00.000 "}, // hours are not wrapped
        {0.001, " 00:00:00.001 "},
        {-1.5, " -1:59:58.500 "}, // floor division: the remainders stay positive
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::seconds_to_str(c.t), c.text) << c.t;
    }
}

TEST(SecondsToStr, NotFiniteIsAValueError) {
    EXPECT_THROW(orv::seconds_to_str(std::nan("")), orv::ValueError);
    EXPECT_THROW(orv::seconds_to_str(std::numeric_limits<double>::infinity()), orv::ValueError);
}

} // namespace
