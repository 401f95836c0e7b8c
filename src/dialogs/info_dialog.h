#pragma once
// A small window with facts about the loaded file: its path, its size and the whole
// file-information record, with a button that opens the file's folder on the desktop.

#include <optional>

#include <QDialog>
#include <QString>

#include "model/signal_container.h"

class QAction;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orv::dialogs {

class InfoDialog : public QDialog {
    Q_OBJECT

public:
    // Shows itself (non-modal). `opened_file` is kept, not shown.
    InfoDialog(QWidget* parent, const model::Cinfo& info,
               std::optional<QString> opened_file = std::nullopt);

    // Opens the folder of the file with the desktop's default application.
    void open_dir();
    // The folder open_dir opens: the directory part of the file's absolute path, or of "../"
    // (the parent of the working directory) when no file has been opened.
    QString dir_to_open() const;

    const model::Cinfo& info() const { return info_; }
    const std::optional<QString>& opened_file() const { return opened_file_; }

    // The form, under the designer object names.
    QGroupBox* groupBox = nullptr;
    QLabel* label_7 = nullptr;
    QLabel* label_path = nullptr;
    QPushButton* pushButton = nullptr;
    QLabel* label_9 = nullptr;
    QLabel* label_size = nullptr;
    QPlainTextEdit* plainTextEdit_notes = nullptr;
    QAction* actionOpen = nullptr;

private:
    void setup_ui();

    model::Cinfo info_;
    std::optional<QString> opened_file_;
};

} // namespace orv::dialogs
