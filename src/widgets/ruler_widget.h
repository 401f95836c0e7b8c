#pragma once
// The time ruler above the signal table: the visible window as a tinted bar with time labels
// at nice steps, marks at every step when zoomed in far enough, the file markers and the
// cursor. It lines up with the graph areas of the cells (which report their position through
// the view). The wheel zooms and shifts, a left-button drag selects a window, a right click
// shows the whole signal. The picture is cached and rebuilt only when the window, the size or
// the view changes; cursor moves draw the cached picture and the cursor line.

#include <cstdint>

#include <QLabel>
#include <QPixmap>

#include "view/view_ports.h"

namespace orv::widgets {

class RulerWidget : public QLabel, public view::RulerPort {
    Q_OBJECT

public:
    explicit RulerWidget(QWidget* parent = nullptr);

    void set_view(view::SigView* view) override;
    // offset_start: the graph area's x on the screen; gwidth: its width.
    void set_size(int offset_start, int gwidth) override;
    void set_zoom_ruler(std::int64_t start, std::int64_t stop) override;
    void repaint_ruler() override;

    // Pixels from the start of the graph area.
    double _xfromstep(double step) const;
    // Steps from _zoom_start at ruler x (truncated toward zero).
    std::int64_t _stepfromx(double x) const;

    std::int64_t _zoom_start = 0;
    std::int64_t _zoom_stop = 20;
    double _pixperstep_x = 1;
    QSize _size_old;
    int _start_offset = 0;
    int _graphwidth = 0;
    bool _pull_zoom = false;
    int _pull_zoom_start = 0;
    int _mousex = 0;
    bool _taint_redraw = true;
    view::SigView* _view = nullptr;
    QPixmap _pixmap;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build_pixmap(int w, int h);
};

} // namespace orv::widgets
