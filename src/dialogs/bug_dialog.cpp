/*
 * Collects messages as coloured text in a dialog and keeps a mail link in step with that text.
 * Each add_msg call appends a message, shows the window and passes the whole text to set_email,
 * which encodes it into the link. Closing goes through done, which empties the text, so a report
 * spans the messages since the last close.
 */
#include "dialogs/bug_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include "base/log.h"
#include "base/product.h"

namespace orv::dialogs {

// Each character is replaced once in a single pass, so the '&' of an inserted entity is not
// escaped again: a<b&c becomes a&lt;b&amp;c.
QString html_escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#x27;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

BugDialog::BugDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName("BugDialog");
    setWindowTitle("OOPs");
    resize(768, 458);
    setSizeGripEnabled(true);
    setModal(true);

    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");

    label = new QLabel("Please report this error.", this);
    label->setObjectName("label");
    QFont font = label->font();
    font.setPointSize(18);
    label->setFont(font);
    label->setFrameShape(QFrame::Box);
    label->setStyleSheet(
        "background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 rgba(255, "
        "0, 0, 255), stop:1 rgba(255, 255, 0, 0));\nborder:1px solid grey; ");
    label->hide();
    grid->addWidget(label, 0, 0, 1, 2);

    label_2 = new QLabel(this);
    label_2->setObjectName("label_2");
    label_2->setTextFormat(Qt::RichText);
    label_2->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label_2->setOpenExternalLinks(true);
    const QString email = QString::fromLatin1(product::support_email);
    label_2->setText(QString("<a href='mailto:%1'>%1</a>").arg(email));
    grid->addWidget(label_2, 1, 0, 1, 2);

    textEdit = new QTextEdit(this);
    textEdit->setObjectName("textEdit");
    grid->addWidget(textEdit, 2, 0, 1, 2);

    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 0);
    pushButton = new QPushButton("Quit", this);
    pushButton->setObjectName("pushButton");
    grid->addWidget(pushButton, 3, 1);
    // close() on a visible dialog leads through reject() to done(), so Quit clears the text like
    // the other ways of closing.
    connect(pushButton, &QPushButton::clicked, this, &QDialog::close);
}

void BugDialog::add_msg(const QString& text, int level) {
    QColor colour = Qt::black;
    // Warning is matched exactly, while Error also covers the levels above it. Other levels stay
    // black.
    if (level == static_cast<int>(log::Level::Warning)) {
        colour = Qt::darkMagenta;
    } else if (level >= static_cast<int>(log::Level::Error)) {
        colour = Qt::red;
        label->show();
    }

    // The text goes in as plain text: a message is never read as markup.
    QTextCursor cursor(textEdit->document());
    // Moving to the end makes the message land last, wherever the user's cursor stands in the
    // editable text.
    cursor.movePosition(QTextCursor::End);
    // Without this test the first message would follow a blank line, and the mail's subject, taken
    // from the first line, would be empty.
    if (!textEdit->document()->isEmpty()) {
        cursor.insertBlock();
    }
    QTextCharFormat format;
    format.setForeground(colour);
    cursor.insertText(text, format);
    textEdit->setTextCursor(cursor);

    show();

    const QString body = textEdit->toPlainText();
    // The first line becomes the subject and the whole text the body: "Disk full\nwrite failed"
    // gives the subject "Disk full". Text the user has typed into the window goes along.
    set_email(body.section('\n', 0, 0), body);
    QApplication::restoreOverrideCursor();
}

void BugDialog::set_email(const QString& subject, const QString& body) {
    const QString email = QString::fromLatin1(product::support_email);
    // Subject and body are percent-encoded, so that no character of a message (an apostrophe,
    // '&', '#', a line end) ends the link's attribute or its query; what is left holds nothing
    // HTML gives a meaning to, and is escaped all the same.
    const QString subject_line =
        QStringLiteral("[%1] Error:").arg(product::application_name) + subject;
    const auto encoded = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    // The three values go in through one arg() call, which substitutes them in a single pass.
    // Chained calls could take a percent code in the encoded text, such as the %20 of a blank, for
    // a placeholder.
    label_2->setText(
        QString("<a href='mailto:%1?subject=%2&body=%3'>%1</a>\n")
            .arg(email, html_escape(encoded(subject_line)), html_escape(encoded(body))));
}

void BugDialog::done(int result) {
    // Only the text is reset; a label shown by an earlier error stays visible.
    textEdit->clear();
    QDialog::done(result);
}

} // namespace orv::dialogs
