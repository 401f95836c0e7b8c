/*
 * Turns cursor movement with Shift held into a step range for one graph cell. Pressing Shift fixes
 * one end at the cursor, further events drag the other end along, and releasing it leaves the
 * range enabled. The ends are stored as pulled and ordered only when read. Changes of an end go to
 * the registered callback, the cell's repaint and the view. `shift_detect` must run before the
 * cursor moves, or the fixed end would be the new step instead of the old one.
 */
#include "widgets/my_selector.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "render/common.h"
#include "view/sig_view.h"
#include "widgets/q_graph.h"

namespace orv::widgets {

MySelector::MySelector(QGraph* graph_)
    : graph(graph_) {}

void MySelector::register_(std::function<void()> fun) {
    _fun = std::move(fun);
    if (_fun) {
        _fun();
    }
}

// Bypasses `change()`, so the registered callback is not called here.
void MySelector::enable(bool val) {
    _enabled = val;
    graph->update();
    announce();
}

void MySelector::remove() {
    // Cleared first, so that whoever is notified by the two setters already sees the range as
    // disabled.
    _enabled = false;
    set_s0(0);
    set_s1(0);
}

std::int64_t MySelector::s0() const {
    return std::min(_s0, _s1);
}

std::int64_t MySelector::s1() const {
    return std::max(_s0, _s1);
}

void MySelector::set_s0(std::int64_t step) {
    _s0 = step;
    change();
}

void MySelector::set_s1(std::int64_t step) {
    _s1 = step;
    change();
}

void MySelector::change() {
    if (_fun) {
        _fun();
    }
    graph->update();
    announce();
}

void MySelector::announce() {
    if (graph->view() != nullptr) {
        graph->view()->notify_selection();
    }
}

// The other end is still the old one when this first notifies; `shift_detect` moves it to the
// cursor in the same call, giving an empty range until the cursor moves.
void MySelector::start_pull() {
    pulling_ = true;
    _enabled = true;
    set_s0(graph->actualstep());
    graph->setCursor(Qt::SplitHCursor);
}

void MySelector::end_pull() {
    pulling_ = false;
    set_s1(graph->actualstep());
    graph->setCursor(Qt::ArrowCursor);
}

void MySelector::shift_detect() {
    // The comparison is exact: Ctrl+Shift does not count as Shift, and adding Ctrl during a pull
    // ends it.
    const bool shift = QApplication::keyboardModifiers() == Qt::ShiftModifier;
    if (shift && !_old_shift) {
        start_pull();
    } else if (shift) {
        change();
    } else if (_old_shift) {
        end_pull();
    }
    _old_shift = shift;
    if (pulling_) {
        set_s1(graph->actualstep());
    }
}

void MySelector::mousePressEvent(QMouseEvent* /*event*/) {}

void MySelector::mouseReleaseEvent(QMouseEvent* /*event*/) {
    shift_detect();
}

void MySelector::mouseMoveEvent(QMouseEvent* /*event*/) {
    shift_detect();
}

void MySelector::keyPress(int key, std::int64_t step) {
    shift_detect();
    if (pulling_) {
        set_s1(step);
    }
    // Escape hides the range but keeps its ends. `_old_shift` stays set while Shift is held, so no
    // new pull starts until it has been released.
    if (key == Qt::Key_Escape) {
        if (pulling_) {
            end_pull();
        }
        _enabled = false;
        graph->update();
        announce();
    }
}

void MySelector::paint(QPainter& painter) {
    if (!pulling_ && !_enabled) {
        return;
    }
    const auto x = [this](std::int64_t step) {
        // When zoomed in, a step far outside the window can lie millions of pixels away; the limit
        // keeps the integer coordinates drawable.
        return render::px0(
            std::clamp(graph->x_from_step(static_cast<double>(step)), -32000.0, 32000.0));
    };
    const int x0 = x(s0());
    const int x1 = x(s1());
    painter.setPen(QPen(QColor(0, 0, 255), 1));
    painter.setBrush(QColor(100, 100, 255, 100));
    painter.drawRect(x0, 1, x1 - x0, graph->height() - 4);
}

} // namespace orv::widgets
