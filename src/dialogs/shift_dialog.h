#pragma once
// Moves signals in time by a whole number of steps, given as a time (converted to steps at the
// view's period in exact decimals) or as a number of steps. Non-modal: Apply shifts again each
// time. Without a selection every signal of the view, hidden ones included, is shifted.
// Markers stay on their steps.

#include <cstdint>
#include <vector>

#include <QDialog>

#include "dialogs/signal_guard.h"
#include "model/abstract_signal.h"

class QAbstractButton;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace orv::dialogs {

class ShiftDialog : public QDialog {
    Q_OBJECT

public:
    ShiftDialog(QWidget* parent, const std::vector<model::SignalPtr>& selected,
                view::SigView* view);

    // The steps to shift by, from the current tab: the time as steps of the view's period
    // (truncated toward zero), or the typed whole number. A ValueError (not a whole number, too
    // many steps) or ZeroDivisionError (a period of 0) when there is none.
    std::int64_t shift_steps() const;
    // "Steps: " and the number of steps, or "Steps: –" when there is none.
    void upd_values();
    // Apply shifts, Close closes.
    void _clicked(QAbstractButton* button);
    // One shift of every signal to shift; false when refused (locked view, no valid number, a
    // step index that would overflow). A shift marks the window modified.
    bool make();

    // The form, under the designer object names.
    QLabel* label = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* tab = nullptr;
    QSpinBox* spinBox = nullptr;
    QComboBox* comboBox = nullptr;
    QLabel* label_2 = nullptr;
    QWidget* tab_2 = nullptr;
    QLineEdit* lineEdit_nbsteps = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

private:
    void setup_ui();
    // The signals a shift moves now.
    std::vector<model::SignalPtr> to_shift() const;

    SignalGuard* guard_;
};

} // namespace orv::dialogs
