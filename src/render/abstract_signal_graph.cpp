/*
 * Paints one signal row in layers. gsigreset() binds a signal and a view, mkpixmap() stores the
 * size and opens a painter, and render() computes both scales, paints the two background layers
 * and hands over to the subclass's draw_me(). The other paint methods turn steps and values into
 * pixels with those same scales, so their positions are right only after render() has computed
 * them for the current binding and size.
 */
#include "render/abstract_signal_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QStringList>

#include <fmt/format.h>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "render/highlight.h"

namespace orv::render {

namespace {

QFont light_font(int points) {
    QFont f(QStringLiteral("Arial"), points);
    f.setWeight(QFont::Light);
    return f;
}

QPen pen(const QColor& c, Qt::PenStyle style = Qt::SolidLine) {
    return QPen(QBrush(c), 1, style);
}

const QColor FILE_MARKER_COLOUR(1, 100, 1, 200);
const QColor SESSION_MARKER_COLOUR(100, 0, 0);

} // namespace

QColor to_qcolor(const model::Color& c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// Uses the current h for the full row height. An empty or reversed span paints nothing.
void AbstractSignalGraph::paint_incomplete(QPainter& painter, int x_from, int x_to) const {
    static const QColor incomplete(140, 140, 140, 120);
    if (x_to > x_from) {
        painter.fillRect(x_from, 0, x_to - x_from, h, QBrush(incomplete, Qt::BDiagPattern));
    }
}

// The signal is shared, but the view is kept as a bare pointer and must outlive the binding. Until
// the next render the zero scale makes x_from_step() return 125 for every finite step; w, h and
// pixperstep_y keep their old values.
void AbstractSignalGraph::gsigreset(model::SignalPtr sigobj, const GraphView* view) {
    sigobj_ = std::move(sigobj);
    view_ = view;
    pixperstep_x = 0.0;
}

// The zoom limits and the marker lists are read through here, so an unbound painter ends in a
// ValueError instead of a null dereference.
const GraphView& AbstractSignalGraph::view() const {
    if (view_ == nullptr) {
        throw ValueError("painter is not bound to a view");
    }
    return *view_;
}

model::AbstractSignal& AbstractSignalGraph::sig() const {
    if (!sigobj_) {
        throw ValueError("painter is not bound to a signal");
    }
    return *sigobj_;
}

std::int64_t AbstractSignalGraph::zoom_start() const {
    return view().zoom_start();
}

std::int64_t AbstractSignalGraph::zoom_end() const {
    return view().zoom_end();
}

QColor AbstractSignalGraph::line_color() const {
    return to_qcolor(sig().info().sig_color());
}

int AbstractSignalGraph::line_thick() const {
    return sig().info().line_thick;
}

double AbstractSignalGraph::x_from_step(double step) const {
    return render::x_from_step(step, zoom_start(), pixperstep_x);
}

QPixmap AbstractSignalGraph::mkpixmap(int w_, int h_) {
    w = w_;
    h = h_;
    // A QPainter cannot open an empty pixmap, so the pixmap is at least 1 x 1, while w and h keep
    // the requested values for the geometry.
    QPixmap pm(std::max(w, 1), std::max(h, 1));
    pm.fill(Qt::white);
    QPainter painter(&pm);
    try {
        render(painter);
    } catch (...) {
        // A failed row stays white; the error goes to the message window with its trace.
        const auto error = std::current_exception();
        // repr() may throw too. Its exception is swallowed here so that the painting error is
        // still logged, with "?" as the name, and nothing escapes to the caller.
        std::string what = "?";
        try {
            if (sigobj_) {
                what = sigobj_->repr();
            }
        } catch (...) { // a destroyed signal has no text form
        }
        log::exception(log::get("render"), log::Level::Error,
                       fmt::format("painting {} failed", what), error);
    }
    // Ends painting before the pixmap is handed back, so that it is not moved or copied while a
    // painter is active on it.
    painter.end();
    return pm;
}

// With w = 1125 and a window of 500 steps, x gets 1000 / 500 = 2 pixels per step; with h = 121 and
// values 0 to 10, y gets 100 / 10 = 10 pixels per unit. A NaN range makes pixperstep_y NaN, and
// px0() then turns each y derived from it into 0.
void AbstractSignalGraph::recompute_scales() {
    pixperstep_x = render::pixperstep_x(w, zoom_start(), zoom_end());
    const model::MinMax r = sig().get_min_and_max();
    if (std::isnan(r.max - r.min)) {
        log::get("render")->debug("{}: no valid sample, nothing to scale", sig().repr());
    }
    pixperstep_y = render::pixperstep_y(h, r.min, r.max);
}

void AbstractSignalGraph::render(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Must come first: the expected-result bands already place themselves with pixperstep_x. Those
    // bands are opaque, so they go over the background and under the trace.
    recompute_scales();
    paint_background(painter);
    paint_expected_background(painter);
    draw_me(painter);
}

void AbstractSignalGraph::paint_background(QPainter& painter) {
    painter.setBrush(to_qcolor(sig().info().sig_bg_color));
    painter.setPen(pen(QColor(100, 100, 0)));
    // The top edge at -1 and the right edge beyond w fall outside the row, so of the outline only
    // the left edge at x = 125 and the bottom edge at h - 1 show.
    painter.drawRect(OFFSET_W, -1, w + OFFSET_W, h);
}

void AbstractSignalGraph::paint_expected_background(QPainter& painter) {
    // The painter now carries the background's brush. A colour remembered from an earlier pass
    // could match the first band and wrongly skip its setBrush().
    _lastbrush.reset();
    const auto& exp = sig().exp_obj();
    if (view().protodecoder() == ProtoDecMode::NONE || !exp || exp->empty()) {
        return;
    }
    painter.setPen(Qt::NoPen);
    for (const auto& shared : *exp) {
        const model::ExpectedResult& r = *shared;
        const double x = x_from_step(static_cast<double>(r.step_start));
        const double xx = x_from_step(static_cast<double>(r.step_end));
        // Yellow stays for a result that is neither 0 nor 1, such as 0.5. White means no result
        // yet, green 1 and red 0.
        QColor brush(255, 255, 180);
        if (!r.result) {
            brush = QColor(255, 255, 255);
        } else if (*r.result == 1.0) {
            brush = QColor(232, 255, 232);
        } else if (*r.result == 0.0) {
            brush = QColor(255, 180, 180);
        }
        if (!_lastbrush || *_lastbrush != brush) {
            painter.setBrush(brush);
            _lastbrush = brush;
        }
        // The width is truncated separately from the left edge: x = 130.6 and xx = 133.4 give left
        // 130 and width 2.
        painter.drawRect(px0(x), 2, px0(xx - x), h - 6);
    }
}

void AbstractSignalGraph::paint_expected_text(QPainter& painter) {
    const auto& exp = sig().exp_obj();
    const ProtoDecMode mode = view().protodecoder();
    if (mode == ProtoDecMode::NONE || !exp) {
        return;
    }
    QFont font = light_font(7);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QFontMetrics fm(font);
    const QPen red = pen(Qt::red);
    painter.setPen(red);
    const bool digital = sig().isdigital();
    for (const auto& shared : *exp) {
        const model::ExpectedResult& r = *shared;
        const double x = x_from_step(static_cast<double>(r.step_start));
        const double xx = x_from_step(static_cast<double>(r.step_end));
        const QString expected = QString::fromStdString(r.text_expected);
        // Centres the text on the band: x = 200, xx = 260 and a text 20 pixels wide give 260 - 30
        // - 10 = 220. A text wider than its band overhangs on both sides.
        const double left = xx - (xx - x) / 2 - fm.horizontalAdvance(expected) / 2.0;
        // Analog baselines move with the row height: h = 100 gives 40 here and 53 for the observed
        // text below.
        const double base = digital ? 15.0 : h * 0.3 + 10;
        painter.drawText(px0(left), px0(base), expected);
        if (mode == ProtoDecMode::SHOW_DATA_EXTENDED) {
            painter.setPen(pen(QColor(0, 0, 180)));
            const double base2 = digital ? 30.0 : h * 0.31 + 22;
            // Starts at the expected text's left edge, so the two line up for comparison. The pen
            // then goes back to red for the next result.
            painter.drawText(px0(left), px0(base2), QString::fromStdString(r.text_observed));
            painter.setPen(red);
        }
    }
}

void AbstractSignalGraph::paint_annotations(QPainter& painter) {
    const auto& anns = sig().info().annotations();
    if (anns.empty()) {
        return;
    }
    painter.setFont(QFont(QStringLiteral("Arial"), 9));
    painter.setPen(pen(QColor(0, 0, 100)));
    for (const auto& shared : anns) {
        const model::MyAnn& ann = *shared;
        // x_offset is in thousandths of the time unit that step_from_time() takes: 2500 is passed
        // as 2.5.
        const std::int64_t step = sig().step_from_time(ann.x_offset / 1000.0);
        const double x = x_from_step(static_cast<double>(step));
        // y_offset counts upwards in percent: with h = 100, 50 gives 70 and 100 gives 25. A value
        // of 150 would give -20, above the row, and is held at 12.
        double top = 25 + h * 0.9 * (1 - ann.y_offset / 100.0);
        if (top < 0) {
            top = 12;
        }
        const QStringList lines = QString::fromStdString(ann.text).split(QLatin1Char('\n'));
        // drawText() at a point does not break lines, so each line is drawn by itself, 20 pixels
        // below the one before.
        for (int i = 0; i < lines.size(); ++i) {
            painter.drawText(px0(x), px0(top + 20.0 * i), lines[i]);
        }
    }
}

void AbstractSignalGraph::paint_markers(QPainter& painter) {
    painter.setPen(Qt::NoPen);
}

void AbstractSignalGraph::paint_local_markers(QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    // With skip_left, a marker before the window start is dropped instead of crossing the value
    // area. At 2 pixels per step, a step 10 before zoom_start lands at x = 105 and is skipped.
    const auto vline = [&](std::int64_t step, bool skip_left) {
        const double x = x_from_step(static_cast<double>(step));
        if (skip_left && x < OFFSET_W) {
            return;
        }
        const int xi = px0(x);
        painter.drawLine(xi, 0, xi, h);
    };
    painter.setPen(pen(FILE_MARKER_COLOUR, Qt::DashLine));
    for (const model::Marker& m : view().get_stepsmarkers()) {
        vline(m.step, true);
    }
    painter.setPen(pen(SESSION_MARKER_COLOUR, Qt::DotLine));
    for (const model::Marker& m : view().get_stepsmarkers2()) {
        vline(m.step, false);
    }
    painter.setPen(pen(QColor(0, 0, 150), Qt::DashDotLine));
    for (const model::Marker& m : sig().info().get_localcsigmarkers()) {
        vline(m.step, false);
    }
}

void AbstractSignalGraph::paint_marker_notes(QPainter& painter) {
    const QFont font = light_font(7);
    const QFontMetrics fm(font);
    painter.setFont(font);
    const auto notes = [&](const std::vector<model::Marker>& markers, const QColor& colour) {
        for (const model::Marker& m : markers) {
            const int x = px0(x_from_step(static_cast<double>(m.step)));
            // Only notes whose line lies in the graph area are drawn; a long text may still run
            // past the right edge.
            if (m.txt.empty() || x < OFFSET_W || x >= w) {
                continue;
            }
            const QString text = QString::fromStdString(m.txt);
            // On a light backing, so that the grid and the trace do not cross the letters; the
            // trace still shows through.
            const QRect box(x + 1, 1, fm.horizontalAdvance(text) + 2, fm.height());
            painter.fillRect(box, QColor(255, 255, 255, 170));
            painter.setPen(pen(colour));
            // drawText() takes the baseline, hence the ascent added to the top of the box.
            painter.drawText(x + 2, 1 + fm.ascent(), text);
        }
    };
    // Session notes come second and so cover a file's note at the same step.
    notes(view().get_stepsmarkers(), FILE_MARKER_COLOUR);
    notes(view().get_stepsmarkers2(), SESSION_MARKER_COLOUR);
}

void AbstractSignalGraph::paint_horizontal_grid(QPainter& painter) {
    const model::MinMax r = sig().get_min_and_max();
    const QFont font = light_font(7);
    painter.setFont(font);
    const QFontMetrics fm(font);
    painter.setPen(pen(QColor(100, 100, 100), Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A constant signal has pixperstep_y 0, which would put its line at the bottom margin; it is
    // drawn at half height instead.
    const bool constant = r.min == r.max;
    for (const double v : {r.min, r.max}) {
        // NaN has no position, and zero is left to the separate zero line below.
        if (std::isnan(v) || v == 0.0) {
            continue;
        }
        const double y = constant ? h / 2 : y_from_value(v, h, r.min, pixperstep_y);
        const int yi = px0(y);
        painter.drawLine(OFFSET_W - 4, yi, OFFSET_W + w, yi);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", v);
        const QString label = QString::fromLatin1(buf);
        // Right-aligns the label 2 pixels before the graph area: a width of 40 gives x = 83. A
        // label too wide for the value area starts at 0.
        const int x = std::max(0, OFFSET_W - fm.horizontalAdvance(label) - 2);
        painter.drawText(x, yi + 4, label);
    }
    if ((r.min <= 0 && 0 < r.max) || (r.min == 0 && r.max == 0)) {
        painter.setPen(pen(QColor(80, 80, 250), Qt::DashDotLine));
        // With h = 121, a least value of -2 and 10 pixels per unit, zero lies at 121 - 11 - 20 =
        // 90.
        const double y = constant ? h / 2 : y_from_value(0.0, h, r.min, pixperstep_y);
        const int yi = px0(y);
        painter.drawLine(OFFSET_W - 2, yi, OFFSET_W + w, yi);
        const QString zero = QStringLiteral("0");
        painter.drawText(OFFSET_W - fm.horizontalAdvance(zero), yi + 4, zero);
    }
}

void AbstractSignalGraph::paint_compare(QPainter& painter) {
    // The cast gives null both for a signal without a comparison and for an object that is no
    // Highlight; either way nothing is painted.
    if (auto* hl = dynamic_cast<Highlight*>(sig().compare().get())) {
        hl->paint(
            painter, h, [this](double s) { return x_from_step(s); }, zoom_start(), zoom_end());
    }
}

void AbstractSignalGraph::paint_threshold(QPainter& painter) {
    if (auto* hl = dynamic_cast<Highlight*>(sig().threshold().get())) {
        // The highlight gets this row's step-to-x mapping, so its marks line up with the trace.
        hl->paint(
            painter, h, [this](double s) { return x_from_step(s); }, zoom_start(), zoom_end());
    }
}

} // namespace orv::render
