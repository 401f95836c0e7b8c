#pragma once
// Adding signals to the view: a new empty analog or binary signal of the view's length and
// period (AddSignalDialog), or signals of another file picked in a selection list
// (SignalSelectDialog). Appended signals of another period are resampled to the view's period
// and lengths are fitted as for a compare, so the signals of the view keep one period and one
// length.

#include <cstddef>
#include <memory>

#include <QDialog>
#include <QPointer>

#include "dialogs/signal_list_dialog.h"
#include "model/signal_container.h"
#include "widgets/rmenu.h"

class QAbstractButton;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv::formats {
class FileManager;
}

namespace orv::dialogs {

// Appends the signals of `other` that are not hidden, in its order, to the view. Signals of
// another period are resampled to the view's period first, and when the lengths differ both
// sides are brought to the longer one (analog samples padded with their last value), each
// logged. An empty view takes the signals as they are. Returns the number appended; a resample
// the signals cannot take is a ValueError and appends nothing.
std::size_t append_signals(view::SigView& view, const model::SignalContainer& other);

// The signal list over another file's signals, to pick those to append: only OK and Cancel,
// every signal checked at the start, OK appends the checked ones. The signals are not in the
// view, so their context menu offers nothing that changes them and a double click navigates
// nowhere (the tip box says what the list is for).
class SignalSelectDialog : public SignalListDialog {
    Q_OBJECT

public:
    SignalSelectDialog(QWidget* parent, view::SigView* view,
                       std::shared_ptr<model::SignalContainer> allsig,
                       widgets::MenuCommands commands);

    // Appends the checked signals (a refusal is reported, nothing appended).
    void doit() override;

private:
    // The other file's signals, owned by the dialog while it is open.
    std::shared_ptr<model::SignalContainer> file_;
};

class AddSignalDialog : public QDialog {
    Q_OBJECT

public:
    // `parent` is the view's main window; `commands` serve the selection dialog's menu.
    AddSignalDialog(QWidget* parent, view::SigView* view, widgets::MenuCommands commands);

    // Makes the signal from the fields and adds it to the view in one table batch. An empty
    // name is refused with a box (false); a name already in the view is added all the same and
    // warned about.
    bool add_signal();
    // add_signal(), then the zoom is reset.
    bool make();
    // By the button's role: Apply adds and stays, OK adds and closes, Cancel closes.
    void clicked(QAbstractButton* button);
    // Closes this dialog, asks for a file, reads it and shows the selection dialog over it
    // (returned; null when nothing was read). This dialog may be gone afterwards.
    SignalSelectDialog* file_open();

    // The selection dialog the last "Open" made, while it is open.
    SignalSelectDialog* select_dialog() const { return selectdlg_; }
    // For tests: another registry than the program's.
    void set_registry(const formats::FileManager* registry) { registry_ = registry; }

    // The form, under the designer object names.
    QLabel* label_5 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_name = nullptr;
    QComboBox* comboBox = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* lineEdit_note = nullptr;
    QLabel* label_2 = nullptr;
    QPlainTextEdit* plainTextEdit_info = nullptr;
    QFrame* line = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* pushButton_open = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

private:
    void setup_ui();

    QPointer<QWidget> parent_;
    QPointer<view::SigView> view_;
    widgets::MenuCommands commands_;
    QPointer<SignalSelectDialog> selectdlg_;
    const formats::FileManager* registry_ = nullptr;
};

// Reads `filename` for appending (progress shown on `parent`) and shows the selection dialog
// over its signals; null when nothing was read.
SignalSelectDialog* open_for_append(QWidget* parent, view::SigView* view, const QString& filename,
                                    widgets::MenuCommands commands,
                                    const formats::FileManager* registry = nullptr);

} // namespace orv::dialogs
