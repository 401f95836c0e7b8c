#pragma once
// The main window's horizontal scroll bar as the view drives it: range, page and value set in
// one go without notifications, a width limit that keeps it under the graph column, and the
// user's moves passed to the view.

#include <QScrollBar>

#include "view/view_ports.h"

namespace orv::widgets {

class HorizontalScrollBar : public QScrollBar, public view::ScrollBarPort {
    Q_OBJECT

public:
    explicit HorizontalScrollBar(QWidget* parent = nullptr);

    void apply(const view::ScrollBarSetup& setup) override;
    void set_maximum_width(int width) override;
    void on_value_changed(std::function<void(int)> handler) override;

private:
    std::function<void(int)> handler_;
};

} // namespace orv::widgets
