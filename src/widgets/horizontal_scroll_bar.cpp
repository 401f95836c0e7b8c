/*
 * Reports value changes to one stored handler, except those made by apply(), so a setup coming
 * from the view does not return to it as a move.
 */
#include "widgets/horizontal_scroll_bar.h"

#include <QSignalBlocker>

#include "widgets/event_guard.h"

namespace orv::widgets {

HorizontalScrollBar::HorizontalScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("horizontalScrollBar"));
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        if (handler_) {
            guarded("scroll bar", [&] { handler_(value); });
        }
    });
}

void HorizontalScrollBar::apply(const view::ScrollBarSetup& setup) {
    // Changing the range can clamp the old value and emit valueChanged before the new value is
    // set.
    const QSignalBlocker block(this);
    setMinimum(setup.minimum);
    setMaximum(setup.maximum);
    setPageStep(setup.page_step);
    setValue(setup.value);
    setVisible(setup.visible);
}

void HorizontalScrollBar::set_maximum_width(int width) {
    setMaximumWidth(width);
}

void HorizontalScrollBar::on_value_changed(std::function<void(int)> handler) {
    handler_ = std::move(handler);
}

} // namespace orv::widgets
