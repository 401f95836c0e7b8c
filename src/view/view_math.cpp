/*
 * Computes zoom windows, scroll-bar settings and cursor steps from plain numbers, keeping no state
 * between calls. Zooming and cursor commands return a request that may still lie outside the
 * signal, while shifting, centring and clamp_cursor apply the limits themselves. scroll_bar_setup
 * and start_from_scroll_value form a pair: the second needs the factor the first produced.
 */
#include "view/view_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/parse_number.h"

namespace orv::view {

namespace {

// Truncation toward zero of a value that fits the integer range of the target.
std::int64_t trunc64(double v) {
    return static_cast<std::int64_t>(std::trunc(v));
}

int trunc_int(double v) {
    constexpr double kMax = 2147483647.0;
    // The negated test also catches NaN, which compares false with everything; casting NaN or an
    // out-of-range double to int would be undefined behaviour.
    if (!(v > -kMax)) {
        return -2147483647;
    }
    if (v > kMax) {
        return 2147483647;
    }
    return static_cast<int>(v);
}

} // namespace

double zoom_factor_from_text(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && t.front() == '%') {
        t.remove_prefix(1);
    }
    while (!t.empty() && t.back() == '%') {
        t.remove_suffix(1);
    }
    const double value = parse_float(t);
    // An infinite or NaN factor would make the later cast to steps undefined, so it is refused
    // here.
    if (!std::isfinite(value)) {
        throw ValueError("zoom percentage is not finite: '" + std::string(t) + "'");
    }
    return value / 100.0;
}

std::optional<ZoomWindow> zoom_around(ZoomWindow current, std::int64_t centre, double factor,
                                      std::int64_t nbsteps) {
    if (centre <= current.start || centre >= current.end) {
        return std::nullopt;
    }
    const double left_part = static_cast<double>(centre - current.start);
    const double right_part = static_cast<double>(current.end - centre);
    // Each side is cut in proportion to its distance from the centre, which so keeps its relative
    // place: window 100 to 200, centre 125 and factor 0.2 give 105 to 185.
    double left = factor * left_part;
    double right = factor * right_part;
    const double least = factor < 0 ? -1.0 : 1.0;
    if (std::fabs(left) < 1.0) {
        left = least;
    }
    if (std::fabs(right) < 1.0) {
        right = least;
    }
    std::int64_t start = trunc64(static_cast<double>(current.start) + left);
    std::int64_t end = trunc64(static_cast<double>(current.end) - right);
    if (start < 0) {
        // The overshoot goes to the other end, so the width survives: -5 to 95 becomes 0 to 100.
        end += -start;
        start = 0;
    } else if (end > nbsteps) {
        start -= end - nbsteps;
    }
    return ZoomWindow{start, end};
}

std::int64_t shift_steps(ZoomWindow current, double percent, std::int64_t nbsteps) {
    std::int64_t steps = trunc64(percent * 0.01 * static_cast<double>(current.end - current.start));
    // Window 100 to 200 of 250 steps, shifted by 100 percent: 300 passes 249, so 49 steps are
    // left.
    if (current.end + steps > nbsteps - 1) {
        steps = nbsteps - 1 - current.end;
    }
    if (current.start + steps < 0) {
        steps = -current.start;
    }
    return steps;
}

ScrollBarSetup scroll_bar_setup(std::int64_t nbsteps, ZoomWindow window) {
    ScrollBarSetup s;
    s.factor = nbsteps > 100000 ? 10000000.0 / static_cast<double>(nbsteps) : 1.0;
    const std::int64_t page = window.end - window.start;
    s.minimum = 0;
    s.maximum = trunc_int(s.factor * static_cast<double>(nbsteps - page - 1));
    s.page_step = trunc_int(s.factor * static_cast<double>(page));
    s.value = trunc_int(s.factor * static_cast<double>(window.start));
    s.visible = !(window.start == 0 && window.end == nbsteps - 1);
    return s;
}

std::int64_t start_from_scroll_value(int value, double factor) {
    // Below factor 1 several steps share one bar position: with 0.5, start 7 gives value 3 and
    // comes back as 6.
    return trunc64(static_cast<double>(value) / factor);
}

ZoomWindow window_showing(ZoomWindow current, std::int64_t cursor, std::int64_t nbsteps) {
    if (cursor >= current.start && cursor <= current.end) {
        return current;
    }
    const std::int64_t width = current.end - current.start;
    // Kept at 0 or more because std::clamp needs ordered bounds. Window 0 to 100, cursor 500 and
    // 520 steps give 419 to 519.
    const std::int64_t last_start = std::max<std::int64_t>(nbsteps - 1 - width, 0);
    const std::int64_t start = std::clamp<std::int64_t>(cursor - width / 2, 0, last_start);
    return {start, start + width};
}

std::int64_t clamp_cursor(std::int64_t value, std::int64_t nbsteps) {
    // The order matters for nbsteps 0: this test yields -1 and the next one brings it back to 0.
    if (value >= nbsteps) {
        value = nbsteps - 1;
    }
    if (value < 0) {
        value = 0;
    }
    return value;
}

std::optional<std::int64_t>
cursor_command_target(std::string_view command, std::int64_t cursor, std::int64_t nbsteps,
                      const std::function<std::int64_t(double)>& step_from_time) {
    // The text must match exactly, and the result is not limited: "-1" at step 0 gives -1.
    if (command == "+1") {
        return cursor + 1;
    }
    if (command == "-1") {
        return cursor - 1;
    }
    if (command == "+1s") {
        return cursor + step_from_time(1.0);
    }
    if (command == "-1s") {
        return cursor - step_from_time(1.0);
    }
    if (command == "+10s") {
        return cursor + step_from_time(10.0);
    }
    if (command == "-10s") {
        return cursor - step_from_time(10.0);
    }
    if (command == "start") {
        return 0;
    }
    if (command == "end") {
        return nbsteps - 1;
    }
    return std::nullopt;
}

} // namespace orv::view
