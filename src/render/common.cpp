/*
 * Computes the scales of a row and applies them: x_from_step() and y_from_value() expect the
 * results of pixperstep_x() and pixperstep_y() for the same window, size and range.
 */
#include "render/common.h"

#include <cmath>

namespace orv::render {

ProtoDecMode next_mode(ProtoDecMode mode) {
    switch (mode) {
    case ProtoDecMode::NONE:
        return ProtoDecMode::SHOW_DATA;
    case ProtoDecMode::SHOW_DATA:
        return ProtoDecMode::SHOW_DATA_EXTENDED;
    case ProtoDecMode::SHOW_DATA_EXTENDED:
        // Leaves the switch for the final return, so a value outside the enumerators also becomes
        // NONE.
        break;
    }
    return ProtoDecMode::NONE;
}

double pixperstep_x(int w, std::int64_t zoom_start, std::int64_t zoom_end) {
    if (zoom_end == zoom_start) {
        return 1.0;
    }
    return static_cast<double>(w - OFFSET_W) / static_cast<double>(zoom_end - zoom_start);
}

double pixperstep_y(int h, double min, double max) {
    if (max == min) {
        return 0.0;
    }
    return static_cast<double>(h - ANALOG_OFFSET_TOP - ANALOG_OFFSET_BOT) / (max - min);
}

double x_from_step(double step, std::int64_t zoom_start, double pixperstep_x) {
    return OFFSET_W + (step - static_cast<double>(zoom_start)) * pixperstep_x;
}

double y_from_value(double value, int h, double min, double pixperstep_y) {
    // Pixel rows count downwards: with h = 121, min 0 and scale 10, value 0 lies at 110 and value
    // 10 at 10.
    return h - ANALOG_OFFSET_BOT - (value - min) * pixperstep_y;
}

std::optional<int> px(double v) {
    if (std::isnan(v)) {
        return std::nullopt;
    }
    return px0(v);
}

} // namespace orv::render
