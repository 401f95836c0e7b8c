/*
 * Keeps two time boxes and the range selector of a signal's graph cell in step. The selector holds
 * the span as whole steps and is the single source of truth; the boxes only show times rounded to
 * 3 decimals. An edit or button press becomes a step, goes through set_first, set_last or set_span
 * into the selector, and comes back through selector_update to the boxes, whose signals are
 * blocked meanwhile so that the loop ends there. The editor and the signal are held weakly, so the
 * methods that need them test for them first. setup must run before the controls have any effect.
 */
#include "dialogs/time_frame.h"

#include <algorithm>

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>

#include "base/errors.h"
#include "dialogs/signal_editor.h"
#include "model/decimal.h"
#include "view/sig_view.h"
#include "widgets/event_guard.h"
#include "widgets/my_selector.h"

namespace orv::dialogs {

namespace {

QDoubleSpinBox* time_box(QWidget* parent, const char* name, const QString& prefix) {
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPrefix(prefix);
    box->setDecimals(3);
    box->setRange(0.0, 999999.0);
    box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    box->setStyleSheet(QStringLiteral("background-color: rgb(213, 219, 255);"));
    box->setMinimumWidth(40);
    // A typed time counts when it is complete (Return or leaving the box): the box then shows
    // the time of its step, which must not happen under the user's fingers.
    box->setKeyboardTracking(false);
    return box;
}

QPushButton* blank_button(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMaximumSize(25, 25);
    // Push buttons in a dialog are auto-default, so Return in a time box could press one of them
    // instead of just completing the typed time.
    button->setAutoDefault(false);
    return button;
}

// An empty signal gives 0 and not -1. The std::clamp calls from 0 to this value rely on that, as
// their upper bound must not be below the lower one.
std::int64_t last_step(const model::AbstractSignal& sig) {
    return std::max<std::int64_t>(sig.nbsteps() - 1, 0);
}

} // namespace

// Decimal arithmetic matters at step starts: with a period of 0.1 s, "0.3" is exactly step 3,
// while 0.3 / 0.1 in doubles is 2.9999999999999996 and would be cut to 2. A time inside a step
// goes down to it: "0.35" gives 3.5 and so step 3. With 100 steps, "20" gives 200 and ends as step
// 99.
std::int64_t step_of_time_text(const QString& seconds, const model::AbstractSignal& sig) {
    const model::Decimal t = model::Decimal::from_string(seconds.trimmed().toStdString());
    const model::Decimal steps = t / sig.period().period();
    // Far past the end the quotient may not fit a step number: it is the last step anyway.
    if (steps >= model::Decimal::from_int(sig.nbsteps())) {
        return last_step(sig);
    }
    return std::clamp<std::int64_t>(steps.to_int(), 0, last_step(sig));
}

TimeFrame::TimeFrame(QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("timeframe"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(1);
    grid->setContentsMargins(2, 2, 2, 2);
    label = new QLabel(QStringLiteral("Time:"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0, 1, 2);
    doubleSpinBox_time_from = time_box(this, "doubleSpinBox_time_from", QStringLiteral("From: "));
    grid->addWidget(doubleSpinBox_time_from, 1, 0);
    pushButton_actual_from = blank_button(this, "pushButton_actual_from");
    grid->addWidget(pushButton_actual_from, 1, 1);
    doubleSpinBox_time_to = time_box(this, "doubleSpinBox_time_to", QStringLiteral("To: "));
    grid->addWidget(doubleSpinBox_time_to, 2, 0);
    pushButton_actual_to = blank_button(this, "pushButton_actual_to");
    grid->addWidget(pushButton_actual_to, 2, 1);
    pushButton_all = new QPushButton(QStringLiteral("select all"), this);
    pushButton_all->setObjectName(QStringLiteral("pushButton_all"));
    pushButton_all->setAutoDefault(false);
    grid->addWidget(pushButton_all, 3, 0, 1, 2);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    // At least 100 x 34, and never narrower than the boxes need to show their text.
    setMinimumSize(std::max(100, sizeHint().width()), 34);
}

// Call it once per frame: a second call would connect every control again and run each handler
// twice. The editor and the signal are stored first because enabling the selector leads straight
// into selector_update, which needs both.
void TimeFrame::setup(AbstractSignalEditor* editor, const model::SignalPtr& sig) {
    editor_ = editor;
    sigobj_ = sig;
    // Registers selector_update, which fills the boxes at once.
    if (widgets::MySelector* sel = editor->selector()) {
        sel->enable();
    }
    update_maximum();
    const auto guard = [this](const char* what, auto work) {
        // Converting a time can throw, for instance on a period of 0, and Qt does not support
        // exceptions that leave a slot, so each handler runs inside widgets::guarded.
        return [what, work] { widgets::guarded(what, work); };
    };
    connect(doubleSpinBox_time_from, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            guard("time frame: from", [this] { from_changed(); }));
    connect(doubleSpinBox_time_to, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            guard("time frame: to", [this] { to_changed(); }));
    connect(pushButton_actual_from, &QPushButton::clicked, this,
            guard("time frame: cursor", [this] { constant_from(); }));
    connect(pushButton_actual_to, &QPushButton::clicked, this,
            guard("time frame: cursor", [this] { constant_to(); }));
    connect(pushButton_all, &QPushButton::clicked, this,
            guard("time frame: select all", [this] { select_all(); }));
}

void TimeFrame::update_maximum() {
    const model::SignalPtr sig = sigobj_.lock();
    if (!sig) {
        return;
    }
    // Lowering the maximum can pull the value down and emit valueChanged, which would move the
    // upper edge through to_changed without any user action.
    const QSignalBlocker block(doubleSpinBox_time_to);
    doubleSpinBox_time_to->setMaximum(sig->time_from_step(last_step(*sig)));
}

void TimeFrame::commit_typed() {
    // A box whose text is its value gives no change.
    doubleSpinBox_time_from->interpretText();
    // A changed value is signalled from within the call, so the selector already has the typed
    // span when this returns.
    doubleSpinBox_time_to->interpretText();
}

void TimeFrame::set_span(std::int64_t first, std::int64_t last) {
    const model::SignalPtr sig = sigobj_.lock();
    widgets::MySelector* sel = editor_ ? editor_->selector() : nullptr;
    if (!sig || sel == nullptr) {
        return;
    }
    // Clamping keeps the order of the edges, so `first` <= `last` is left to the callers. With 100
    // steps, -5 becomes 0 and 120 becomes 99.
    const auto clamp = [&](std::int64_t s) {
        return std::clamp<std::int64_t>(s, 0, last_step(*sig));
    };
    sel->set_s0(clamp(first));
    sel->set_s1(clamp(last));
    sel->enable();
}

void TimeFrame::set_first(std::int64_t step) {
    widgets::MySelector* sel = editor_ ? editor_->selector() : nullptr;
    if (sel == nullptr) {
        return;
    }
    // With a span of 10 to 20, step 5 gives 5 to 20, while step 30 passes the upper edge and gives
    // 30 to 30. A later To of 50 then makes it 30 to 50. set_last mirrors this: step 4 gives 4 to
    // 4.
    set_span(step, std::max(step, sel->s1()));
}

void TimeFrame::set_last(std::int64_t step) {
    widgets::MySelector* sel = editor_ ? editor_->selector() : nullptr;
    if (sel == nullptr) {
        return;
    }
    set_span(std::min(step, sel->s0()), step);
}

std::int64_t TimeFrame::step_of_box(const QDoubleSpinBox* box) const {
    const model::SignalPtr sig = sigobj_.lock();
    if (!sig) {
        // This 0 never reaches the selector, because set_span also stops when the signal is gone.
        return 0;
    }
    // The box's own text in exact decimals (the value rounded to the 3 decimals shown).
    return step_of_time_text(QString::number(box->value(), 'f', 3), *sig);
}

void TimeFrame::from_changed() {
    set_first(step_of_box(doubleSpinBox_time_from));
}

void TimeFrame::to_changed() {
    set_last(step_of_box(doubleSpinBox_time_to));
}

void TimeFrame::selector_update() {
    const model::SignalPtr sig = sigobj_.lock();
    widgets::MySelector* sel = editor_ ? editor_->selector() : nullptr;
    if (!sig || sel == nullptr) {
        return;
    }
    updatetime(sig->time_from_step(sel->s0()), sig->time_from_step(sel->s1()));
}

// Without the blockers the rounded times would be read back as edits: at a period of 0.0004 s,
// step 1 shows as 0.000, which would turn into step 0.
void TimeFrame::updatetime(double t0, double t1) {
    const QSignalBlocker block_from(doubleSpinBox_time_from);
    const QSignalBlocker block_to(doubleSpinBox_time_to);
    doubleSpinBox_time_from->setValue(t0);
    doubleSpinBox_time_to->setValue(t1);
}

void TimeFrame::constant_from() {
    if (editor_ && editor_->view() != nullptr) {
        // The cursor step goes to the selector directly, not by way of the box, so no rounding
        // touches it.
        set_first(editor_->view()->actualstep());
    }
}

void TimeFrame::constant_to() {
    if (editor_ && editor_->view() != nullptr) {
        set_last(editor_->view()->actualstep());
    }
}

void TimeFrame::select_all() {
    const model::SignalPtr sig = sigobj_.lock();
    if (!sig) {
        return;
    }
    set_span(0, last_step(*sig));
}

} // namespace orv::dialogs
