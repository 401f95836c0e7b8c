// The picture of chosen signals: sizes, the rows on it, refreshing from the table selection,
// copying and saving, and the refusals (nothing to draw, too large, signals gone).
#include "dialogs/screenshot.h"

#include <QClipboard>
#include <QDir>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"
#include "view/view_doubles.h"

namespace orv::dialogs {
namespace {

using orv::test::LogCapture;
using orv::test::ScriptedPrompt;

// Compared in full with both the preview message and the text of the prompts, so a change of
// wording in the dialog has to be repeated here.
const QString kNothing =
    QStringLiteral("Nothing to draw: select signals in the table, then press Refresh (F5).");

// One signal per letter, 1000 steps each: A an analog ramp 0..999, B a binary signal high from
// step 400. Named by letter and position: "A0", "B2", ...
model::SignalContainer make_file(const std::string& kinds) {
    model::SignalContainer c;
    // The position in the name keeps names unique when a letter repeats: "AAB" gives A0, A1 and
    // B2. A letter other than A makes a binary signal.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string name = std::string(1, kinds[i]) + std::to_string(i);
        if (kinds[i] == 'A') {
            std::vector<double> v(1000);
            for (std::size_t k = 0; k < v.size(); ++k) {
                v[k] = static_cast<double>(k);
            }
            c.add_signal(model::Asig::create(std::nullopt, std::move(v), name));
        } else {
            c.add_signal(model::Bsig::create(1000, model::Transitions{{0, 0}, {400, 1}}, name));
        }
    }
    return c;
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.set_tablewidget(&table);
        load("AAB");
    }
    // Replaces the signals of the view, so pointers fetched with sig or sigs before a second load
    // no longer belong to it.
    void load(const std::string& kinds) { view.load_allsig(make_file(kinds)); }
    model::SignalPtr sig(const char* name) const { return view.get(name); }
    // Keeps the order of the names, which matters because the rows are stacked in that order.
    std::vector<model::SignalPtr> sigs(std::initializer_list<const char*> names) const {
        std::vector<model::SignalPtr> out;
        for (const char* n : names) {
            out.push_back(sig(n));
        }
        return out;
    }
    // The picture in the preview (null when it shows a message).
    static QImage preview(const Screenshot& dialog) {
        // Told apart by item type: a message is shown by an item that is not a pixmap, so the loop
        // finds none and the null image results.
        for (QGraphicsItem* item : dialog.Scene->items()) {
            if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item)) {
                return pixmap->pixmap().toImage();
            }
        }
        return {};
    }
    // Waits for the picture made after opening.
    static void first_picture() { QTest::qWait(120); }

    view::SigView view;
    view::test::Table table;
};

TEST_F(ScreenshotTest, SizesFromTheFieldsOrTheFixedDefaults) {
    // Heights add up over the rows while the width is shared. With the override off the fields are
    // ignored: three rows of 50 give 150, whatever their kind.
    const struct Case {
        const char* what;
        bool override_size;
        int x, yanalog, ybinary;
        std::vector<const char*> selected;
        QSize expected;
    } cases[] = {
        {"defaults: 120 + 120 + 25", true, 800, 120, 25, {"A0", "A1", "B2"}, {800, 265}},
        {"override off: 500 x 50 each", false, 800, 120, 25, {"A0", "A1", "B2"}, {500, 150}},
        {"fields by kind", true, 1000, 200, 50, {"B2", "A0"}, {1000, 250}},
        {"a width below the value area is raised to 200", true, 0, 120, 25, {"A0"}, {200, 120}},
        {"the largest sizes of one row", true, 8000, 2000, 70, {"A1"}, {8000, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog is opened on A0 alone, so the expected sizes can come only from the list
        // passed to sizeall and mkpixmap.
        Screenshot dialog(nullptr, &view, sigs({"A0"}));
        dialog.groupBox_override->setChecked(c.override_size);
        // The field limits the value itself: 0 becomes its minimum, SCREENSHOT_MIN_WIDTH, which is
        // how that case arrives at 200.
        dialog.spinBox_x->setValue(c.x);
        dialog.spinBox_yanalog->setValue(c.yanalog);
        dialog.spinBox_ybinary->setValue(c.ybinary);
        std::vector<model::SignalPtr> selected;
        for (const char* n : c.selected) {
            selected.push_back(sig(n));
        }
        const PictureSize size = dialog.sizeall(selected);
        EXPECT_EQ(QSize(size.w, static_cast<int>(size.h)), c.expected);
        // The size worked out beforehand and the picture really drawn have to agree, as both are
        // held against the same value.
        EXPECT_EQ(dialog.mkpixmap(selected).size(), c.expected);
    }
}

TEST_F(ScreenshotTest, FormAsTheUserSeesIt) {
    Screenshot dialog(nullptr, &view, sigs({"A0"}));
    EXPECT_EQ(dialog.windowTitle(), "Export selected signals to picture");
    // The window must not block the main one: the user changes the table selection while it is
    // open and then refreshes.
    EXPECT_FALSE(dialog.isModal());
    EXPECT_TRUE(dialog.groupBox_override->isChecked());
    // The ampersand marks the keyboard mnemonic, here the t of "actual", and is not displayed.
    EXPECT_EQ(dialog.groupBox_override->title(), "Override ac&tual screen size");
    EXPECT_EQ(dialog.spinBox_x->minimum(), SCREENSHOT_MIN_WIDTH);
    EXPECT_EQ(dialog.spinBox_x->maximum(), 8000);
    EXPECT_EQ(dialog.spinBox_x->singleStep(), 50);
    EXPECT_EQ(dialog.spinBox_yanalog->minimum(), 25);
    EXPECT_EQ(dialog.spinBox_yanalog->maximum(), 2000);
    EXPECT_EQ(dialog.spinBox_yanalog->singleStep(), 10);
    EXPECT_TRUE(dialog.spinBox_yanalog->isGroupSeparatorShown());
    EXPECT_EQ(dialog.spinBox_ybinary->minimum(), 20);
    EXPECT_EQ(dialog.spinBox_ybinary->maximum(), 70);
    EXPECT_EQ(dialog.pushButton_refresh->text(), "Refresh (F5)");
    EXPECT_EQ(dialog.pushButton_refresh->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(dialog.pushButton_refresh->isDefault());
    EXPECT_EQ(dialog.pushButton_clipboard->text(), "Copy to clipboard");
    EXPECT_EQ(dialog.pushButton_save->text(), "Save to File");
}

// The rows are stacked in selection order on light grey, each with its name; the value area
// of an analog row stays grey, that of a binary row gets the wash.
TEST_F(ScreenshotTest, PictureStacksTheRowsWithTheirNames) {
    Screenshot dialog(nullptr, &view, sigs({"A0"}));
    const QImage img = dialog.mkpixmap(sigs({"B2", "A1"})).convertToFormat(QImage::Format_RGB32);
    // With the default fields the binary row takes y 0 to 24 and the analog row y 25 to 144. The
    // sample points below depend on these bounds and on the order B2, A1.
    ASSERT_EQ(img.size(), QSize(800, 145));
    const auto at = [&img](int x, int y) { return QColor(img.pixel(x, y)); };
    EXPECT_EQ(at(60, 140), QColor(192, 192, 192)) << "analog value area";
    EXPECT_GT(at(60, 5).red(), 240) << "binary value area washed";
    EXPECT_EQ(at(300, 21), QColor(Qt::black)) << "binary low run before step 400 (y = 25 - 4)";
    // At x = 700 the ramp is near its top, so a point 35 pixels into the 120-pixel row lies under
    // the trace.
    EXPECT_EQ(at(700, 60), QColor(Qt::white)) << "analog graph area below the ramp";
    // One pixel of exactly the name colour is enough, since smoothed letter edges blend with the
    // background. This shows that a name was drawn, not which one.
    const auto has_name_colour = [&](int y0, int y1) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (at(x, y) == QColor(0, 0, 100)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(has_name_colour(8, 21)) << "name of the binary row";
    // The same band as for the first row, moved down by the 25 pixels of the binary row above it.
    EXPECT_TRUE(has_name_colour(25 + 8, 25 + 21)) << "name of the analog row";
}

// F5 takes the table's selection when it has one and keeps the list otherwise; the fields
// count only from the next picture on.
TEST_F(ScreenshotTest, RefreshFollowsTheTableSelection) {
    table.selected = sigs({"A0"});
    // No list is passed, so the first picture comes from the table's selection, which has to be
    // set before this line.
    Screenshot dialog(nullptr, &view);
    dialog.show();
    // Qt delivers shortcuts to the active window, so the F5 key clicks below need the dialog to be
    // active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    first_picture();
    EXPECT_EQ(preview(dialog).size(), QSize(800, 120));

    table.selected = sigs({"A1", "B2"});
    dialog.spinBox_x->setValue(1000);
    EXPECT_EQ(preview(dialog).size(), QSize(800, 120)) << "fields count from the next picture";
    QTest::keyClick(&dialog, Qt::Key_F5);
    // Both changes arrive together: the new width of 1000, and 120 + 25 for the two newly selected
    // rows.
    EXPECT_EQ(preview(dialog).size(), QSize(1000, 145));
    EXPECT_EQ(dialog.selected(), sigs({"A1", "B2"}));

    table.selected.clear();
    QTest::keyClick(&dialog, Qt::Key_F5);
    EXPECT_EQ(dialog.selected(), sigs({"A1", "B2"}));
    EXPECT_EQ(preview(dialog).size(), QSize(1000, 145));

    // The button acts when pressed, before it is released.
    table.selected = sigs({"B2"});
    // The picture is checked between press and release, so a handler tied to the completed click
    // would fail here.
    QTest::mousePress(dialog.pushButton_refresh, Qt::LeftButton);
    EXPECT_EQ(preview(dialog).size(), QSize(1000, 25));
    QTest::mouseRelease(dialog.pushButton_refresh, Qt::LeftButton);
}

TEST_F(ScreenshotTest, NothingSelectedSaysThereIsNothingToDraw) {
    Screenshot dialog(nullptr, &view);
    first_picture();
    EXPECT_TRUE(preview(dialog).isNull());
    EXPECT_EQ(dialog.preview_message(), kNothing);
    // The message must be the sole item, with no picture left beside it.
    EXPECT_EQ(dialog.Scene->items().size(), 1);

    ScriptedPrompt prompts;
    // One answer for each of the two refusals. The call count checked below also shows that no
    // file request was made.
    prompts.answer(Button::Ok).answer(Button::Ok);
    dialog._clipboard();
    dialog._savedlg(); // refused before a file name is asked for
    ASSERT_EQ(prompts.calls().size(), 2u);
    for (const auto& call : prompts.calls()) {
        EXPECT_EQ(call.title, "Export selected signals to picture");
        EXPECT_EQ(call.text, kNothing);
    }
}

TEST_F(ScreenshotTest, HugePicturesAreRefusedWithAMessage) {
    load("AAAAAAAAAAAAAAAAA"); // 17 analog signals
    // Height and total pixels are tested separately. 400 x 34000 is just 13.6 million pixels, so
    // it is refused for its height; 8000 x 8000 is far lower but has too many pixels. The accepted
    // cases lie just under on each side.
    const struct Case {
        const char* what;
        int x, yanalog;
        int rows;
        bool refused;
    } cases[] = {
        {"17 rows of 2000: 34000 pixels high", 400, 2000, 17, true},
        {"16 rows of 2000: 32000 pixels high, 12.8 million pixels", 400, 2000, 16, false},
        {"8000 x 8000: 64 million pixels", 8000, 2000, 4, true},
        {"8000 x 6000: 48 million pixels", 8000, 2000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<model::SignalPtr> rows(view.signals().begin(), view.signals().begin() + c.rows);
        // Set before the dialog is built and still in place at the refresh, which takes its rows
        // from here.
        table.selected = rows;
        Screenshot dialog(nullptr, &view);
        dialog.spinBox_x->setValue(c.x);
        dialog.spinBox_yanalog->setValue(c.yanalog);
        // Draws before it returns, so the preview can be read without waiting.
        dialog._refresh();
        if (c.refused) {
            EXPECT_TRUE(preview(dialog).isNull());
            // Only the start is compared: the message has to name the requested size, 400 x 34000
            // in the first case, and the rest of its wording is free.
            EXPECT_TRUE(dialog.preview_message().startsWith(
                QStringLiteral("A picture of %1 x %2 pixels is too large")
                    .arg(c.x)
                    .arg(c.yanalog * c.rows)))
                << dialog.preview_message().toStdString();
            ScriptedPrompt prompts;
            prompts.answer(Button::Ok);
            // Copying a refused picture has to repeat the preview's message in a prompt.
            dialog._clipboard();
            ASSERT_EQ(prompts.calls().size(), 1u);
            EXPECT_EQ(prompts.calls()[0].text, dialog.preview_message());
        } else {
            EXPECT_EQ(preview(dialog).size(), QSize(c.x, c.yanalog * c.rows));
        }
    }
}

// Signals that a reload or a delete took out of the view are dropped before drawing.
TEST_F(ScreenshotTest, SignalsThatLeftTheViewAreDropped) {
    // The table has no selection in this test, so each refresh works on the dialog's own list, and
    // that list shrinks only because signals have left the view.
    Screenshot dialog(nullptr, &view, sigs({"A0", "B2"}));
    dialog._refresh();
    EXPECT_EQ(preview(dialog).size(), QSize(800, 145));

    view.set_locked(false);
    view.delete_signals(sigs({"A0"}));
    dialog._refresh();
    EXPECT_EQ(preview(dialog).size(), QSize(800, 25));

    // By now the dialog holds just B2, and the new file has A0 and B1, so its list becomes empty.
    load("AB"); // a reload: new signals, some with the old names
    dialog._refresh();
    EXPECT_TRUE(dialog.selected().empty());
    EXPECT_EQ(dialog.preview_message(), kNothing);
}

TEST_F(ScreenshotTest, AClosedWindowLeavesNothingToDraw) {
    // Held by pointer so that the view can be destroyed while the dialog lives on; the refresh
    // afterwards must cope with a view that is gone.
    auto other = std::make_unique<view::SigView>();
    other->load_allsig(make_file("A"));
    Screenshot dialog(nullptr, other.get(), {other->at(0)});
    other.reset();
    dialog._refresh();
    EXPECT_EQ(dialog.preview_message(), kNothing);
}

TEST_F(ScreenshotTest, CopyPutsThePictureOnTheClipboard) {
    // Cleared first, so that a picture left by another test cannot satisfy the size check.
    QGuiApplication::clipboard()->clear();
    Screenshot dialog(nullptr, &view, sigs({"A0", "A1", "B2"}));
    // Called without a refresh or a wait: copying makes its own picture from the list, 120 + 120 +
    // 25 pixels high.
    dialog._clipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->pixmap().size(), QSize(800, 265));
}

TEST_F(ScreenshotTest, SavedPngCarriesTheAuthor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("rows.png");
    ScriptedPrompt prompts;
    prompts.answer_save(path);
    Screenshot dialog(nullptr, &view, sigs({"A0", "B2"}));
    dialog._savedlg();
    ASSERT_EQ(prompts.calls().size(), 1u);
    const auto& request = std::get<FileRequest>(prompts.calls()[0].request);
    EXPECT_EQ(request.caption, "Save As");
    EXPECT_EQ(request.filters, QStringList{"PNG (*.png)"});
    // The request itself supplies the ending that belongs to the chosen filter.
    EXPECT_EQ(request.suffix_for_filter("PNG (*.png)"), "png");

    // Reading the file back checks what is on disk: the format, the author text stored in the PNG,
    // and the size of the decoded picture.
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.text("Author"), "Orvalis");
    EXPECT_EQ(reader.read().size(), QSize(800, 145));
    // Hidden files are listed as well, so a leftover temporary file would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rows.png"});
}

TEST_F(ScreenshotTest, AFailedSaveIsReportedAndLeavesNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.png"));
    const struct Case {
        const char* what;
        QString path;
    } cases[] = {
        {"a folder that does not exist", dir.filePath("missing/rows.png")},
        {"a folder in the file's place", dir.filePath("taken.png")},
    };
    // One dialog serves both cases, so it has to remain usable after a failed save.
    Screenshot dialog(nullptr, &view, sigs({"A0"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so the count of one error does not include the previous
        // case.
        LogCapture logs;
        EXPECT_FALSE(dialog._save(c.path));
        const auto errors = logs.messages(log::Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Cannot save " + c.path.toStdString());
        // Takes the last record, so the save error must also be the final thing logged.
        EXPECT_FALSE(logs.records().back().error.empty()) << "reported with the error";
        // Nothing was written: no picture and no temporary file.
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"taken.png"});
        // The listing above shows just the name; this makes sure the folder was not replaced by a
        // file.
        EXPECT_TRUE(QFileInfo(dir.filePath("taken.png")).isDir());
    }
}

} // namespace
} // namespace orv::dialogs
