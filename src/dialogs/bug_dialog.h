#pragma once
// The message window: collects every logged warning and error of the run, shows them, and
// offers a prepared e-mail link for reporting the problem. One instance per process, fed by
// the GUI log handler on the GUI thread.

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

namespace orv::dialogs {

class BugDialog : public QDialog {
    Q_OBJECT
public:
    explicit BugDialog(QWidget* parent = nullptr);

    // Appends one message in the colour of its level (dark magenta for WARNING, red for ERROR
    // and CRITICAL, which also shows the "Please report this error." label for the rest of
    // the run), shows the window, rebuilds the mail link from the whole text, and takes back
    // one override cursor left by the failed operation.
    void add_msg(const QString& text, int level);

    // The mail link: subject "[Orvalis] Error:" + subject, body the report.
    void set_email(const QString& subject, const QString& body);

    // The form, under the object names of the designer form.
    QLabel* label = nullptr;
    QLabel* label_2 = nullptr;
    QTextEdit* textEdit = nullptr;
    QPushButton* pushButton = nullptr;

protected:
    // Every way of closing (Quit, the close button, Escape) clears the text, so the next
    // problem starts a new report.
    void done(int result) override;
};

// Python-style HTML escaping: & < > " and ' become entities.
QString html_escape(const QString& text);

} // namespace orv::dialogs
