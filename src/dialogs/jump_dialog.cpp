/*
 * Converts a time in seconds into a step of the view and moves the view's cursor there. Every
 * change of the spin box passes through spinbox_changed, which updates the readable time and the
 * colour and, with the box checked, calls set. Checking the box and pressing OK call set as well,
 * so there is one place where the cursor moves.
 */
#include "dialogs/jump_dialog.h"

#include <cmath>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "base/errors.h"
#include "base/time_text.h"
#include "view/sig_view.h"

namespace orv::dialogs {

// The view is used at once and kept as a plain pointer, so it must not be null and has to outlive
// the dialog.
JumpDialog::JumpDialog(QWidget* parent, view::SigView* view)
    : QDialog(parent)
    , view_(view) {
    setup_ui();
    setWindowTitle(QStringLiteral("Jump"));
    // Below what the layout needs: the dialog keeps the smallest size its layout allows.
    setMaximumSize(1, 1);
    // The lower bound keeps negative times out, which is why in_limit tests only the upper end.
    doubleSpinBox->setRange(0, 999999999);
    doubleSpinBox->setDecimals(3);
    connect(doubleSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &JumpDialog::spinbox_changed);

    const double t = view_->time_from_step(view_->actualstep());
    // The cursor's time is rounded to the three decimals the box shows: 1.23456 becomes 1234.56,
    // then 1235, then 1.235. As valueChanged is already connected, a start value other than 0
    // updates the time text and the colour too; the unchecked box prevents a jump.
    doubleSpinBox->setValue(std::round(t * 1000.0) / 1000.0);
    doubleSpinBox->selectAll();

    connect(checkBox, &QCheckBox::stateChanged, this, &JumpDialog::chbox_changed);
}

void JumpDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto* form = new QFormLayout(this);
    label = new QLabel(QStringLiteral("jump to [second]:"), this);
    label->setObjectName(QStringLiteral("label"));
    form->setWidget(0, QFormLayout::LabelRole, label);
    doubleSpinBox = new QDoubleSpinBox(this);
    doubleSpinBox->setObjectName(QStringLiteral("doubleSpinBox"));
    form->setWidget(1, QFormLayout::SpanningRole, doubleSpinBox);
    label_2 = new QLabel(QStringLiteral("HH:MM:SS.0"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    form->setWidget(2, QFormLayout::LabelRole, label_2);
    checkBox = new QCheckBox(QStringLiteral("apply"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    form->setWidget(2, QFormLayout::FieldRole, checkBox);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    form->setWidget(4, QFormLayout::SpanningRole, buttonBox);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &JumpDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &JumpDialog::reject);
}

bool JumpDialog::in_limit(double value) const {
    // The time of the last step itself still counts as inside.
    return value <= view_->time_from_step(view_->nbsteps());
}

void JumpDialog::spinbox_changed(double value) {
    label_2->setText(QString::fromStdString(seconds_to_str(value)));
    const bool inside = in_limit(value);
    // An empty style sheet takes the red away again once the time is back inside.
    doubleSpinBox->setStyleSheet(inside ? QString()
                                        : QStringLiteral("background-color: rgb(255, 50, 50);\n"));
    if (checkBox->isChecked() && inside) {
        set();
    }
}

void JumpDialog::chbox_changed(int state) {
    // Unchecking leaves the cursor where it is.
    if (state == Qt::Checked) {
        set();
    }
}

void JumpDialog::set() {
    std::int64_t step = 0;
    try {
        step = view_->step_from_time(doubleSpinBox->value());
    } catch (const ValueError&) {
        // A time too far beyond the signals for a step count: the view's last step.
        step = view_->nbsteps();
    }
    // The cursor moves first, since keeping it in sight depends on its new position.
    view_->set_actualstep(step);
    view_->keep_cursor_in_sight();
}

void JumpDialog::accept() {
    set();
    QDialog::accept();
}

} // namespace orv::dialogs
