/*
 * Shifts signals along the step axis by an amount typed as a time or as a step count. Both inputs
 * end in `shift_steps()`, which the preview label and Apply share, so the number shown for a time
 * is the number Apply uses. `make()` works in stages: the guard and the lock, then the amount,
 * then a range check of the digital signals, and only then the moves. The view and the selection
 * come from the `SignalGuard` at each use, because the dialog is non-modal and the window can
 * change under it.
 */
#include "dialogs/shift_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/error_report.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/parse_number.h"
#include "dialogs/time_unit_items.h"
#include "model/bsig.h"
#include "model/sample_period.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("dialogs");
}

// Whether every transition of a binary signal can move by `steps` without leaving the range
// of a step index.
bool shift_fits(const model::Bsig& sig, std::int64_t steps) {
    const model::Transitions& data = sig.get_data();
    if (data.empty()) {
        return true;
    }
    // The sum itself is not used; its type sets the limit the builtin checks, here 64 bits signed.
    // With transitions at 10 and 500, a shift of -20 gives -10 and 480, which fits: negative steps
    // are allowed.
    std::int64_t moved = 0;
    // The transitions are ordered: the first and the last bound all the others.
    return !__builtin_add_overflow(data.front().step, steps, &moved) &&
           !__builtin_add_overflow(data.back().step, steps, &moved);
}

} // namespace

ShiftDialog::ShiftDialog(QWidget* parent, const std::vector<model::SignalPtr>& selected,
                         view::SigView* view)
    : QDialog(parent)
    , guard_(new SignalGuard(this, view, selected)) {
    // Must come first: everything below uses the widgets it creates, and the window title set
    // there is replaced here.
    setup_ui();
    setWindowTitle(QStringLiteral("Shift signal"));
    // Below what the layout needs: the dialog keeps the smallest size its layout allows.
    setMaximumSize(1, 1);
    spinBox->setRange(-999, 999);
    // `findText()` gives -1 for a unit that is not in the list; the box then stays on its first
    // entry. The connections are made after this, so setting the range and the unit does not run
    // `upd_values()`.
    const int unit = comboBox->findText(QString::fromStdString(view->period().unit()));
    if (unit >= 0) {
        comboBox->setCurrentIndex(unit);
    }
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            [this] { widgets::guarded("shift steps", [&] { upd_values(); }); });
    connect(comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this] { widgets::guarded("shift steps", [&] { upd_values(); }); });
    connect(buttonBox, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        widgets::guarded("shift", [&] { _clicked(button); });
    });
}

void ShiftDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto* grid = new QGridLayout(this);
    label = new QLabel(QStringLiteral("Shift signal by"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0);

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Created without a parent: `addTab()` hands the page to the tab widget, which then owns it.
    tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab"));
    auto* time = new QGridLayout(tab);
    spinBox = new QSpinBox(tab);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    time->addWidget(spinBox, 0, 0);
    comboBox = new QComboBox(tab);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->addItems(time_unit_items());
    time->addWidget(comboBox, 0, 1);
    label_2 = new QLabel(QStringLiteral("Steps:"), tab);
    label_2->setObjectName(QStringLiteral("label_2"));
    time->addWidget(label_2, 1, 0, 1, 2);
    tabWidget->addTab(tab, QStringLiteral("Time"));
    tab_2 = new QWidget;
    tab_2->setObjectName(QStringLiteral("tab_2"));
    auto* steps = new QVBoxLayout(tab_2);
    lineEdit_nbsteps = new QLineEdit(tab_2);
    lineEdit_nbsteps->setObjectName(QStringLiteral("lineEdit_nbsteps"));
    steps->addWidget(lineEdit_nbsteps);
    steps->addStretch(1);
    tabWidget->addTab(tab_2, QStringLiteral("Steps"));
    // The dialog opens on the step count, so `shift_steps()` reads the line edit until the user
    // changes tabs.
    tabWidget->setCurrentWidget(tab_2);
    grid->addWidget(tabWidget, 1, 0);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close,
                                     Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 3, 0);
}

std::int64_t ShiftDialog::shift_steps() const {
    if (tabWidget->currentWidget() == tab) {
        const view::SigView* view = guard_->view();
        // Callers catch this as an `Error`: the preview shows a dash and `make()` refuses.
        if (view == nullptr) {
            throw ValueError("the window has closed");
        }
        // The spin box allows negative times: -1 s at 300 ms is -3 steps, not -4, since the
        // fraction is cut off.
        const model::SamplePeriod time(spinBox->value(), comboBox->currentText().toStdString());
        // Exact decimals: 120 ms at 50 ms is 2 steps, 1 s at 300 ms is 3, 1 ms at 0.1 ms is 10.
        return (time.period() / view->period().text_period()).to_int();
    }
    return parse_int(lineEdit_nbsteps->text());
}

void ShiftDialog::upd_values() {
    QString count = QStringLiteral("–");
    try {
        count = QString::number(shift_steps());
    } catch (const Error&) {
        // No whole number of steps (a period of 0, or too many steps): shown as a dash.
    }
    label_2->setText(QStringLiteral("Steps: ") + count);
}

void ShiftDialog::_clicked(QAbstractButton* button) {
    if (buttonBox->standardButton(button) == QDialogButtonBox::Apply) {
        make();
    } else if (buttonBox->standardButton(button) == QDialogButtonBox::Close) {
        close();
    }
}

std::vector<model::SignalPtr> ShiftDialog::to_shift() const {
    std::vector<model::SignalPtr> selected = guard_->signals();
    // An empty selection stands for the whole view. With the view gone the empty list is returned
    // as it is.
    if (!selected.empty() || guard_->view() == nullptr) {
        return selected;
    }
    const auto& all = guard_->view()->signals();
    return {all.begin(), all.end()};
}

bool ShiftDialog::make() {
    // The guard comes before `view()` is dereferenced below.
    if (!guard_->check()) {
        return false;
    }
    view::SigView* view = guard_->view();
    view->dlg_unlock();
    // Read after `dlg_unlock()`, since the view may still be locked once that returns.
    if (view->locked()) {
        return false;
    }
    std::int64_t steps = 0;
    try {
        steps = shift_steps();
    } catch (const Error& e) {
        log::exception(logger(), log::Level::Error, "Shift refused: no whole number of steps", e,
                       /*brief=*/true);
        return false;
    }
    const std::vector<model::SignalPtr> signals = to_shift();
    // All signals are checked before the first one moves, so a refusal leaves none of them
    // shifted. The cast relies on `isdigital()` being true only for a `Bsig`.
    for (const model::SignalPtr& sig : signals) {
        if (sig->isdigital() && !shift_fits(static_cast<const model::Bsig&>(*sig), steps)) {
            logger()->error("Shift refused: {} steps would move a transition of {} beyond the "
                            "range of a step",
                            steps, sig->name());
            return false;
        }
    }
    // Nothing to move, but not a refusal: 20 ms at a period of 50 ms is 0 steps. The window is not
    // marked modified.
    if (steps == 0) {
        return true;
    }
    for (const model::SignalPtr& sig : signals) {
        sig->shift(steps);
        // The values moved: the cached range and the pictures are stale.
        sig->taint();
        // Done after the shift and the taint, so the comparison is made from the moved values.
        if (sig->cmp_obj()) {
            sig->mk_compare();
        }
    }
    view->mark_modified();
    view->update();
    return true;
}

} // namespace orv::dialogs
