/*
 * Pins the arithmetic between steps, values and pixels, including empty ranges, NaN and huge
 * numbers, and the cycle of the decoding modes.
 */
#include "render/common.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace orv::render {
namespace {

TEST(Geometry, ScalesAndConversions) {
    // 425 less the 125 pixels left of step 0 is 300, over 30 steps. An empty step range gives 1.0
    // instead of a division by zero.
    EXPECT_DOUBLE_EQ(pixperstep_x(425, 0, 30), 10.0);
    EXPECT_DOUBLE_EQ(pixperstep_x(425, 7, 7), 1.0);
    EXPECT_DOUBLE_EQ(x_from_step(0, 0, 10.0), 125.0);
    EXPECT_DOUBLE_EQ(x_from_step(30, 0, 10.0), 425.0);
    // 121 - 11 - 10 leaves 100 pixels for a span of 2.
    EXPECT_DOUBLE_EQ(pixperstep_y(121, -2.0, 0.0), 50.0);
    EXPECT_EQ(pixperstep_y(121, 3.0, 3.0), 0.0);
    EXPECT_TRUE(std::isnan(pixperstep_y(121, std::nan(""), std::nan(""))));
    // The least value 11 pixels above the bottom, the greatest 10 below the top.
    EXPECT_DOUBLE_EQ(y_from_value(-2.0, 121, -2.0, 50.0), 110.0);
    EXPECT_DOUBLE_EQ(y_from_value(0.0, 121, -2.0, 50.0), 10.0);
}

TEST(Geometry, WholePixelsTruncateTowardZero) {
    EXPECT_EQ(px(127.9), 127);
    EXPECT_EQ(px(-3.7), -3);
    EXPECT_EQ(px(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    // Clamped to 2^24 either way, since converting an out-of-range double to int is undefined.
    EXPECT_EQ(px(1e300), 16777216);
    EXPECT_EQ(px(-std::numeric_limits<double>::infinity()), -16777216);
}

TEST(ProtoDecMode, CyclesThroughTheThreeModes) {
    ProtoDecMode m = ProtoDecMode::NONE;
    m = next_mode(m);
    EXPECT_EQ(m, ProtoDecMode::SHOW_DATA);
    m = next_mode(m);
    EXPECT_EQ(m, ProtoDecMode::SHOW_DATA_EXTENDED);
    EXPECT_EQ(next_mode(m), ProtoDecMode::NONE);
}

} // namespace
} // namespace orv::render
