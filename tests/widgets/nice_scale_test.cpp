/*
 * Checks the arithmetic behind a ruler: where its ticks fall, how their spacing is rounded, which
 * hue a period gets and how a tick is labelled. The tick cases and the NiceScale cases meet in the
 * window 1234 to 5678, seen once as finished ticks and once as the scale's rounded range, spacing
 * and ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "base/errors.h"
#include "widgets/nice_scale.h"
#include "widgets/ruler_math.h"

namespace {

using orv::widgets::get_ticks;
using orv::widgets::NiceScale;

// last is included only if it lies a whole number of by from first; by must be positive for the
// loop to end.
std::vector<std::int64_t> steps_from(std::int64_t first, std::int64_t last, std::int64_t by) {
    std::vector<std::int64_t> v;
    for (std::int64_t t = first; t <= last; t += by) {
        v.push_back(t);
    }
    return v;
}

struct TickCase {
    std::int64_t start;
    std::int64_t end;
    double width;
    std::vector<std::int64_t> ticks;
};

// The widths fit one wanted tick per 80: 240 wants three, so two gaps share the rounded range of
// 1000 and the spacing is 500.
TEST(GetTicks, WindowsAndWidths) {
    const TickCase cases[] = {
        {0, 999, 800, steps_from(0, 900, 100)},
        // niceMin 1000 lies left of the window and is dropped.
        {1234, 5678, 1000, steps_from(1500, 5500, 500)},
        // The window's end is not labelled.
        {10, 30, 400, {10, 15, 20, 25}},
        // A spacing of 0.5 steps is used as 1.
        {0, 9, 1600, steps_from(0, 8, 1)},
        // Fewer than two ticks wanted: none at all.
        {0, 999, 150, {}},
        {0, 999, 159.9, {}},
        {0, 999, 160, {0}},
        {0, 999, 240, {0, 500}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_ticks(c.start, c.end, c.width), c.ticks)
            << c.start << "-" << c.end << " on " << c.width;
    }
}

// The range 4444 rounds to 5000; spread over 12.5 - 1 gaps that is 434.78, which rounds to 500.
// The ends then move outwards to multiples of 500.
TEST(NiceScale, SpacingAndWidenedRange) {
    NiceScale s(1234, 5678);
    s.setMaxTicks(12.5);
    EXPECT_DOUBLE_EQ(s.lst, 5000);
    EXPECT_DOUBLE_EQ(s.tickSpacing, 500);
    EXPECT_DOUBLE_EQ(s.niceMin, 1000);
    EXPECT_DOUBLE_EQ(s.niceMax, 6000);
    s.setMinMaxPoints(0, 9);
    EXPECT_DOUBLE_EQ(s.lst, 10);
    EXPECT_DOUBLE_EQ(s.tickSpacing, 1);
    EXPECT_DOUBLE_EQ(s.niceMax, 9);
}

// The leading factor goes to 1 below 1.5, to 2 below 3, to 5 below 7 and otherwise to 10, keeping
// its power of ten: 0.03 is 3 hundredths, so 0.05.
TEST(NiceScale, NiceNumberThresholds) {
    const NiceScale s(0, 1);
    const std::pair<double, double> cases[] = {
        {1, 1},        {1.49, 1},    {1.5, 2},     {2.99, 2},    {3, 5},
        {6.99, 5},     {7, 10},      {9.99, 10},   {0.526, 0.5}, {111.1, 100},
        {434.78, 500}, {4444, 5000}, {0.03, 0.05}, {1e-7, 1e-7},
    };
    for (const auto& [x, nice] : cases) {
        EXPECT_DOUBLE_EQ(s.niceNum(x), nice) << x;
    }
    // No power of ten scales zero, a negative number or NaN into 1 to 10, so these throw.
    EXPECT_THROW(s.niceNum(0), orv::ValueError);
    EXPECT_THROW(s.niceNum(-3), orv::ValueError);
    EXPECT_THROW(s.niceNum(std::nan("")), orv::ValueError);
}

// In these cases hues recur after two decades: 1 and 100 share 220, 10 and 1000 share 320. Zero
// has a hue of its own.
TEST(RulerHue, PeriodValues) {
    const std::pair<double, int> cases[] = {
        {1, 220},  {2, 80},    {5, 340},    {10, 320},  {20, 60},
        {50, 120}, {100, 220}, {1000, 320}, {0.02, 80}, {0, 20},
    };
    for (const auto& [p, hue] : cases) {
        EXPECT_EQ(orv::widgets::ruler_hue(p), hue) << p;
    }
}

TEST(TickLabel, ShortestFormWithoutTrailingZero) {
    EXPECT_EQ(orv::widgets::tick_label(1.0), "1");
    EXPECT_EQ(orv::widgets::tick_label(0.0), "0");
    EXPECT_EQ(orv::widgets::tick_label(0.25), "0.25");
    EXPECT_EQ(orv::widgets::tick_label(10.0), "10");
    EXPECT_EQ(orv::widgets::tick_label(1e-07), "1e-07");
    EXPECT_EQ(orv::widgets::tick_label(0.1 + 0.2), "0.30000000000000004");
}

} // namespace
