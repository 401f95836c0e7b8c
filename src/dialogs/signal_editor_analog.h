#pragma once
// The signal editor of an analog signal: Constant, Ramp, Offset, Multiply and Rescale over the
// span of the time frame, and the Script and Python pages over the whole signal.

#include "dialogs/signal_editor.h"

class QDoubleSpinBox;
class QLineEdit;
class QTextEdit;

namespace orv::dialogs {

class SignalEditorAnalog : public AbstractSignalEditor {
    Q_OBJECT

public:
    // `builtin_editor` asks for the built-in script editor even in a build with QScintilla.
    SignalEditorAnalog(QWidget* parent, const model::SignalPtr& sig, view::SigView* view,
                       bool builtin_editor = false);

    // The time frame is shown for the span operations (rows 0 to 4) only.
    void hide_time(int row) override;
    // The cursor buttons: the field takes the value at the cursor.
    void constant_value();
    void ramp_start_value();
    void ramp_end_value();

    QLineEdit* lineEdit_constant_value = nullptr;
    QPushButton* pushButton_constant_actual_value = nullptr;
    QLineEdit* lineEdit__ramp_start_value = nullptr;
    QPushButton* pushButton_ramp_3 = nullptr;
    QLineEdit* lineEdit_ramp_end_value = nullptr;
    QPushButton* pushButton_ramp_4 = nullptr;
    QLineEdit* lineEdit_offset = nullptr;
    QDoubleSpinBox* doubleSpinBox_multiply = nullptr;
    QLineEdit* lineEdit_old_max = nullptr;
    QLineEdit* lineEdit_old_min = nullptr;
    QLineEdit* lineEdit_new_max = nullptr;
    QLineEdit* lineEdit_new_min = nullptr;
    QTextEdit* textEdit_help = nullptr;

protected:
    Operation operation(int row) override;

    Operation _const();
    Operation _ramp();
    Operation _offset();
    Operation _multiply();
    Operation _rescale();

private:
    void setup_pages(bool builtin_editor);
    // The signal's value at the cursor, as its shortest text.
    QString value_at_cursor() const;
    // Writes a range into the two Current-span fields.
    void show_range(const model::MinMax& range);
};

} // namespace orv::dialogs
