#pragma once
// The About dialog: product name, version and web site, a request for feedback with the
// support address, and (tab "Build") the versions of the components the program runs on,
// collected anew each time the tab is selected.

#include <functional>

#include <QDialog>
#include <QStringList>

class QLabel;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QUrl;

namespace orv::dialogs {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // `build_info` gives the lines of the Build tab; `opener` opens a clicked web link
    // (default: the desktop's default application).
    AboutDialog(QWidget* parent, std::function<QStringList()> build_info,
                std::function<void(const QString&)> opener = {});

    // Fills the Build tab (under a wait cursor).
    void fill_build();
    // A click on a link of the About tab: web addresses go to the desktop's browser.
    void link_clicked(const QUrl& url);

    QLabel* label = nullptr;
    QLabel* label_logo = nullptr;
    QTabWidget* tabWidget = nullptr;
    QTextBrowser* textBrowser_about = nullptr;
    QTextEdit* textEdit = nullptr;
    QTextEdit* textEdit_build = nullptr;

private:
    void setup_ui();

    std::function<QStringList()> build_info_;
    std::function<void(const QString&)> opener_;
};

} // namespace orv::dialogs
