/*
 * Checks the window that shows warnings and errors to the user, and the way messages reach it from
 * the log. add_msg appends a paragraph coloured by level and opens the window, and closing the
 * window empties the text. The error label starts hidden and stays shown after the first error,
 * while the mail link in label_2 carries the report gathered so far. In the last test a worker
 * thread logs, Qlogger emits logsig, and a queued connection runs add_msg on the GUI thread.
 */
#include "dialogs/bug_dialog.h"

#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include "base/gui_handler.h"
#include "base/log.h"
#include "base/log_manager.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::BugDialog;

// Plain integers, because logsig and add_msg pass the level as an int.
constexpr int warning = 30;
constexpr int error = 40;
constexpr int critical = 50;

// The colour of each paragraph of the dialog's text.
std::vector<std::pair<QString, QColor>> paragraphs(const BugDialog& dialog) {
    std::vector<std::pair<QString, QColor>> out;
    for (QTextBlock b = dialog.textEdit->document()->begin(); b.isValid(); b = b.next()) {
        // A paragraph's colour is that of its first fragment. An empty paragraph has no fragment
        // and gives an invalid QColor.
        const auto it = b.begin();
        const QColor colour =
            it.atEnd() ? QColor() : it.fragment().charFormat().foreground().color();
        out.emplace_back(b.text(), colour);
    }
    return out;
}

TEST(BugDialog, Form) {
    BugDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "OOPs");
    EXPECT_EQ(dialog.size(), QSize(768, 458));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.isSizeGripEnabled());
    // Looks the widgets up by object name, which is separate from the member pointers used below.
    for (const char* name : {"label", "label_2", "textEdit", "pushButton"}) {
        EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(dialog.label->text(), "Please report this error.");
    EXPECT_EQ(dialog.label->font().pointSize(), 18);
    EXPECT_EQ(dialog.pushButton->text(), "Quit");
    EXPECT_TRUE(dialog.label_2->openExternalLinks());
    EXPECT_TRUE(dialog.label_2->text().contains("mailto:support@orvalis.example"));
}

TEST(BugDialog, WarningsAreDarkMagentaErrorsRedAndShowTheLabel) {
    BugDialog dialog;
    // isHidden() tells whether the label itself is hidden. isVisible() would be false here in any
    // case, as the dialog is not open yet.
    EXPECT_TRUE(dialog.label->isHidden());
    dialog.add_msg("first warning", warning);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.label->isHidden());
    dialog.add_msg("an error", error);
    EXPECT_FALSE(dialog.label->isHidden());
    // Messages go in as plain text, so tags stay readable as typed. The critical level shares the
    // red of errors.
    dialog.add_msg("<b>not markup</b>", critical);
    const auto p = paragraphs(dialog);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], std::pair(QString("first warning"), QColor(Qt::darkMagenta)));
    EXPECT_EQ(p[1], std::pair(QString("an error"), QColor(Qt::red)));
    EXPECT_EQ(p[2], std::pair(QString("<b>not markup</b>"), QColor(Qt::red)));
}

TEST(BugDialog, QuitClosesAndClearsButTheLabelStays) {
    BugDialog dialog;
    dialog.add_msg("boom", error);
    dialog.pushButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.textEdit->toPlainText().isEmpty());
    dialog.add_msg("next warning", warning);
    EXPECT_TRUE(dialog.isVisible());
    // An exact match also shows that closing left no empty paragraph ahead of the new message.
    EXPECT_EQ(dialog.textEdit->toPlainText(), "next warning");
    EXPECT_FALSE(dialog.label->isHidden()); // stays for the rest of the run
    dialog.reject();                        // Escape
    EXPECT_TRUE(dialog.textEdit->toPlainText().isEmpty());
}

TEST(BugDialog, MailLinkCarriesTheWholeReportAndNamesTheFirstMessage) {
    BugDialog dialog;
    dialog.add_msg("file <a&b>.csv not found", warning);
    // Characters that would damage an unescaped link: & separates query items, # starts the
    // fragment, % starts an escape, + can be read as a space, and a quote can end the HTML
    // attribute.
    dialog.add_msg("it's \"bad\" #1 at 100% + more, caf\u00e9", error);
    // The link as the label reads it: one anchor whose address holds the whole report.
    QTextDocument document;
    // The address is escaped twice, for HTML and for the URL. Parsing the label as HTML undoes the
    // first layer and the decoded query items below undo the second.
    document.setHtml(dialog.label_2->text());
    QString href;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor()) {
                href = it.fragment().charFormat().anchorHref();
            }
        }
    }
    const QUrl url(href);
    ASSERT_TRUE(url.isValid()) << href.toStdString();
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path(), "support@orvalis.example");
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
              "[Orvalis] Error:file <a&b>.csv not found");
    // The body joins both messages with a newline, while the subject above names just the first.
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded),
              QString::fromUtf8("file <a&b>.csv not found\nit's \"bad\" #1 at 100% + more, "
                                "caf\u00e9"));
    EXPECT_EQ(document.toPlainText().trimmed(), "support@orvalis.example");
}

TEST(BugDialog, TakesBackOneOverrideCursor) {
    // Override cursors form a stack. Of the two pushed here add_msg takes back one, so one is
    // left, and restoring that one empties the stack.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BugDialog dialog;
    dialog.add_msg("failed", error);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BugDialog, WarningFromAWorkerThreadReachesTheWindowOnTheGuiThread) {
    BugDialog dialog;
    QThread* shown_on = nullptr;
    orv::log::LogOptions options;
    options.gui = true;
    options.connect_window = [&](orv::log::Qlogger& q) {
        QObject::connect(&q, &orv::log::Qlogger::logsig, &dialog, &BugDialog::add_msg,
                         Qt::QueuedConnection);
        // The dialog is the context object, so this lambda runs on the thread the dialog lives in,
        // as add_msg does, and can record which thread that is.
        QObject::connect(
            &q, &orv::log::Qlogger::logsig, &dialog,
            [&](const QString&, int) { shown_on = QThread::currentThread(); },
            Qt::QueuedConnection);
    };
    orv::log::LogManager manager(options);

    std::thread worker([] {
        orv::log::get("worker")->info("not for the window");
        orv::log::get("worker")->warn("disk almost full");
    });
    // After the join both log calls have been made, yet the dialog is still closed: the queued
    // call waits until processEvents() runs it on this thread.
    worker.join();
    EXPECT_FALSE(dialog.isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.textEdit->toPlainText(), "disk almost full");
    EXPECT_EQ(shown_on, QCoreApplication::instance()->thread());
    const auto p = paragraphs(dialog);
    // One paragraph: the info message was below the level that the window shows.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].second, QColor(Qt::darkMagenta));
}

} // namespace
