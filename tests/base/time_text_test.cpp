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
        // rounded to the nearest millisecond of the exact value: 1.2345 is 1.23449999...
        {1.2345, " 00:00:01.234 "},
        {0.9999, " 00:00:01.000 "},
        {59.9996, " 00:01:00.000 "},
        // 1.019 (step 1019 at 1 ms) is a double just below: x 1000 gives 1018.9999999999999
        {1.019, " 00:00:01.019 "},
        {1019 * 1.0 / 1000.0, " 00:00:01.019 "},
        {0.0014999, " 00:00:00.001 "},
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
