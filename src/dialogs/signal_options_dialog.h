#pragma once
// Shows and edits the properties of one signal: name, note, unit, line width, straight edges
// and, for an analog signal, the display range. "<" and ">" step through every signal of the
// view's container (hidden ones too) without closing. Every field is read and checked before
// anything is written, so a bad field changes nothing. Non-modal.

#include <cstdint>

#include <QDialog>

#include "dialogs/signal_guard.h"
#include "model/abstract_signal.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace orv::dialogs {

class SignalOptionsDialog : public QDialog {
    Q_OBJECT

public:
    SignalOptionsDialog(QWidget* parent, view::SigView* view, const model::SignalPtr& signal);

    // ">" and "<": the next or previous signal of the container (unapplied changes of the
    // fields are dropped); its name cell becomes current in the table.
    void next();
    void prev();
    // Shows the signal at a container position; outside the container nothing changes.
    void set_sig_index(std::int64_t index);
    // Fills the fields from a signal.
    void set_sig(const model::SignalPtr& signal);
    // Apply writes the fields, OK writes them and closes, Cancel closes.
    void clicked(QAbstractButton* button);
    // "Auto": the range computed from the data into Max and Min (applied only by Apply or OK).
    void min_max_auto();
    // Writes the fields into the shown signal, all or nothing: a field that is not valid is
    // reported and nothing changes (false then).
    bool make();

    std::int64_t sig_index() const { return sig_index_; }
    // The shown signal (null once it has left the view).
    model::SignalPtr sig() const { return guard_->signal(); }

    // The form, under the designer object names.
    QLabel* label_3 = nullptr;
    QPushButton* pushButton_backward = nullptr;
    QPushButton* pushButton_forward = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* note = nullptr;
    QComboBox* unit = nullptr;
    QLabel* label_dtype = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QGroupBox* groupBox_6 = nullptr;
    QSpinBox* spinBox_height = nullptr;
    QSpinBox* spinBox_line_width = nullptr;
    QCheckBox* checkBox_edges = nullptr;
    QCheckBox* checkBox_lock = nullptr;
    QCheckBox* checkBox_hidden = nullptr;
    QComboBox* comboBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QLineEdit* lineEdit_max = nullptr;
    QLineEdit* lineEdit_min = nullptr;
    QPushButton* pushButton_auto = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

private:
    void setup_ui();

    SignalGuard* guard_;
    std::int64_t sig_index_ = 0;
};

} // namespace orv::dialogs
