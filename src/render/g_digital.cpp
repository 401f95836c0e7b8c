#include "render/g_digital.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QPen>

#include "model/bsig.h"

namespace orv::render {

std::pair<std::size_t, std::size_t>
paint_start_end(const model::Transitions& data, std::int64_t zoom_start, std::int64_t zoom_end) {
    const model::ValIdxEdge first = model::val_idx_edge(data, zoom_start);
    const model::ValIdxEdge last = model::val_idx_edge(data, zoom_end);
    const std::size_t start = first.index.value_or(0);
    const std::size_t end = last.index ? *last.index + 1 : 0;
    return {start, std::max(start, end)};
}

void GDigital::draw_me(QPainter& painter) {
    paint_compare(painter);
    _paint_digital(painter);
    paint_shadow(painter);
    paint_markers(painter);
    paint_local_markers(painter);
    paint_expected_text(painter);
    paint_annotations(painter);
}

void GDigital::paint_shadow(QPainter& painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(0, 0, 124, h);
}

void GDigital::_paint_digital(QPainter& painter) {
    const auto& self = static_cast<const model::Bsig&>(sig());
    _paint_digitalx(painter, self.get_data(), 0);
    if (const auto& other = sig().cmp_obj(); other && other->isdigital()) {
        _paint_digitalx(painter, static_cast<const model::Bsig&>(*other).get_data(), 19);
    }
}

namespace {

// Levels as drawn: 0 low, 1 high (2 counts as 1), NaN missing, anything else not drawn.
enum class Lv { Low, High, Missing, Other };

Lv level_of(const model::Level& l) {
    const double v = l.value();
    if (std::isnan(v)) {
        return Lv::Missing;
    }
    if (v == 0.0) {
        return Lv::Low;
    }
    if (v == 1.0 || v == 2.0) {
        return Lv::High;
    }
    return Lv::Other;
}

} // namespace

void GDigital::_paint_digitalx(QPainter& painter, const model::Transitions& data, int offset) {
    if (data.empty()) {
        return;
    }
    const auto [start, end] = paint_start_end(data, zoom_start(), zoom_end());
    const std::int64_t zs = zoom_start();
    const double pps = pixperstep_x;
    const auto xpx = [&](std::int64_t step) {
        return px0(OFFSET_W + static_cast<double>(step - zs) * pps);
    };
    const int thick = line_thick();
    const int high = h - 18 - offset;
    const int low = h - thick - 1 - offset;
    const QPen missing_pen(QBrush(QColor(250, 120, 150, 150)), 1);
    const QPen red4(QBrush(QColor(250, 30, 30)), 4);
    const QPen low_pen(QBrush(Qt::black), thick);
    const QPen level_pen(QBrush(line_color()), thick);

    // Missing stretches: a full-height mark, once per column.
    painter.setPen(missing_pen);
    // The column of the last mark drawn in this pass (INT_MIN: none yet).
    int last_x = std::numeric_limits<int>::min();
    for (std::size_t i = start; i < end; ++i) {
        if (!data[i].value.is_nan()) {
            continue;
        }
        const int x = xpx(data[i].step);
        if (last_x != x) {
            painter.drawLine(x, 0, x, h);
            last_x = x;
        }
    }
    // Recovery dots where a missing stretch ends.
    painter.setPen(red4);
    last_x = std::numeric_limits<int>::min();
    for (std::size_t i = start; i < end; ++i) {
        if (!data[i].value.is_nan()) {
            continue;
        }
        const model::Transition& next = i + 1 < data.size() ? data[i + 1] : data[i];
        const double v = next.value.value();
        if (v != 1.0 && v != 0.0) {
            continue;
        }
        const int x = xpx(next.step);
        if (last_x == x) {
            continue;
        }
        painter.drawPoint(x, v == 1.0 ? high : low);
        last_x = x;
    }
    // Runs and edges.
    const bool dots = pps >= 4;
    for (std::size_t i = start; i < end; ++i) {
        const model::Transition& cur = data[i];
        const model::Transition& next = i + 1 < data.size() ? data[i + 1] : data[i];
        const Lv v = level_of(cur.value);
        const Lv n = level_of(next.value);
        const int x = std::clamp(xpx(cur.step), 0, w);
        const int xx = std::clamp(xpx(next.step), 0, w);
        if (v == Lv::Low) {
            painter.setPen(low_pen);
            if (n == Lv::Low || n == Lv::High || n == Lv::Missing) {
                painter.drawLine(x, low, xx, low);
            }
            if (n == Lv::High) {
                painter.setPen(level_pen);
                painter.drawLine(xx, low, xx, high);
            }
        } else if (v == Lv::High) {
            painter.setPen(level_pen);
            if (n == Lv::Low || n == Lv::High || n == Lv::Missing) {
                painter.drawLine(x, high, xx, high);
            }
            if (n == Lv::Low) {
                painter.drawLine(xx, high, xx, low);
            }
        }
        if (dots && (v == Lv::High || v == Lv::Low)) {
            painter.setPen(red4);
            painter.drawPoint(x, v == Lv::High ? high : low);
        }
    }
    // The last transition of the whole list holds to the right edge.
    const model::Transition& final_t = data.back();
    const int xs = std::clamp(px0(OFFSET_W + static_cast<double>(final_t.step - zs) * pps), 0, w);
    switch (level_of(final_t.value)) {
    case Lv::High:
        painter.setPen(level_pen);
        painter.drawLine(xs, high, w + OFFSET_W, high);
        break;
    case Lv::Low:
        painter.setPen(low_pen);
        painter.drawLine(xs, low, w + OFFSET_W, low);
        break;
    default:
        break;
    }
}

} // namespace orv::render
