/*
 * Decides whether an update record describes a newer version than the running one and, if so,
 * shows it with its link and changelog. All of the decision is made in the constructor: it parses
 * the text, compares the versions and either returns early, leaving the dialog hidden, or fills
 * the fields, sets offered_ and shows itself. After that the only action is open_link, which
 * checks the shown link before it hands it to the opener.
 */
#include "dialogs/update_dialog.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include "base/log.h"
#include "base/prompt.h"
#include "base/system.h"
#include "widgets/event_guard.h"

namespace orv::dialogs {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("update");
}

QLineEdit* read_only_line(QWidget* parent, const char* name) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setReadOnly(true);
    return line;
}

} // namespace

// An empty `opener` is replaced by openfile_system, so opener_ can always be called; passing one
// in redirects where links go. Because of WA_DeleteOnClose the dialog must be created with new,
// and a pointer to it must not be used after it has closed.
UpdateDialog::UpdateDialog(QWidget* parent, const QString& text, const QString& running,
                           std::function<void(const QString&)> opener)
    : QDialog(parent)
    , opener_(opener ? std::move(opener) : [](const QString& link) { openfile_system(link); }) {
    setAttribute(Qt::WA_DeleteOnClose);
    // Runs before the record is looked at, so the widgets exist even when the constructor returns
    // early and nothing is offered.
    setup_ui();
    std::string error;
    const std::optional<UpdateRecord> record = parse_update_record(text.toStdString(), &error);
    if (!record) {
        // Passed as an argument and not as the format itself, so braces in the error text are not
        // taken for placeholders.
        logger()->debug("{}", error);
        return;
    }
    // A differing `now` is only logged. The comparisons below use `running`, so a record written
    // for another version can still lead to an offer.
    if (!record->now.isEmpty() && record->now != running) {
        logger()->info("the update record takes the running version for {}; it is {}",
                       record->now.toStdString(), running.toStdString());
    }
    // Equality is tested ahead of is_newer_version so that the ordinary up-to-date case ends
    // silently and does not log that the running version is newer.
    if (record->new_version.isEmpty() || record->new_version == running) {
        return;
    }
    if (!is_newer_version(record->new_version, running)) {
        logger()->debug("running {} which is newer than {} on internet", running.toStdString(),
                        record->new_version.toStdString());
        return;
    }
    lineEdit_current->setText(running);
    lineEdit_new->setText(record->new_version);
    lineEdit_link->setText(shown_link(record->link));
    // Set as plain text, so any markup in the changelog appears as characters.
    textEdit_changelog->setPlainText(record->changelog);
    setWindowTitle(QStringLiteral("Signal Update"));
    connect(pushButton, &QPushButton::clicked, this,
            [this] { widgets::guarded("open update link", [this] { open_link(); }); });
    offered_ = true;
    show();
}

void UpdateDialog::setup_ui() {
    setObjectName(QStringLiteral("UpdateDialog"));
    setWindowTitle(QStringLiteral("Signal Update"));
    resize(568, 426);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(4);
    label_3 = new QLabel(QStringLiteral("New version is available"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    QFont big = label_3->font();
    big.setPointSize(14);
    label_3->setFont(big);
    label_3->setFrameShape(QFrame::Box);
    label_3->setFrameShadow(QFrame::Sunken);
    label_3->setStyleSheet(
        QStringLiteral("background-color: rgb(252, 255, 176);\nborder:1px solid grey;"));
    grid->addWidget(label_3, 0, 0, 1, 3);
    label = new QLabel(QStringLiteral("Your version:"), this);
    label->setObjectName(QStringLiteral("label"));
    lineEdit_current = read_only_line(this, "lineEdit_current");
    grid->addWidget(label, 1, 0);
    grid->addWidget(lineEdit_current, 1, 1, 1, 2);
    label_2 = new QLabel(QStringLiteral("New version"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    lineEdit_new = read_only_line(this, "lineEdit_new");
    grid->addWidget(label_2, 2, 0);
    grid->addWidget(lineEdit_new, 2, 1, 1, 2);
    label_4 = new QLabel(QStringLiteral("Please download new version from:"), this);
    label_4->setObjectName(QStringLiteral("label_4"));
    grid->addWidget(label_4, 4, 0, 1, 3);
    lineEdit_link = read_only_line(this, "lineEdit_link");
    pushButton = new QPushButton(QStringLiteral("Open"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    grid->addWidget(lineEdit_link, 5, 0, 1, 2);
    grid->addWidget(pushButton, 5, 2);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    grid->addWidget(rule, 6, 0, 1, 3);
    textEdit_changelog = new QTextEdit(this);
    textEdit_changelog->setObjectName(QStringLiteral("textEdit_changelog"));
    textEdit_changelog->setReadOnly(true);
    textEdit_changelog->setAcceptRichText(false);
    // Must follow setReadOnly, which resets these flags to mouse selection alone; the other way
    // round, selecting by keyboard would be lost.
    textEdit_changelog->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                                Qt::TextSelectableByKeyboard);
    textEdit_changelog->setPlaceholderText(QStringLiteral("Changelog:"));
    grid->addWidget(textEdit_changelog, 7, 0, 1, 3);
}

// Takes the link from the read-only field, so what is opened is exactly what the user sees. It is
// checked here on the click and not in the constructor: an update with an unusable link is still
// offered, and the link can be read and copied.
void UpdateDialog::open_link() {
    const QString link = lineEdit_link->text();
    if (!is_web_link(link)) {
        logger()->info("update link not opened: {}", link.toStdString());
        MessageRequest request;
        request.parent = this;
        request.icon = MessageIcon::Warning;
        request.title = QStringLiteral("Signal Update");
        request.text =
            QStringLiteral("Only http and https addresses are opened, not:\n%1").arg(link);
        // The message quotes the refused link, so plain text is requested to show it literally and
        // not as markup.
        request.plain_text = true;
        prompt().message(request);
        return;
    }
    opener_(link);
}

} // namespace orv::dialogs
