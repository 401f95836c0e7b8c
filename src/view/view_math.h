#pragma once
// The arithmetic of the view's zoom window, cursor and horizontal scroll bar, kept apart from
// the view so it can be checked on its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orv::view {

// A step window: zoom_start ... zoom_end.
struct ZoomWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const ZoomWindow&, const ZoomWindow&) = default;
};

// "+5%", "-15%", "25": percent signs at either end stripped, the rest read as a number and
// divided by 100. Text that is not a number is a ValueError.
double zoom_factor_from_text(std::string_view text);

// The window a percentage zoom asks for around `centre` (positive factors zoom in), before the
// clamping of set_zoom; none when the centre is not strictly inside the window.
std::optional<ZoomWindow> zoom_around(ZoomWindow current, std::int64_t centre, double factor,
                                      std::int64_t nbsteps);

// The steps a shift by `percent` of the window moves it, kept inside 0 ... nbsteps - 1.
std::int64_t shift_steps(ZoomWindow current, double percent, std::int64_t nbsteps);

// The horizontal scroll bar for a window: above 100000 steps positions are scaled by `factor`
// so that the bar never counts more than about ten million positions.
struct ScrollBarSetup {
    double factor = 1.0;
    int minimum = 0;
    int maximum = 0;
    int page_step = 0;
    int value = 0;
    bool visible = false;
};
ScrollBarSetup scroll_bar_setup(std::int64_t nbsteps, ZoomWindow window);
// The window start for a scroll-bar value.
std::int64_t start_from_scroll_value(int value, double factor);

// The window that shows the cursor: the current one when the cursor lies in it; otherwise one of
// the same width with the cursor in its middle, kept inside 0 ... nbsteps - 1.
ZoomWindow window_showing(ZoomWindow current, std::int64_t cursor, std::int64_t nbsteps);

// A cursor value limited to 0 ... nbsteps - 1 (a value at or above nbsteps first becomes
// nbsteps - 1, then a value below 0 becomes 0).
std::int64_t clamp_cursor(std::int64_t value, std::int64_t nbsteps);

// The cursor step a command asks for ("+1", "-1", "+1s", "-1s", "+10s", "-10s", "start",
// "end"), before clamping; none for any other text. `step_from_time` converts seconds to steps.
std::optional<std::int64_t>
cursor_command_target(std::string_view command, std::int64_t cursor, std::int64_t nbsteps,
                      const std::function<std::int64_t(double)>& step_from_time);

} // namespace orv::view
