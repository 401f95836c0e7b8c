/*
 * Keeps a reference step while the button is checked and writes the cursor's distance from it into
 * a label that the caller passes in. Toggling runs change, which takes or drops the reference;
 * update_time then rewrites the label from the view's current step.
 */
#include "widgets/timediff_button.h"

#include <QIcon>
#include <QLabel>

#include "view/sig_view.h"
#include "widgets/event_guard.h"
#include "widgets/timediff_text.h"

namespace orv::widgets {

TimediffButton::TimediffButton(QWidget* parent, QLabel* label_)
    : QToolButton(parent)
    , label(label_) {
    setCheckable(true);
    setIcon(QIcon(QStringLiteral(":/icons/ikony/chronometer.png")));
    setText(QStringLiteral("\u0394t"));
    setStatusTip(QStringLiteral("Measure time difference"));
    setToolTip(QStringLiteral("Measure time difference"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(this, &QToolButton::toggled, this,
            [this](bool checked) { guarded("time difference", [&] { change(checked); }); });
}

void TimediffButton::set_view(view::SigView* view_) {
    view = view_;
    view->set_timediffbutton(this);
}

void TimediffButton::update_time() {
    if (!step || view == nullptr) {
        return;
    }
    const std::int64_t ref = *step;
    // The sign tells the direction: with the reference at 100 and the cursor at 90, d is -10, and
    // the time difference is taken from time_from_step(-10).
    const std::int64_t d = view->actualstep() - ref;
    label->setText(timediff_text(view->time_from_step(ref), view->time_from_step(d), d));
}

void TimediffButton::disable_time() {
    label->setText(QString());
    step.reset();
}

void TimediffButton::change(bool checked) {
    if (checked) {
        label->setStyleSheet(QStringLiteral("background-color: rgb(255, 253, 222);"));
        label->setMinimumSize(120, 30);
        // Without a view the reference becomes 0, and update_time returns before it touches the
        // label.
        step = view != nullptr ? view->actualstep() : 0;
        update_time();
    } else {
        step.reset();
        label->setStyleSheet(QString());
        label->setMinimumSize(0, 30);
        label->setText(QString());
    }
}

} // namespace orv::widgets
