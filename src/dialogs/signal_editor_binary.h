#pragma once
// The signal editor of a binary signal: Constant over the span of the time frame, the Script
// and Python pages over the whole signal, and the Invert page (whose operation changes nothing
// yet).

#include "dialogs/signal_editor.h"

class QComboBox;
class QTextEdit;

namespace orv::dialogs {

class SignalEditorBinary : public AbstractSignalEditor {
    Q_OBJECT

public:
    SignalEditorBinary(QWidget* parent, const model::SignalPtr& sig, view::SigView* view,
                       bool builtin_editor = false);

    // The time frame is shown for Constant and Invert only.
    void hide_time(int row) override;

    QComboBox* comboBox_constant = nullptr;
    QTextEdit* textEdit_help = nullptr;
    QPushButton* pushButton = nullptr;

protected:
    Operation operation(int row) override;
    Operation _const();

private:
    void setup_pages(bool builtin_editor);
};

// The editor for a signal: binary or analog.
AbstractSignalEditor* make_signal_editor(QWidget* parent, const model::SignalPtr& sig,
                                         view::SigView* view, bool builtin_editor = false);

} // namespace orv::dialogs
