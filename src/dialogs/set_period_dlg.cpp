#include "dialogs/set_period_dlg.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include "view/sig_view.h"

namespace orv::dialogs {

SetPeriodDlg::SetPeriodDlg(QWidget* parent, const view::SigView* view)
    : QDialog(parent) {
    setup_ui();
    setWindowTitle(QStringLiteral("Set Period"));
    // Below what the layout needs: the dialog keeps the smallest size its layout allows.
    setMaximumSize(1, 1);
    label_sr->hide();
    spinBox->setRange(1, 1000);
    const model::SamplePeriod& current = view->period();
    // A fractional period (from a CSV time column) shows its whole part.
    spinBox->setValue(static_cast<int>(std::clamp(std::trunc(current.value()), 1.0, 1000.0)));
    const int unit = comboBox->findText(QString::fromStdString(current.unit()));
    if (unit >= 0) {
        comboBox->setCurrentIndex(unit);
    }
}

void SetPeriodDlg::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto* grid = new QGridLayout(this);
    label = new QLabel(QStringLiteral("set sampling period"), this);
    label->setObjectName(QStringLiteral("label"));
    grid->addWidget(label, 0, 0, 1, 2);
    spinBox = new QSpinBox(this);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    grid->addWidget(spinBox, 1, 0);
    comboBox = new QComboBox(this);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->addItems({QStringLiteral("ps"), QStringLiteral("ns"), QStringLiteral("us"),
                        QStringLiteral("ms"), QStringLiteral("s"), QStringLiteral("h")});
    grid->addWidget(comboBox, 1, 1);
    label_sr = new QLabel(QStringLiteral("Sample rate [Hz]"), this);
    label_sr->setObjectName(QStringLiteral("label_sr"));
    grid->addWidget(label_sr, 2, 0);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttonBox, 3, 0, 1, 2);
    grid->setColumnStretch(0, 8);
    grid->setColumnStretch(1, 2);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SetPeriodDlg::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SetPeriodDlg::reject);
}

model::SamplePeriod SetPeriodDlg::period() const {
    return model::SamplePeriod(spinBox->value(), comboBox->currentText().toStdString());
}

} // namespace orv::dialogs
