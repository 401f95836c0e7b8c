/*
 * Turns a list of level transitions into coloured bars behind one signal. The setters only change
 * the stored levels and the flag, and paint() reads both on each call. Only set_enabled() taints
 * the signal, so new levels alone request no redraw.
 */
#include "render/highlight.h"

#include <QPainter>

#include "base/log.h"
#include "render/common.h"
#include "render/g_digital.h"

namespace orv::render {

Highlight::Highlight(const model::SignalPtr& sig)
    : sig_(sig) {}

void Highlight::set_enabled(bool enabled) {
    enabled_ = enabled;
    if (auto s = sig()) {
        s->taint();
    }
}

void Highlight::set_data(model::Transitions data) {
    data_ = std::move(data);
    enabled_ = true;
}

// Leaves an empty list rather than none and keeps the flag, so paint() still warns while enabled.
void Highlight::set_data_empty() {
    data_ = model::Transitions{};
}

void Highlight::paint(QPainter& painter, int h, const std::function<double(double)>& x_from_step,
                      std::int64_t zoom_start, std::int64_t zoom_end) const {
    if (!enabled_) {
        return;
    }
    if (!data_ || data_->empty()) {
        log::get("render")->warn("no data to paint?");
        return;
    }
    // With a pen, drawRect would add an outline one pixel beyond the given width.
    painter.setPen(Qt::NoPen);
    const model::Transitions& d = *data_;
    const auto [start, end] = paint_start_end(d, zoom_start, zoom_end);
    for (std::size_t i = start; i < end; ++i) {
        const double level = d[i].value.value();
        if (level == 0.0) {
            continue;
        }
        QColor brush;
        if (level == 1.0) {
            brush = QColor(255, 255, 150);
        } else if (level == 2.0) {
            brush = QColor(255, 193, 108);
        } else if (level == 3.0) {
            brush = QColor(255, 0, 255, 128);
        } else {
            // NaN fails every comparison above and ends here, undrawn.
            continue;
        }
        const std::int64_t range_end = i + 1 < d.size() ? d[i + 1].step : zoom_end + 1;
        const int x0 = px0(x_from_step(static_cast<double>(d[i].step)));
        int x1 = px0(x_from_step(static_cast<double>(range_end)));
        // Pixels 10 to 11 become 10 to 13; a coloured range starting at 11 then paints over the
        // excess.
        if (x1 - x0 < 3) {
            x1 = x0 + 3;
        }
        painter.setBrush(brush);
        painter.drawRect(x0, 0, x1 - x0, h);
    }
}

} // namespace orv::render
