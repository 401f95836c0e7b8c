#pragma once
// The graph cell of a table row: copies the row's pixmap from the view's cache and draws over
// it what changes too often to be cached (the value at the cursor, the cursor line, the
// selected range); turns mouse, wheel and keys into cursor moves, zooms and shifts of the
// view; reports its graph area to the view so that the ruler lines up with it. QGraphAnalog
// and QGraphDigital add what differs by kind of signal.

#include <cstdint>
#include <memory>

#include <QFont>
#include <QWidget>

#include "model/abstract_signal.h"
#include "view/view_ports.h"

class QPainter;

namespace orv::view {
class SigView;
}

namespace orv::widgets {

class Ctablewidget;
class MySelector;

class QGraph : public QWidget, public view::GraphCellPort {
    Q_OBJECT

public:
    QGraph(Ctablewidget* parent, model::SignalPtr sig, view::SigView* view);
    ~QGraph() override;

    // "Graph widget <name> ", for log lines.
    QString repr() const;

    // Geometry on the cell's current size.
    double pixperstep_x() const;
    double pixperstep_y() const;
    double x_from_step(double step) const;
    // The same, limited to 0 ... cell width.
    double x_from_step_limited(double step) const;
    // The step x pixels into the graph area, rounded half to even.
    std::int64_t step_from_x(double x) const;
    std::int64_t zoom_start() const;
    std::int64_t zoom_end() const;

    // The view's cursor. Setting it lets the selector track Shift first.
    std::int64_t actualstep() const;
    void set_actualstep(std::int64_t step);

    // Repaints the strips of the old and new cursor line and the value area.
    void redraw_actualstep() override;
    // Drops the references to the signal, the view and the selector (the row is going).
    void delete_();

    const model::SignalPtr& sigobj() const { return sigobj_; }
    view::SigView* view() const { return view_; }
    MySelector* selector() const { return selector_.get(); }
    Ctablewidget* table() const { return table_; }
    // Locked for edits: the view or the signal.
    bool edit_locked() const;

    // Last mouse x relative to the graph area (not below 0).
    int _mousex = 0;
    // Cell height at the last paint or cursor redraw; graph-area width at the last paint.
    int h = 1;
    int w = 0;
    // The cursor step at which the cursor line was last painted.
    std::int64_t _last_actualstep = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // The value texts of the value area.
    virtual void paint_values(QPainter& painter) = 0;
    // The cursor line; the kinds add their dot.
    virtual void paint_actstp_marker(QPainter& painter);
    // x of the cursor limited to +-32000, for the dots.
    double cursor_x() const;

    // "Arial" 9 points, light.
    static const QFont& value_font();

private:
    void cursor_to_mouse(int x);
    // The keys the cell takes itself; false for any other.
    bool take_key(int key, Qt::KeyboardModifiers modifiers);
    // Delete / Backspace: the value at the cursor becomes none, the cursor moves by `move`.
    void clear_value_at_cursor(int move);

    Ctablewidget* table_;
    model::SignalPtr sigobj_;
    view::SigView* view_;
    std::unique_ptr<MySelector> selector_;
};

} // namespace orv::widgets
