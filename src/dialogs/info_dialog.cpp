/*
 * Shows a file-information record in a small form that is filled once, when the dialog is built.
 * The constructor first creates the widgets, then replaces their placeholder texts with the path,
 * the size and the record's printed form. The button leads through open_dir to dir_to_open, which
 * works out the folder at the time of the click from the dialog's own copy of the record.
 */
#include "dialogs/info_dialog.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/system.h"

namespace orv::dialogs {

namespace {

// The path and size labels: white, frameless, justified, selectable.
void style_value_label(QLabel* label) {
    label->setAutoFillBackground(true);
    label->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    label->setFrameShape(QFrame::NoFrame);
    label->setAlignment(Qt::AlignJustify | Qt::AlignVCenter);
    label->setIndent(4);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace

// setup_ui has to come first, as it creates the labels and the text field that the following lines
// fill. The texts are made here once, so a later change to the caller's record does not reach an
// open dialog.
InfoDialog::InfoDialog(QWidget* parent, const model::Cinfo& info,
                       std::optional<QString> opened_file)
    : QDialog(parent)
    , info_(info)
    , opened_file_(std::move(opened_file)) {
    setup_ui();
    // A record without a path or size gives an empty label; otherwise the placeholder texts "path"
    // and "Size" from setup_ui would stay visible.
    label_path->setText(info_.filename ? QString::fromStdString(*info_.filename) : QString());
    label_size->setText(info_.filesize ? QString::fromStdString(*info_.filesize) : QString());
    show();
    connect(pushButton, &QPushButton::clicked, this, &InfoDialog::open_dir);
    plainTextEdit_notes->setPlainText(QString::fromStdString(info_.repr()));
}

void InfoDialog::setup_ui() {
    setObjectName(QStringLiteral("Dialog"));
    resize(479, 316);
    setWindowTitle(QStringLiteral("FileInfo"));
    setAutoFillBackground(true);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(4, 4, 4, 4);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setFlat(true);
    layout->addWidget(groupBox);

    // Three columns: captions, values, and the button beside the path. The notes lie below and
    // span all three.
    auto* grid = new QGridLayout(groupBox);
    label_7 = new QLabel(QStringLiteral("Path:"), groupBox);
    label_7->setObjectName(QStringLiteral("label_7"));
    grid->addWidget(label_7, 0, 0);
    label_path = new QLabel(QStringLiteral("path"), groupBox);
    label_path->setObjectName(QStringLiteral("label_path"));
    style_value_label(label_path);
    grid->addWidget(label_path, 0, 1);
    pushButton = new QPushButton(QIcon(QStringLiteral(":/icons/ikony/document-open-folder.png")),
                                 QStringLiteral("Open directory"), groupBox);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    grid->addWidget(pushButton, 0, 2);
    label_9 = new QLabel(QStringLiteral("Size:"), groupBox);
    label_9->setObjectName(QStringLiteral("label_9"));
    grid->addWidget(label_9, 1, 0);
    label_size = new QLabel(QStringLiteral("Size"), groupBox);
    label_size->setObjectName(QStringLiteral("label_size"));
    style_value_label(label_size);
    grid->addWidget(label_size, 1, 1);
    plainTextEdit_notes = new QPlainTextEdit(groupBox);
    plainTextEdit_notes->setObjectName(QStringLiteral("plainTextEdit_notes"));
    plainTextEdit_notes->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Leaving out the editable flag makes the field read-only, while its text can still be
    // selected and copied with mouse or keyboard.
    plainTextEdit_notes->setTextInteractionFlags(Qt::TextSelectableByKeyboard |
                                                 Qt::TextSelectableByMouse);
    plainTextEdit_notes->setPlaceholderText(QStringLiteral("notes"));
    grid->addWidget(plainTextEdit_notes, 2, 0, 1, 3);
    // Spare width goes to the value column, so a wider window shows more of a long path while the
    // captions and the button stay narrow.
    grid->setColumnStretch(1, 1);

    // Part of the form, not placed anywhere.
    actionOpen = new QAction(QIcon(QStringLiteral(":/icons/ikony/button_ok.png")),
                             QStringLiteral("Open .../"), this);
    actionOpen->setObjectName(QStringLiteral("actionOpen"));
    actionOpen->setToolTip(QStringLiteral("tooltip"));
}

QString InfoDialog::dir_to_open() const {
    // cleanPath folds the ".." away: with /data/run as working directory the joined path is
    // /data/run/.. and the result is /data.
    if (!info_.filename) {
        // No file yet: the parent of the working directory.
        return QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("..")));
    }
    // A relative name is resolved against the working directory of the moment: "logs/a.dat" seen
    // from /data gives /data/logs. The file itself need not exist for this.
    return QFileInfo(QString::fromStdString(*info_.filename)).absolutePath();
}

void InfoDialog::open_dir() {
    openfile_system(dir_to_open());
}

} // namespace orv::dialogs
