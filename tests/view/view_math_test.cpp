/*
 * Pins the view's arithmetic with literal cases: parsing zoom texts, zooming and shifting a window
 * of steps, scaling the scroll bar and moving the cursor. The functions work on plain values, so
 * no widget is needed. Windows include both ends: 1000 steps at full zoom are 0 to 999. A refused
 * zoom or cursor command gives nullopt, while a malformed zoom text throws ValueError.
 */
#include "view/view_math.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace orv::view {
namespace {

TEST(ZoomFactor, PercentTexts) {
    EXPECT_DOUBLE_EQ(zoom_factor_from_text("+5%"), 0.05);
    EXPECT_DOUBLE_EQ(zoom_factor_from_text("-15%"), -0.15);
    // The percent sign is optional and may also stand in front; the number is divided by 100
    // either way.
    EXPECT_DOUBLE_EQ(zoom_factor_from_text("%25%"), 0.25);
    EXPECT_DOUBLE_EQ(zoom_factor_from_text("10"), 0.1);
    for (const char* bad : {"", "%", "+-5%", "five%", "5 %x", "inf%", "nan"}) {
        EXPECT_THROW(zoom_factor_from_text(bad), ValueError) << bad;
    }
}

TEST(ZoomAround, KeepsTheCentreAndStaysInside) {
    struct Case {
        ZoomWindow current;
        std::int64_t centre;
        double factor;
        std::int64_t nbsteps;
        std::optional<ZoomWindow> want;
    };
    // Each side shrinks by the factor times its distance from the centre: 500 * 0.15 = 75 on the
    // left and 499 * 0.15 = 74.85 on the right leave 75 to 924. In the last case the start is 900
    // - 45 = 855 and the end 1003, which is 3 over the 1000 steps, so the start drops to 852.
    const Case cases[] = {
        // Cursor at 500 of 1000 steps at full zoom, "+15%".
        {{0, 999}, 500, 0.15, 1000, ZoomWindow{75, 924}},
        // The centre must lie strictly inside the window.
        {{0, 999}, 0, 0.15, 1000, std::nullopt},
        {{0, 999}, 999, 0.15, 1000, std::nullopt},
        // Changes below one step become one step (in for positive, out for negative factors).
        {{10, 14}, 12, 0.1, 1000, ZoomWindow{11, 13}},
        {{10, 14}, 12, -0.1, 1000, ZoomWindow{9, 15}},
        // Zooming out past the start moves the lost part to the end.
        {{2, 102}, 12, -0.5, 1000, ZoomWindow{0, 150}},
        // ... and past the end moves the excess to the start (the end is clamped later).
        {{900, 999}, 990, -0.5, 1000, ZoomWindow{852, 1003}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zoom_around(c.current, c.centre, c.factor, c.nbsteps), c.want)
            << c.current.start << ".." << c.current.end << " centre " << c.centre;
    }
}

TEST(ShiftSteps, StaysInsideTheSignal) {
    EXPECT_EQ(shift_steps({100, 200}, 12.0, 1000), 12);
    EXPECT_EQ(shift_steps({100, 200}, -12.0, 1000), -12);
    EXPECT_EQ(shift_steps({900, 990}, 50.0, 1000), 9);
    EXPECT_EQ(shift_steps({5, 100}, -50.0, 1000), -5);
    EXPECT_EQ(shift_steps({100, 200}, 0.5, 1000), 0);
}

TEST(ScrollBar, TwoMillionStepsAreScaledToTenMillionPositions) {
    const std::int64_t n = 2'000'000;
    const ZoomWindow w{0, 999};
    const ScrollBarSetup s = scroll_bar_setup(n, w);
    // 10,000,000 positions for 2,000,000 steps make 5 per step. The last possible start is
    // 1,999,999 - 999 = 1,999,000, hence the maximum of 9,995,000, and a page is 999 * 5 = 4995.
    EXPECT_DOUBLE_EQ(s.factor, 5.0);
    EXPECT_EQ(s.minimum, 0);
    EXPECT_EQ(s.maximum, 9'995'000);
    EXPECT_EQ(s.page_step, 4995);
    EXPECT_EQ(s.value, 0);
    EXPECT_TRUE(s.visible);
    const std::int64_t start = start_from_scroll_value(s.maximum, s.factor);
    EXPECT_EQ(start + (w.end - w.start), n - 1);

    const ScrollBarSetup full = scroll_bar_setup(1000, {0, 999});
    EXPECT_DOUBLE_EQ(full.factor, 1.0);
    EXPECT_FALSE(full.visible);
    EXPECT_EQ(scroll_bar_setup(100000, {10, 20}).factor, 1.0);
}

TEST(Cursor, CommandsAndClamping) {
    // A step lasts 2 s here and the cast truncates, so 1 s does not move the cursor while 10 s
    // moves it five steps.
    const auto at_2s = [](double seconds) { return static_cast<std::int64_t>(seconds / 2.0); };
    EXPECT_EQ(cursor_command_target("+1s", 10, 100, at_2s), 10);
    EXPECT_EQ(cursor_command_target("+10s", 10, 100, at_2s), 15);
    EXPECT_EQ(cursor_command_target("-10s", 10, 100, at_2s), 5);
    EXPECT_EQ(cursor_command_target("+1", 10, 100, at_2s), 11);
    EXPECT_EQ(cursor_command_target("-1", 10, 100, at_2s), 9);
    EXPECT_EQ(cursor_command_target("start", 10, 100, at_2s), 0);
    EXPECT_EQ(cursor_command_target("end", 10, 100, at_2s), 99);
    EXPECT_EQ(cursor_command_target("+2", 10, 100, at_2s), std::nullopt);
    EXPECT_EQ(clamp_cursor(100, 100), 99);
    EXPECT_EQ(clamp_cursor(-3, 100), 0);
    // Without any steps there is no last index, and the result is 0 rather than -1.
    EXPECT_EQ(clamp_cursor(5, 0), 0);
}

TEST(WindowShowing, MovesOnlyWhenTheCursorIsOutside) {
    const struct {
        ZoomWindow current;
        std::int64_t cursor;
        std::int64_t nbsteps;
        ZoomWindow want;
    } cases[] = {
        {{100, 200}, 150, 1000, {100, 200}},
        {{100, 200}, 100, 1000, {100, 200}},
        {{100, 200}, 200, 1000, {100, 200}},
        // Outside: the same width with the cursor in the middle.
        {{100, 200}, 201, 1000, {151, 251}},
        {{100, 200}, 40, 1000, {0, 100}},
        // Kept inside the signal.
        {{100, 200}, 990, 1000, {899, 999}},
        {{100, 200}, 0, 1000, {0, 100}},
    };
    // Cursor 201 with width 100 gives 201 - 50 = 151 to 251. Cursor 990 would give 940 to 1040,
    // which is pushed back to 899 to 999 with the width kept.
    for (const auto& c : cases) {
        EXPECT_EQ(window_showing(c.current, c.cursor, c.nbsteps), c.want) << c.cursor;
    }
}

} // namespace
} // namespace orv::view
