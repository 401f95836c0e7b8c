/*
 * Shows one signal in one table cell and turns mouse, wheel and keys into changes of the shared
 * view. Cursor and zoom live in the view; the cell reads them afresh for each conversion between
 * steps and pixels. Painting lays the view's pixmap down first, then the values, the cursor line
 * and the selected range. `delete_` detaches the cell from signal, view and selector, after which
 * the event handlers return early or pass the event on. Code called from a handler may detach the
 * cell midway, hence the repeated tests inside some of them.
 */
#include "widgets/q_graph.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "base/log.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "render/common.h"
#include "view/sig_view.h"
#include "widgets/cell_commands.h"
#include "widgets/cell_geometry.h"
#include "widgets/ctablewidget.h"
#include "widgets/event_guard.h"
#include "widgets/menu_signal.h"
#include "widgets/my_selector.h"

namespace orv::widgets {

using render::OFFSET_W;

// The signal must not be null: the status tip reads it at once, through the member because the
// parameter has been moved from.
QGraph::QGraph(Ctablewidget* parent, model::SignalPtr sig, view::SigView* view)
    : QWidget(parent)
    , table_(parent)
    , sigobj_(std::move(sig))
    , view_(view)
    , selector_(std::make_unique<MySelector>(this)) {
    setStatusTip(QStringLiteral("%1 \n  %2")
                     .arg(QString::fromStdString(sigobj_->name()),
                          QString::fromStdString(sigobj_->info().note())));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    // A right click opens the cell's own menu; the table's menu must not open as well.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The pixmap covers the whole cell: nothing below needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Defined where MySelector is a complete type, as destroying the unique_ptr requires.
QGraph::~QGraph() = default;

QString QGraph::repr() const {
    return QStringLiteral("Graph widget %1 ")
        .arg(sigobj_ ? QString::fromStdString(sigobj_->name()) : QString());
}

std::int64_t QGraph::zoom_start() const {
    return view_ != nullptr ? view_->zoom_start() : 0;
}

std::int64_t QGraph::zoom_end() const {
    return view_ != nullptr ? view_->zoom_end() : 0;
}

double QGraph::pixperstep_x() const {
    return render::pixperstep_x(width(), zoom_start(), zoom_end());
}

// Uses the height stored by the last paint or cursor redraw, not the current widget height.
double QGraph::pixperstep_y() const {
    const model::MinMax r = sigobj_->get_min_and_max();
    return render::pixperstep_y(h, r.min, r.max);
}

double QGraph::x_from_step(double step) const {
    return render::x_from_step(step, zoom_start(), pixperstep_x());
}

double QGraph::x_from_step_limited(double step) const {
    return std::clamp(x_from_step(step), 0.0, static_cast<double>(width()));
}

// Callers pass x with `OFFSET_W` already subtracted. The namespace qualifier is needed because
// this member hides the free function of the same name.
std::int64_t QGraph::step_from_x(double x) const {
    return widgets::step_from_x(x, zoom_start(), pixperstep_x());
}

std::int64_t QGraph::actualstep() const {
    return view_ != nullptr ? view_->actualstep() : 0;
}

void QGraph::set_actualstep(std::int64_t step) {
    if (view_ == nullptr) {
        return;
    }
    // Must precede the move: if Shift has just gone down, the range is anchored at the step the
    // cursor is leaving.
    selector_->shift_detect();
    view_->set_actualstep(step);
}

// A detached cell counts as locked, so callers need no separate test before editing.
bool QGraph::edit_locked() const {
    return view_ == nullptr || !sigobj_ || view_->locked() || sigobj_->locked();
}

// After this, a null `view_` also means no signal and no selector, which is why most handlers test
// the view alone.
void QGraph::delete_() {
    sigobj_.reset();
    view_ = nullptr;
    selector_.reset();
}

double QGraph::cursor_x() const {
    return std::clamp(x_from_step(static_cast<double>(actualstep())), -32000.0, 32000.0);
}

// Built at the first call rather than at program start, since a QFont needs the application object
// to exist.
const QFont& QGraph::value_font() {
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"), 9);
        f.setWeight(QFont::Light);
        return f;
    }();
    return font;
}

// ---- cursor redraw

void QGraph::redraw_actualstep() {
    if (view_ == nullptr) {
        return;
    }
    h = height();
    // Only narrow strips are repainted: for a cursor going from x 200 to 260, pixels 197 to 202
    // and 257 to 262, plus the value column at the left. `_last_actualstep` is set by painting, so
    // after several moves without a paint it still names the line that is on screen.
    const int x = render::px0(x_from_step_limited(static_cast<double>(actualstep())));
    const int x2 = render::px0(x_from_step_limited(static_cast<double>(_last_actualstep)));
    update(x - 3, 0, 6, h);
    update(x2 - 3, 0, 6, h);
    update(0, 0, OFFSET_W, h);
}

// ---- mouse, wheel and keys

void QGraph::cursor_to_mouse(int x) {
    // A position over the value column, or left of the cell during a drag, counts as the left edge
    // of the graph.
    _mousex = std::max(0, x - OFFSET_W);
    set_actualstep(step_from_x(_mousex));
}

void QGraph::mousePressEvent(QMouseEvent* event) {
    if (view_ == nullptr) {
        return;
    }
    guarded("mouse press", [&] {
        selector_->mousePressEvent(event);
        if (event->button() == Qt::LeftButton) {
            cursor_to_mouse(event->pos().x());
        } else if (event->button() == Qt::RightButton) {
            menu_signal(*this, event->globalPos());
        }
    });
}

void QGraph::mouseMoveEvent(QMouseEvent* event) {
    if (view_ == nullptr) {
        return;
    }
    guarded("mouse move", [&] {
        if (event->buttons() == Qt::LeftButton) {
            cursor_to_mouse(event->pos().x());
        }
        // Runs after the cursor has moved, so a pull in progress extends to the new step. Moving
        // the cursor runs code outside the cell, so the selector is tested again.
        if (selector_) {
            selector_->mouseMoveEvent(event);
        }
    });
}

void QGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (view_ == nullptr) {
        return;
    }
    guarded("mouse release", [&] { selector_->mouseReleaseEvent(event); });
}

void QGraph::wheelEvent(QWheelEvent* event) {
    if (view_ == nullptr) {
        event->ignore();
        return;
    }
    bool applied = false;
    guarded("wheel", [&] {
        _mousex = std::max(0, static_cast<int>(event->position().x()) - OFFSET_W);
        // Zooming by wheel is centred on the step under the pointer, whereas the plus and minus
        // keys use the cursor.
        const std::int64_t step = step_from_x(_mousex);
        const QPoint delta = event->angleDelta();
        const Qt::KeyboardModifiers mods = event->modifiers();
        if (mods == Qt::ControlModifier) {
            view_->set_zoom_str(delta.y() > 0 ? "+5%" : "-5%", step);
            applied = true;
        }
        int amount = delta.x();
        // Some platforms already report a wheel turned with Alt as horizontal, so the vertical
        // amount is used only when there is no horizontal one.
        if (amount == 0 && mods == Qt::AltModifier) {
            amount = delta.y();
        }
        if (amount != 0 && view_ != nullptr) {
            // A usual wheel notch reports 120, which gives a shift of 12.
            view_->shift_horizontal(amount * 0.1);
            applied = true;
        }
    });
    // A plain wheel scrolls the table.
    event->setAccepted(applied);
}

// Needs a view, which `keyPressEvent` has checked. The cursor keys go straight to the view without
// `shift_detect`, so the caller has to run the selector before and after. Returning false lets the
// key travel on to the parent widgets.
bool QGraph::take_key(int key, Qt::KeyboardModifiers modifiers) {
    const bool alt = modifiers == Qt::AltModifier;
    switch (key) {
    case Qt::Key_Left:
        view_->set_actualstep_str("-1");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_Right:
        view_->set_actualstep_str("+1");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_Down:
        view_->set_actualstep_str(alt ? "-10s" : "-1s");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_Up:
        view_->set_actualstep_str(alt ? "+10s" : "+1s");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_Home:
        view_->set_actualstep_str("start");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_End:
        view_->set_actualstep_str("end");
        view_->keep_cursor_in_sight();
        return true;
    case Qt::Key_Plus:
        view_->set_zoom_str("+10%", actualstep());
        return true;
    case Qt::Key_Minus:
        view_->set_zoom_str("-10%", actualstep());
        return true;
    case Qt::Key_Asterisk:
        view_->set_zoom();
        return true;
    case Qt::Key_J:
        if (table_ != nullptr && table_->commands() != nullptr) {
            table_->commands()->dlg_jump_to();
        }
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // With editing locked the key is reported as not taken instead of being swallowed.
        if (edit_locked()) {
            return false;
        }
        clear_value_at_cursor(key == Qt::Key_Delete ? 1 : -1);
        return true;
    default:
        return false;
    }
}

// The caller has already ruled out a lock. At step 50, Delete empties 50 and goes to 51, Backspace
// empties 50 and goes to 49, so holding either key clears a run of steps.
void QGraph::clear_value_at_cursor(int move) {
    const std::int64_t step = actualstep();
    if (sigobj_->isdigital()) {
        static_cast<model::Bsig&>(*sigobj_).set(step, std::nullopt);
    } else {
        static_cast<model::Asig&>(*sigobj_).set(step, std::nullopt);
    }
    view_->mark_modified();
    set_actualstep(step + move);
    sigobj_->taint();
    update();
}

void QGraph::keyPressEvent(QKeyEvent* event) {
    if (view_ == nullptr) {
        event->ignore();
        return;
    }
    bool taken = false;
    const QPointer<QGraph> alive(this);
    guarded("key", [&] {
        // The first call anchors a range before the key moves the cursor, the second extends it:
        // Shift+Right at step 50 gives the ends 50 and 51, which is the single step 50. Escape is
        // not taken by `take_key`, so it reaches the selector once and then goes on to the parent.
        selector_->keyPress(event->key(), actualstep());
        taken = take_key(event->key(), event->modifiers());
        // A dialog opened by the key may have let events remove the row meanwhile.
        if (taken && alive && selector_) {
            selector_->keyPress(event->key(), actualstep());
        }
    });
    // Keys not taken go on to the table and the main window.
    event->setAccepted(taken);
}

// ---- size and painting

void QGraph::resizeEvent(QResizeEvent* event) {
    if (view_ != nullptr) {
        guarded("resize", [&] {
            // The view gets the graph area alone: its left edge in screen coordinates and its
            // width, both without the value column.
            view_->graf_resize(OFFSET_W + mapToGlobal(QPoint(0, 0)).x(), width() - OFFSET_W);
        });
    }
    event->accept();
}

void QGraph::paintEvent(QPaintEvent* event) {
    // `w` is the graph without the value column, `h` the full height; the painting below relies on
    // both being set here first.
    w = width() - OFFSET_W;
    h = height();
    QPainter painter(this);
    if (w < OFFSET_W || view_ == nullptr) {
        // Too narrow for a graph: the cell is opaque, so clear what would show through.
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    // An exception must not leave a Qt event handler, so a failed paint is logged and the cell
    // keeps what was drawn up to then.
    try {
        painter.drawPixmap(0, 0, view_->get_pixmap(sigobj_, w + OFFSET_W, h));
        paint_values(painter);
        paint_actstp_marker(painter);
        // Painted last because the band is translucent: the curve, values and cursor line stay
        // visible through it.
        selector_->paint(painter);
    } catch (const Error& e) {
        log::get("widgets")->error("{} paint: {}", repr().toStdString(), e.kind_and_message());
    } catch (const std::exception& e) {
        log::get("widgets")->error("{} paint: {}", repr().toStdString(), e.what());
    }
}

void QGraph::paint_actstp_marker(QPainter& painter) {
    painter.setPen(QPen(hasFocus() ? QColor(255, 0, 0) : QColor(Qt::black), 1));
    const std::int64_t step = actualstep();
    // A cursor outside the window is parked just beyond the nearer edge, which keeps the
    // coordinate small however far away the step is.
    const double x = std::clamp(x_from_step(static_cast<double>(step)), -20.0,
                                static_cast<double>(w + OFFSET_W));
    const int xi = render::px0(x);
    painter.drawLine(xi, 0, xi, h);
    // Remembered so that `redraw_actualstep` can erase this line once the cursor has moved.
    _last_actualstep = step;
}

} // namespace orv::widgets
