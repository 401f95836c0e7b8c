#pragma once
// The time-difference button of the tool bar: checking it takes the cursor step as reference;
// from then on every cursor move shows the reference time, the time difference and the step
// difference in the label beside it; unchecking clears the label.

#include <cstdint>
#include <optional>

#include <QToolButton>

#include "view/view_ports.h"

class QLabel;

namespace orv::widgets {

class TimediffButton : public QToolButton, public view::TimeDiffPort {
    Q_OBJECT

public:
    TimediffButton(QWidget* parent, QLabel* label);

    // Stores the view and registers with it, so that cursor moves refresh the label.
    void set_view(view::SigView* view);
    // Refreshes the label; nothing while there is no reference.
    void update_time() override;
    // Clears the label text and the reference.
    void disable_time();
    // Toggled.
    void change(bool checked);

    QLabel* label;
    std::optional<std::int64_t> step;
    view::SigView* view = nullptr;
};

} // namespace orv::widgets
