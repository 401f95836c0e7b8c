#include <gtest/gtest.h>

#include "widgets/timediff_text.h"

namespace {

using orv::widgets::timediff_text;

TEST(TimediffText, ReferenceDifferenceAndSteps) {
    // 10 ms period: reference at step 100, cursor at 350 and at 50.
    EXPECT_EQ(timediff_text(1.0, 2.5, 250), QString::fromUtf8(" t=1s\n Δ+2.5 s    250 steps"));
    EXPECT_EQ(timediff_text(1.0, -0.5, -50), QString::fromUtf8(" t=1s\n Δ-0.5 s    -50 steps"));
    EXPECT_EQ(timediff_text(0.0, 0.0, 0), QString::fromUtf8(" t=0s\n Δ+0 s    0 steps"));
    // %g keeps six significant digits and switches to exponents.
    EXPECT_EQ(timediff_text(1234567.0, 1e-7, 1),
              QString::fromUtf8(" t=1.23457e+06s\n Δ+1e-07 s    1 steps"));
}

} // namespace
