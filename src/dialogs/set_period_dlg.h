#pragma once
// Asks for a sample period: a whole number 1 to 1000 and a time unit. Used modally for both
// setting the period (same steps, new duration) and resampling (same duration); the dialog
// itself changes nothing, the caller reads `period()` after OK. It starts at the view's period,
// in a unit where that is a whole number within the range (0.1 ms shows as 100 us, 2000 ms as
// 2 s); a period that is whole in no unit is named in a note instead, so OK never changes the
// period unnoticed.

#include <QDialog>

#include "model/sample_period.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

namespace orv::view {
class SigView;
}

namespace orv::dialogs {

class SetPeriodDlg : public QDialog {
    Q_OBJECT

public:
    // Starts with the view's period.
    SetPeriodDlg(QWidget* parent, const view::SigView* view);

    // The period entered: the spin box's value in the unit box's unit.
    model::SamplePeriod period() const;

    // The form, under the designer object names. The caller may change `label`'s text.
    QLabel* label = nullptr;
    QSpinBox* spinBox = nullptr;
    QComboBox* comboBox = nullptr;
    QLabel* label_sr = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    // Shown only when the view's period cannot be shown in the spin box and unit box.
    QLabel* label_note = nullptr;

private:
    void setup_ui();
};

} // namespace orv::dialogs
