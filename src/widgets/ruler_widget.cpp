/*
 * Paints the time ruler and turns wheel, drag and click into zoom and shift requests to the view.
 * The setters store the new window, geometry or view and mark the cached picture stale; paintEvent
 * then works out the pixels per step, rebuilds the picture if needed, and draws the drag rectangle
 * and the cursor on top. The input handlers convert x to a step with the scale of the last paint,
 * so a position means what the user saw.
 */
#include "widgets/ruler_widget.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "render/common.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"
#include "widgets/nice_scale.h"
#include "widgets/ruler_math.h"

namespace orv::widgets {

using render::px0;

namespace {

const QFont& ruler_font() {
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"), 8);
        f.setWeight(QFont::Light);
        return f;
    }();
    return font;
}

} // namespace

RulerWidget::RulerWidget(QWidget* parent)
    : QLabel(parent) {
    setMinimumSize(10, 30);
}

void RulerWidget::set_view(view::SigView* view) {
    _view = view;
    _taint_redraw = true;
}

void RulerWidget::set_size(int offset_start, int gwidth) {
    // The graph area's x comes in screen coordinates, so the ruler's own screen origin is taken
    // off: 300 on the screen with the ruler at 100 gives a local offset of 200.
    _start_offset = offset_start - mapToGlobal(QPoint(0, 0)).x();
    _graphwidth = gwidth;
    _taint_redraw = true;
    update();
}

void RulerWidget::set_zoom_ruler(std::int64_t start, std::int64_t stop) {
    _zoom_start = start;
    _zoom_stop = stop;
    _taint_redraw = true;
    update();
}

void RulerWidget::repaint_ruler() {
    update();
}

// Measured from the left edge of the cached picture, which paintEvent places at _start_offset; the
// cursor, drawn straight on the widget, needs that offset added.
double RulerWidget::_xfromstep(double step) const {
    return (step - static_cast<double>(_zoom_start)) * _pixperstep_x;
}

std::int64_t RulerWidget::_stepfromx(double x) const {
    if (!(_pixperstep_x > 0)) {
        return 0;
    }
    // x is a widget position, hence the offset. At offset 200 and 4 pixels per step, x = 210 gives
    // 2.5, cut to 2; callers add _zoom_start to get the signal's step.
    return static_cast<std::int64_t>(std::trunc((x - _start_offset) / _pixperstep_x));
}

// ---- input

void RulerWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (_view == nullptr) {
        return;
    }
    guarded("ruler wheel", [&] {
        const double x = std::max(0.0, event->position().x());
        const std::int64_t step = _stepfromx(x) + _zoom_start;
        const QPoint delta = event->angleDelta();
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods == Qt::NoModifier) {
            _view->set_zoom_str(delta.y() > 0 ? "+25%" : "-25%", step);
        }
        int amount = delta.x();
        // A vertical turn with Alt held shifts instead of zooming; one usual notch of 120 gives a
        // shift of 12.
        if (amount == 0 && mods == Qt::AltModifier) {
            amount = delta.y();
        }
        if (amount != 0) {
            _view->shift_horizontal(amount * 0.1);
        }
    });
}

void RulerWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton) {
        if (_view != nullptr) {
            guarded("ruler click", [&] { _view->set_zoom(); });
        }
    } else if (event->button() == Qt::LeftButton) {
        _pull_zoom = true;
        _pull_zoom_start = event->pos().x();
        _mousex = _pull_zoom_start;
    }
}

void RulerWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    _mousex = event->pos().x();
    if (_pull_zoom) {
        update();
    }
}

void RulerWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !_pull_zoom) {
        return;
    }
    _pull_zoom = false;
    std::int64_t start = _stepfromx(_pull_zoom_start) + _zoom_start;
    std::int64_t end = _stepfromx(event->pos().x()) + _zoom_start;
    if (start > end) {
        std::swap(start, end);
    }
    if (_view != nullptr) {
        guarded("ruler drag", [&] { _view->set_zoom(start, end); });
    }
    _taint_redraw = true;
    update();
}

// ---- painting

void RulerWidget::paintEvent(QPaintEvent* /*event*/) {
    if (size() != _size_old) {
        _taint_redraw = true;
        _size_old = size();
    }
    const int w = _graphwidth;
    const int h = height();
    // An empty window keeps the previous scale instead of dividing by zero. This must come before
    // build_pixmap and the cursor line, which both use the scale: 600 pixels for steps 0 to 300
    // give 2.
    if (_zoom_stop != _zoom_start) {
        _pixperstep_x = static_cast<double>(w) / static_cast<double>(_zoom_stop - _zoom_start);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (_taint_redraw) {
        guarded("ruler picture", [&] { build_pixmap(w, h); });
        _taint_redraw = false;
    }
    painter.drawPixmap(_start_offset, 0, _pixmap);
    if (_pull_zoom) {
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRect(_pull_zoom_start, 0, _mousex - _pull_zoom_start, h - 1);
    }
    if (_view != nullptr) {
        painter.setPen(QColor(0, 0, 255));
        const double x = _xfromstep(static_cast<double>(_view->actualstep())) + _start_offset;
        // A cursor far outside the window can lie millions of pixels away; the clamp bounds the
        // value before it becomes an integer coordinate.
        const int xi = px0(std::clamp(x, -32000.0, 32000.0));
        painter.drawLine(xi, 0, xi, h);
    }
}

void RulerWidget::build_pixmap(int w, int h) {
    // One column more than w, because _zoom_stop maps to x = w; the lower bound of 1 avoids a null
    // pixmap.
    _pixmap = QPixmap(std::max(w + 1, 1), std::max(h, 1));
    _pixmap.fill(Qt::white);
    QPainter p(&_pixmap);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(ruler_font());

    // Background: the tint tells the sample period apart.
    const double period = _view != nullptr ? _view->period().value() : 0.0;
    QLinearGradient gradient(0, 0.4, 0, 50);
    gradient.setColorAt(0, QColor(252, 252, 252));
    gradient.setColorAt(1, QColor::fromHsv(ruler_hue(period), 100, 255, 155));
    p.setBrush(gradient);
    p.setPen(Qt::white);
    p.drawRect(0, 0, w, h - 1);
    if (_view == nullptr || _zoom_stop <= _zoom_start) {
        return;
    }

    // File markers, labelled from 2.
    p.setPen(QColor(100, 0, 0));
    const auto& markers = _view->get_stepsmarkers();
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const double x = _xfromstep(static_cast<double>(markers[i].step));
        if (x < 0 || x > w) {
            continue;
        }
        p.drawLine(px0(x), 18, px0(x), h - 2);
        p.drawText(px0(x) + 1, h - 4, QString::number(i + 2));
    }

    // Ticks with their times.
    p.setPen(Qt::black);
    const int ascent = QFontMetrics(ruler_font()).ascent();
    for (const std::int64_t step : get_ticks(_zoom_start, _zoom_stop, w)) {
        const int pixel = px0(_xfromstep(static_cast<double>(step)));
        p.drawLine(pixel, 0, pixel, 6);
        p.drawText(pixel + 2, ascent,
                   QString::fromStdString(tick_label(_view->time_from_step(step))));
    }

    // A mark at every step when there is room.
    if (_pixperstep_x >= 4) {
        // At 4 pixels per step or more the window holds at most w / 4 steps, so this loop stays
        // short even for long signals.
        for (std::int64_t k = 0; k < _zoom_stop - _zoom_start; ++k) {
            const int x = px0(static_cast<double>(k) * _pixperstep_x);
            p.drawLine(x, 0, x, 2);
        }
    }

    // White edges where the window does not reach the signal's ends.
    p.setPen(Qt::white);
    if (_zoom_start != 0) {
        p.drawLine(0, 0, 0, h);
    }
    // The window includes its last step: a signal of 400 steps is fully shown by 0 to 399.
    if (_zoom_stop != _view->nbsteps() - 1) {
        p.drawLine(w, 0, w, h);
    }
}

} // namespace orv::widgets
