/*
 * Builds the file information dialog from a Cinfo, once with an opened file and once with nothing
 * loaded, and reads the outcome straight from its public widgets. The same record feeds the two
 * labels and the notes text, which prints it in the form of a dictionary. Both cases also check
 * the folder that dir_to_open gives.
 */
#include "dialogs/info_dialog.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using orv::dialogs::InfoDialog;

TEST(InfoDialog, FormAndAnOpenedFile) {
    QWidget parent;
    const orv::model::Cinfo info{"", "/data/run1.csv", "1.50 KB"};
    InfoDialog dialog(&parent, info, QStringLiteral("/data/run1.csv"));
    // The test never calls show(): the constructor has to do that, and without making the dialog
    // modal.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.windowTitle(), "FileInfo");
    EXPECT_EQ(dialog.size(), QSize(479, 316));
    for (const char* name : {"label_7", "label_path", "pushButton", "label_9", "label_size",
                             "plainTextEdit_notes", "actionOpen"}) {
        EXPECT_NE(dialog.findChild<QObject*>(name), nullptr) << name;
    }
    EXPECT_EQ(dialog.label_7->text(), "Path:");
    EXPECT_EQ(dialog.label_9->text(), "Size:");
    EXPECT_EQ(dialog.pushButton->text(), "Open directory");
    EXPECT_EQ(dialog.label_path->text(), "/data/run1.csv");
    EXPECT_EQ(dialog.label_size->text(), "1.50 KB");
    EXPECT_EQ(dialog.plainTextEdit_notes->toPlainText(),
              "{'dat_format': '', 'filename': '/data/run1.csv', 'filesize': '1.50 KB'}");
    // Either way of blocking edits will do: the read-only flag, or interaction flags without
    // TextEditable.
    EXPECT_TRUE(dialog.plainTextEdit_notes->isReadOnly() ||
                !(dialog.plainTextEdit_notes->textInteractionFlags() & Qt::TextEditable));
    EXPECT_EQ(dialog.dir_to_open(), "/data");
}

TEST(InfoDialog, BeforeAnyFile) {
    InfoDialog dialog(nullptr, orv::model::Cinfo{});
    EXPECT_EQ(dialog.label_path->text(), "");
    EXPECT_EQ(dialog.label_size->text(), "");
    // Name and size print as None here, although their labels show empty text.
    EXPECT_EQ(dialog.plainTextEdit_notes->toPlainText(),
              "{'dat_format': '', 'filename': None, 'filesize': None}");
    // The parent of the working directory.
    QDir parent = QDir::current();
    parent.cdUp();
    EXPECT_EQ(dialog.dir_to_open(), parent.absolutePath());
}

} // namespace
