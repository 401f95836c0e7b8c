/*
 * Draws the parts of an analog row that follow the cursor, on top of what the base cell paints.
 * Both overrides read the same cursor step and ask whether the signal knows that step before
 * fetching its value.
 */
#include "widgets/q_graph_analog.h"

#include <cmath>
#include <cstdio>

#include <QPainter>

#include "base/log.h"
#include "model/asig.h"
#include "render/common.h"

namespace orv::widgets {

namespace {

// "%.12g"; a missing value prints as "nan".
QString value_text(double v) {
    // Tested first because printf spells NaN differently from platform to platform.
    if (std::isnan(v)) {
        return QStringLiteral("nan");
    }
    // Twelve significant digits need at most 19 characters, as in -1.23456789012e-308, so 64 is
    // ample.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return QString::fromLatin1(buf);
}

} // namespace

void QGraphAnalog::paint_values(QPainter& painter) {
    const auto& sig = static_cast<const model::Asig&>(*sigobj());
    const std::int64_t step = actualstep();
    painter.setFont(value_font());
    painter.setPen(Qt::black);
    // For h = 60 this gives 35.5: unit at 43.5, value at 27.5, compared value at 11.5. The floor
    // of 33 keeps the topmost baseline at 9 or lower down.
    const double y = std::max((h - 11) / 2.0 + 11, 33.0);
    painter.drawText(0, render::px0(y + 8), QString::fromStdString(sig.info().unit()));
    // A step its file has not given yet (read in order, not that far yet) shows no value.
    const auto text = [step](const model::Asig& s) {
        return s.known_at(step) ? value_text(s.get(step)) : QString();
    };
    painter.drawText(0, render::px0(y - 8), text(sig));
    if (const auto& other = sig.cmp_obj(); other && !other->isdigital()) {
        painter.setPen(QColor(200, 0, 0));
        painter.drawText(0, render::px0(y - 24), text(static_cast<const model::Asig&>(*other)));
    }
}

void QGraphAnalog::paint_actstp_marker(QPainter& painter) {
    QGraph::paint_actstp_marker(painter);
    if (!hasFocus()) {
        return;
    }
    auto& sig = static_cast<model::Asig&>(*sigobj());
    if (!sig.known_at(actualstep())) {
        return;
    }
    const double value = sig.get(actualstep());
    if (std::isnan(value)) {
        return;
    }
    const model::MinMax r = sig.get_min_and_max();
    double y = h / 2.0;
    // A flat signal has no range to scale by, so its dot stays at half height.
    if (r.min != r.max) {
        y = h - render::ANALOG_OFFSET_BOT - (value - r.min) * pixperstep_y();
        if (!(y >= 0 && y <= h)) {
            return;
        }
    }
    painter.setPen(QPen(Qt::green, 3));
    painter.drawPoint(render::px0(cursor_x()), render::px0(y));
}

} // namespace orv::widgets
