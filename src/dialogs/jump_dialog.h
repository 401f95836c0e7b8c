#pragma once
// Moves the cursor to a time typed in seconds. With "apply" checked the cursor follows the
// typed time at once; OK jumps and closes.

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;

namespace orv::view {
class SigView;
}

namespace orv::dialogs {

class JumpDialog : public QDialog {
    Q_OBJECT

public:
    JumpDialog(QWidget* parent, view::SigView* view);

    // Slot of the spin box: shows the time as hours to milliseconds, marks a time beyond the
    // signals red, and jumps when "apply" is checked and the time lies inside.
    void spinbox_changed(double value);
    // Slot of the check box: checking jumps at once.
    void chbox_changed(int state);
    // Whether a time (seconds) lies inside the signals.
    bool in_limit(double value) const;
    // OK: jumps (inside the signals or not) and closes.
    void accept() override;
    // Moves the cursor to the spin box's time.
    void set();

    // The form, under the designer object names.
    QLabel* label = nullptr;
    QDoubleSpinBox* doubleSpinBox = nullptr;
    QLabel* label_2 = nullptr;
    QCheckBox* checkBox = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

private:
    void setup_ui();

    view::SigView* view_;
};

} // namespace orv::dialogs
