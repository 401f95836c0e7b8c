#pragma once
// Drawing constants shared by the painters, the graph cells and the ruler, the decoder display
// mode, and the pixel geometry of a row: step to x, value to y, and the truncation of
// coordinates to whole pixels.

#include <cstdint>
#include <optional>

namespace orv::render {

// Width of the value area at the left of every graph cell and row pixmap.
inline constexpr int OFFSET_W = 125;
// Free pixels above the greatest and below the least value of an analog trace.
inline constexpr int ANALOG_OFFSET_TOP = 10;
inline constexpr int ANALOG_OFFSET_BOT = 11;

// The view's protocol-decoder display mode.
enum class ProtoDecMode : int { NONE = 0, SHOW_DATA = 1, SHOW_DATA_EXTENDED = 2 };

// The mode after `mode`: NONE -> SHOW_DATA -> SHOW_DATA_EXTENDED -> NONE.
ProtoDecMode next_mode(ProtoDecMode mode);

// Horizontal scale of a row of full width w: (w - 125) / (zoom_end - zoom_start), or 1 for an
// empty window.
double pixperstep_x(int w, std::int64_t zoom_start, std::int64_t zoom_end);
// Vertical scale of a row of height h for the range (min, max): (h - 21) / (max - min), or 0
// when max = min (NaN when the range is NaN).
double pixperstep_y(int h, double min, double max);
// x = 125 + (step - zoom_start) * pixperstep_x.
double x_from_step(double step, std::int64_t zoom_start, double pixperstep_x);
// y = h - 11 - (value - min) * pixperstep_y.
double y_from_value(double value, int h, double min, double pixperstep_y);

// A drawing coordinate truncated toward zero to a whole pixel; none for NaN. Values beyond
// +-2^24 are held there: they lie far outside any pixmap either way.
std::optional<int> px(double v);
// As px(), for values known to be finite; NaN gives 0.
inline int px0(double v) {
    constexpr double kLimit = 16777216.0;
    if (!(v == v)) {
        return 0;
    }
    if (v > kLimit) {
        return static_cast<int>(kLimit);
    }
    if (v < -kLimit) {
        return -static_cast<int>(kLimit);
    }
    return static_cast<int>(v);
}

} // namespace orv::render
