#pragma once
// Tells the user that a newer version exists and where to get it. Made with an update record
// (update_record.h); it shows itself only when the record names a version newer than the
// running program. Every text of the record is shown as plain text, and "Open" opens only
// http and https links.

#include <functional>

#include <QDialog>

#include "dialogs/update_record.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace orv::dialogs {

class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    // `running` is the program's version (sw_version); `opener` opens a link (default: the
    // desktop's default application).
    UpdateDialog(QWidget* parent, const QString& text, const QString& running,
                 std::function<void(const QString&)> opener = {});

    // Whether the record named a newer version (and the dialog was shown).
    bool offered() const { return offered_; }
    // "Open": the link with the desktop's application, or a box refusing what is not a web
    // address.
    void open_link();

    QLabel* label_3 = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_current = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* lineEdit_new = nullptr;
    QLabel* label_4 = nullptr;
    QLineEdit* lineEdit_link = nullptr;
    QPushButton* pushButton = nullptr;
    QTextEdit* textEdit_changelog = nullptr;

private:
    void setup_ui();

    std::function<void(const QString&)> opener_;
    bool offered_ = false;
};

} // namespace orv::dialogs
