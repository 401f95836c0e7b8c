#pragma once
// Sets the threshold highlight of one analog signal: a level and a polarity, after which the
// steps where the signal is active are shown magenta under its trace. Non-modal; a threshold
// changes no signal data, so it works on a locked view too and marks nothing modified.

#include <memory>
#include <vector>

#include <QDialog>

#include "dialogs/signal_guard.h"
#include "model/abstract_signal.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace orv::render {
class Threshold;
}

namespace orv::dialogs {

class ThresholdDialog : public QDialog {
    Q_OBJECT

public:
    // Works on the first of `signals`, which must be analog (a binary one is a ValueError).
    ThresholdDialog(QWidget* parent, const std::vector<model::SignalPtr>& signals,
                    view::SigView* view);

    // Fills the form from the signal's threshold, made with its defaults when it has none.
    void loadvalues();
    // By the button's role: Cancel closes, Discard disables the highlight and closes, OK
    // applies and closes, Apply applies.
    void clicked(QAbstractButton* button);
    // Turns the highlight off; the threshold and its ranges stay on the signal.
    void disable();
    // Reads the form into the threshold and recomputes its ranges. A level that is not a
    // number changes nothing and is reported; false then.
    bool doit();

    // The form, under the designer object names.
    QLabel* label_3 = nullptr;
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEdit_treshold = nullptr;
    QComboBox* comboBox_onoff = nullptr;
    QFrame* line = nullptr;
    QCheckBox* checkBox_hightlight = nullptr;
    QCheckBox* checkBox_mark_horiz = nullptr;
    QCheckBox* checkBox_mark_verti = nullptr;
    QFrame* line_2 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

private:
    void setup_ui();
    // The signal's threshold, attached first when it has none (or something else).
    std::shared_ptr<render::Threshold> threshold(const model::SignalPtr& sig) const;

    SignalGuard* guard_;
};

} // namespace orv::dialogs
