/*
 * Paints one analog row in layers: compare marks, threshold, markers and grid first, then the
 * compared signal's trace in red, the signal's own trace, and the texts on top. The zoom decides
 * between two ways of drawing a trace, one segment per sample or one reduced record per pixel
 * column. Both take the window and the pixels per step and per value from the graph object, so
 * these must be set before drawing. Samples still to come are hatched, and missing (NaN) samples
 * get full-height lines.
 */
#include "render/g_analog.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>

#include "base/errors.h"
#include "base/log.h"

namespace orv::render {

namespace {

const QColor COLOR_RED_DOT(250, 0, 0, 200);
const QColor COLOR_MISSING(250, 120, 150, 150);

// A decimated y: truncated, then held just beyond the cell's edges.
int limit_stroke(double y, int h) {
    // With h = 100, a y of 250 becomes 110 and a y of -30 becomes -10. A stroke leaving the row
    // still reaches its edge, while one wholly beyond an edge stays out of sight. NaN must be
    // sorted out before the call.
    int v = px0(y);
    if (v < 0) {
        v = -10;
    } else if (v > h) {
        v = h + 10;
    }
    return v;
}

} // namespace

void GAnalog::draw_me(QPainter& painter) {
    auto& self = static_cast<model::Asig&>(sig());
    paint_compare(painter);
    paint_threshold(painter);
    paint_markers(painter);
    paint_local_markers(painter);
    paint_horizontal_grid(painter);
    // Below half a pixel per step, more than two samples share a column: 1000 steps on 400 pixels
    // give 0.4 and are decimated.
    const bool decimate = pixperstep_x < 0.5;
    if (self.compare()) {
        // Only an analog signal is drawn here, which is also what makes the cast to Asig valid.
        if (const auto& other = self.cmp_obj(); other && !other->isdigital()) {
            auto& cmp = static_cast<model::Asig&>(*other);
            const QPen red(QBrush(Qt::red), line_thick());
            if (decimate) {
                // The decimated path starts from the minimum of the signal it draws, so the
                // difference moves the compared trace onto this signal's scale. With minima 2 and
                // 5 the offset is -3, and 5 - 3 gives 2 again.
                const double offset = self.get_min_and_max().min - cmp.get_min_and_max().min;
                _drawanalog_slices(painter, cmp, red, offset);
            } else {
                _drawanalog_simple(painter, cmp, red);
            }
        }
    }
    // Drawn after the compared trace, so red stays visible where the two differ.
    const QPen trace(QBrush(line_color()), line_thick(), Qt::SolidLine);
    if (decimate) {
        _drawanalog_slices(painter, self, trace);
    } else {
        _drawanalog_simple(painter, self, trace);
    }
    paint_expected_text(painter);
    paint_annotations(painter);
    paint_marker_notes(painter);
}

void GAnalog::_drawanalog_simple(QPainter& painter, model::Asig& signal, const QPen& pen) {
    // The bound signal's range also places a compared signal.
    const model::MinMax r = sig().get_min_and_max();
    const bool constant = r.min == r.max;
    const std::int64_t zs = zoom_start();
    const std::int64_t ze = zoom_end();
    const double pps = pixperstep_x;
    const double ppy = pixperstep_y;
    const bool straight = static_cast<model::Asig&>(sig()).info().straight_edges;
    // Only the samples on screen, and one beyond each side, are read if still to come. A file
    // read in order gives only what it has read so far: the steps after that are hatched.
    std::int64_t n = signal.len();
    if (signal.loading()) {
        const auto clamp = [&](std::int64_t i) {
            return static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, n));
        };
        // The loop reads up to sample ze, as the next value of step ze - 1. For zs = 0, ze = 10
        // and 100 samples the span is 0 to 12, its end excluded.
        const model::PendingSamples::Span span{clamp(zs - 1), clamp(ze + 2)};
        signal.load_readable(std::span(&span, 1));
        n = std::min(n, signal.readable_until());
    }
    const auto samples = std::as_const(signal).storage();
    // Reading outside the known samples gives NaN, so the last known sample is drawn like one
    // before a gap: flat to the end of its step.
    const auto value_at = [&](std::int64_t i) {
        return i >= 0 && i < n ? samples[static_cast<std::size_t>(i)]
                               : std::numeric_limits<double>::quiet_NaN();
    };
    // For a window of 100 to 200 with 150 known samples, the trace stops at 150 and the hatch
    // starts there. With 50 known samples the result is 100, so the hatch covers the whole graph
    // and the loop does not run.
    const std::int64_t drawn_end = std::max(zs, std::min(ze, n));
    if (drawn_end < ze) {
        paint_incomplete(painter, px0(OFFSET_W + static_cast<double>(drawn_end - zs) * pps), w);
    }
    const auto y_of = [&](double v) {
        if (constant) {
            return static_cast<double>(h / 2);
        }
        // Values beyond the range stick to the row's edge, which can happen to a compared signal.
        // NaN passes through the clamp, and the loop relies on that to detect a missing scale.
        return std::clamp(y_from_value(v, h, r.min, ppy), 0.0, static_cast<double>(h));
    };
    const QPen missing(QBrush(COLOR_MISSING), 1);
    const QPen dot(QBrush(COLOR_RED_DOT), pen.width() + 2);
    painter.setPen(pen);
    for (std::int64_t i = zs; i < drawn_end; ++i) {
        const double x = OFFSET_W + static_cast<double>(i - zs) * pps;
        const double xx = OFFSET_W + static_cast<double>(i + 1 - zs) * pps;
        const double val_next = value_at(i + 1);
        const double yy = y_of(val_next);
        const double val = value_at(i);
        // Tested on the value and not on y, because a constant range maps even NaN to mid-height.
        if (std::isnan(val)) {
            painter.setPen(missing);
            painter.drawLine(px0(x), 0, px0(x), h);
            painter.setPen(pen);
            continue;
        }
        const double y = y_of(val);
        if (std::isnan(y)) {
            continue; // a value without a scale (NaN range): nothing to place
        }
        if (pps > 8) {
            painter.setPen(dot);
            painter.drawPoint(px0(x), px0(y));
            painter.setPen(pen);
        }
        // No segment can lead to a missing value, so this one is held for its own step. The dot is
        // drawn at any zoom, which keeps a single sample between gaps visible.
        if (std::isnan(val_next)) {
            painter.drawLine(px0(x), px0(y), px0(xx), px0(y));
            painter.setPen(dot);
            painter.drawPoint(px0(x), px0(y));
            painter.setPen(pen);
            continue;
        }
        // Straight edges hold the value until the next step and jump there; otherwise a slanted
        // line joins the two samples.
        if (straight) {
            painter.drawLine(px0(x), px0(y), px0(xx), px0(y));
            painter.drawLine(px0(xx), px0(y), px0(xx), px0(yy));
        } else {
            painter.drawLine(px0(x), px0(y), px0(xx), px0(yy));
        }
    }
}

Slices GAnalog::window_slices(const model::Asig& signal) const {
    const int pixels = w - OFFSET_W;
    const std::int64_t zs = zoom_start();
    const std::int64_t ze = zoom_end();
    const std::int64_t n = signal.len();
    // get_slices throws ValueError when the window ends beyond the data, so that case is cut to
    // size below.
    if (ze <= n) {
        return get_slices(signal, pixels, zs, ze);
    }
    // A signal shorter than the window (a file's step count beyond its samples): the columns of
    // the window up to its last sample, the last one cut there; nothing after it.
    if (zs >= n) {
        return {};
    }
    // The same quotient as in get_slices, so columns keep their places whether or not the signal
    // fills the window. With zs = 0, 1000 steps on 400 pixels and n = 6, s is 2.5 and the edges
    // are 0, 2, 5 and 6: three columns, the last cut from 7 to 6.
    const double s = pixels > 0 ? static_cast<double>(ze - zs) / pixels : 0.0;
    std::vector<std::int64_t> edges{zs};
    for (int i = 0; i < pixels && edges.back() < n; ++i) {
        edges.push_back(std::min(column_bounds(zs, s, i).end, n));
    }
    return get_slices_between(signal, edges);
}

void GAnalog::_drawanalog_slices(QPainter& painter, model::Asig& signal, const QPen& pen,
                                 double offset) {
    const model::MinMax r = signal.get_min_and_max();
    const double ppy = pixperstep_y;
    // The y of value 0, from which each value is subtracted after scaling. With offset 0 the
    // minimum lands ANALOG_OFFSET_BOT above the row's bottom; at 10 pixels per unit, a value 3
    // above the minimum lies 30 pixels higher.
    const double constant_y = r.min * ppy + h - ANALOG_OFFSET_BOT + offset * ppy;
    const Slices slices = window_slices(signal);
    if (slices.any_incomplete) {
        // Columns whose samples are still to come: a light hatch behind what is known, one
        // stretch of neighbouring columns at a time.
        const auto& records = slices.records;
        for (std::size_t i = 0; i < records.size();) {
            if (!records[i].incomplete) {
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            // j stops at the first column after the stretch: with columns 1 and 2 incomplete, the
            // hatch runs from OFFSET_W + 1 to OFFSET_W + 3.
            while (j < records.size() && records[j].incomplete) {
                ++j;
            }
            paint_incomplete(painter, OFFSET_W + static_cast<int>(i),
                             OFFSET_W + static_cast<int>(j));
            i = j;
        }
    }
    if (slices.any_nan) {
        painter.setPen(QPen(QBrush(COLOR_MISSING), 1));
        for (std::size_t i = 0; i < slices.records.size(); ++i) {
            if (slices.records[i].naninside) {
                const int x = OFFSET_W + static_cast<int>(i);
                painter.drawLine(x, 0, x, h);
            }
        }
    }
    painter.setPen(pen);
    // A constant range has no extent to scale by, so it bypasses the value arithmetic below.
    if (r.min == r.max) {
        _draw_constant(painter, slices.records);
        return;
    }
    const bool merge = merge_column_strokes && pen.brush().style() == Qt::SolidPattern &&
                       pen.color().alpha() == 255 &&
                       !painter.testRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < slices.records.size(); ++i) {
        const SliceRecord& rec = slices.records[i];
        // A column without known samples has NaN extremes and stays blank; x follows from the
        // index, so the later columns do not shift.
        if (std::isnan(rec.mini) || std::isnan(rec.maxi)) {
            continue;
        }
        const double fy_min = constant_y - rec.mini * ppy;
        const double fy_max = constant_y - rec.maxi * ppy;
        // The extremes are numbers here, so NaN comes from the arithmetic, for instance from a
        // scale that is NaN. One warning is logged and the rest of the trace is left out.
        if (std::isnan(fy_min) || std::isnan(fy_max)) {
            log::get("render")->warn("{} ({}, {}, {}, {}) {} {} {} ", i, rec.mini, rec.maxi,
                                     rec.naninside, rec.lastvalue, ppy, constant_y, fy_max);
            break;
        }
        const int x = OFFSET_W + static_cast<int>(i);
        const int y_min = limit_stroke(fy_min, h);
        const int y_max = limit_stroke(fy_max, h);
        // lastvalue is the final sample of the column before. It is NaN in the first column and
        // after a column ending in a missing or unknown sample, where no join is drawn.
        if (std::isnan(rec.lastvalue)) {
            painter.drawLine(x, y_min, x, y_max);
            continue;
        }
        const int y_last = limit_stroke(constant_y - rec.lastvalue * ppy, h);
        // With y_min = 80, y_max = 40 and y_last = 95, the three strokes cover 40 to 80, 80 to 95
        // and 40 to 95, which together is the single stroke 40 to 95.
        if (merge) {
            painter.drawLine(x, std::min({y_min, y_max, y_last}), x,
                             std::max({y_min, y_max, y_last}));
            continue;
        }
        painter.drawLine(x, y_min, x, y_max);
        painter.drawLine(x, y_last, x, y_min);
        painter.drawLine(x, y_last, x, y_max);
    }
}

// Uses the pen the caller has set and marks one spot per column at the height the simple path
// gives a constant signal. Columns without known samples leave gaps.
void GAnalog::_draw_constant(QPainter& painter, const std::vector<SliceRecord>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (std::isnan(records[i].mini) || std::isnan(records[i].maxi)) {
            continue;
        }
        const int x = OFFSET_W + static_cast<int>(i);
        painter.drawLine(x, h / 2, x, h / 2);
    }
}

} // namespace orv::render
