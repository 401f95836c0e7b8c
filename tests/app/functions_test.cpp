/*
 * Runs the main window's commands against real files in a test folder and checks what the user
 * would see: signals, title, modified mark, message boxes and log records. A test writes small
 * CSV, piscope or HDF5 files, queues answers in a ScriptedPrompt, calls a command on `fun`, and
 * then reads the result back from the view, the form or the disk. Answers must be queued before
 * the command that asks for them. File watching and the "Reload?" box arrive through the event
 * loop, so those tests wait after each write. Saved files are often opened in a second Form, which
 * shows that the data came from disk and not from the first window.
 */
#include "app/functions.h"

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTest>

#include "app/form.h"
#include "app_fixture.h"
#include "base/errors.h"
#include "dialogs/cfile.h"
#include "dialogs/data_view_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/screenshot.h"
#include "dialogs/set_period_dlg.h"
#include "dialogs/shift_dialog.h"
#include "dialogs/signal_options_dialog.h"
#include "dialogs/threshold_dialog.h"
#include "dialogs/view_widget.h"
#include "dialogs/view_widget_spectrum.h"
#include "dialogs/xy_view_widget.h"
#include "formats/csv_reader.h"
#include "formats/file_manager.h"
#include "formats/plugin_action_manager.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "widgets/ctablewidget.h"

namespace {

using orv::Button;
using orv::app::Form;
using orv::app::Functions;
using orv::app::test::names;
using orv::app::test::read_text;
using orv::app::test::small_csv;
using orv::app::test::write_text;
using orv::log::Level;
using orv::test::LogCapture;
using orv::test::ScriptedPrompt;

// Gives each test a fresh main window with the start-up signals sig1 and sig2 loaded, and a.csv on
// disk but not yet opened. Tests that need file signals open a.csv themselves.
class FunctionsTest : public orv::app::test::AppTest {
protected:
    // The base set-up runs first, and a.csv is written before the window exists. `fun` and `view`
    // are then taken from the form, so a test reaches the same objects the window uses.
    void SetUp() override {
        AppTest::SetUp();
        write_text(path("a.csv"), small_csv);
        form = std::make_unique<Form>();
        fun = form->fun;
        view = form->view;
    }
    void TearDown() override {
        // A window with unsaved changes asks before it closes, and no answer is queued at this
        // point. Passing nullopt leaves the file name as it is and sets just the modified flag,
        // here to false.
        if (form->view != nullptr && form->view->modified()) {
            form->view->setfilename(std::nullopt, false);
        }
        // `fun` and `view` are plain pointers taken from the form, so they must not be used after
        // this reset.
        form.reset();
    }
    // Processes events for a while (for the file watcher's notifications).
    static void settle(int ms = 400) { QTest::qWait(ms); }

    // Owns the window. A test that needs another one makes its own local Form, which has its own
    // view and commands.
    std::unique_ptr<Form> form;
    orv::app::Functions* fun = nullptr;
    orv::view::SigView* view = nullptr;
};

TEST_F(FunctionsTest, OpenReplacesTheSignals) {
    // Step 700 is valid for the 1400 start-up steps but far beyond the 4 steps of a.csv, so a
    // cursor that was not reset by the open would show up below.
    view->set_actualstep(700);
    fun->file_open(path("a.csv"));
    // The readouts show the new file's cursor and period.
    EXPECT_EQ(form->label_step->text(), "step:0");
    EXPECT_EQ(form->label_period->text(), "50ms");
    EXPECT_EQ(names(*view), (std::vector<std::string>{"speed", "valve"}));
    EXPECT_EQ(view->filename(), path("a.csv"));
    // Qt keeps the "[*]" placeholder in the text that windowTitle() returns. Whether a mark is
    // drawn there depends on isWindowModified(), which is checked separately.
    EXPECT_EQ(form->windowTitle(), path("a.csv") + "[*] - Orvalis");
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(view->locked());
    EXPECT_EQ(view->get_sim_info().filename, path("a.csv").toStdString());
    // The size is formatted with two decimals even for plain bytes: the 58 bytes of a.csv become
    // "58.00 bytes".
    EXPECT_EQ(view->get_sim_info().filesize, "58.00 bytes");
    EXPECT_EQ(fun->watched_files(), QStringList{path("a.csv")});
    EXPECT_EQ(orv::settings::recent(), QStringList{path("a.csv")});
    EXPECT_EQ(form->ui.tableWidget->rowCount(), 2);
}

// A failed open leaves the shown signals and the modified mark as they were (the unsaved changes
// were discarded for it, but nothing replaced them), and the path still goes first in the
// recent list.
TEST_F(FunctionsTest, FailedOpensLeaveTheViewAlone) {
    // Together with missing.csv, which is not created, these files fail in different ways: an
    // unknown extension, a table with a single data row, content that is not of the named format,
    // and text that merely contains commas.
    write_text(path("data.xyz"), "1,2\n");
    write_text(path("bad.csv"), "time,a\n0,1\n");
    write_text(path("bad.hdf5"), "not an hdf5 file");
    write_text(path("bad.piscope"), "h1\nh2\nnot numbers\n");
    write_text(path("prose.csv"), "Dear reader,\nthis letter is no table,\nbut it has commas.\n");
    // Marks the start-up signals as modified without giving them a file name. Every open in the
    // loop therefore has to ask first, and the queued Discard lets it go on to the read that
    // fails.
    view->setfilename(std::nullopt, true);
    // The vector holds signal pointers, so comparing it later checks that the very same signal
    // objects are still shown, not just equal values.
    const auto before = view->signals();
    for (const char* name :
         {"missing.csv", "data.xyz", "bad.csv", "bad.hdf5", "bad.piscope", "prose.csv"}) {
        SCOPED_TRACE(name);
        LogCapture cap;
        ScriptedPrompt prompts;
        prompts.answer(Button::Discard);
        fun->file_open(path(name));
        EXPECT_EQ(view->signals(), before);
        EXPECT_TRUE(form->isWindowModified());
        EXPECT_FALSE(view->filename().has_value());
        EXPECT_EQ(orv::settings::recent().front(), path(name));
        bool reported = false;
        // The failures need not be logged at the same level, so one record at Warning or above is
        // enough for each file.
        for (const auto& r : cap.records()) {
            reported = reported || r.level >= Level::Warning;
        }
        EXPECT_TRUE(reported);
    }
    EXPECT_EQ(fun->watched_files(), QStringList());
}

// A read cancelled from the progress dialog changes nothing: the signals, the file name, the
// modified mark.
TEST_F(FunctionsTest, ACancelledOpenLeavesTheViewAsItWas) {
    orv::formats::FileManager registry;
    // The reader adds a signal before it is cancelled. The container is therefore not empty when
    // the read stops, and the later checks show that a partly filled result does not reach the
    // view.
    registry.register_reader(
        [&](const std::string&, orv::model::SignalContainer& all,
            const orv::formats::Progress& progress) {
            all.add_signal(orv::model::Asig::create(3, "new"));
            // Cancelling only marks the progress dialog. The read is stopped by the next progress
            // call, which must not return to the reader; if it does, the ADD_FAILURE after it is
            // reached.
            form->pdialog()->cancel();
            progress("reading", 1, 2, true);
            ADD_FAILURE() << "the reader went on after Cancel";
        },
        ".fake", "fake");
    // `fun` is given a pointer to a local registry, so the registry has to live as long as
    // commands are run through it.
    fun->set_registry(&registry);
    write_text(path("a.fake"), "x");
    view->setfilename(std::nullopt, true);
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Discard);
        fun->file_open(path("a.fake"));
    }
    EXPECT_EQ(names(*view), (std::vector<std::string>{"sig1", "sig2"}));
    EXPECT_TRUE(view->modified());
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_FALSE(view->filename().has_value());
    EXPECT_TRUE(fun->watched_files().isEmpty());
    // Comparing reads through the same registry and is cancelled in the same way. sig1 must end up
    // without a partner signal.
    fun->openfiletocompare(path("a.fake"));
    EXPECT_EQ(view->get("sig1")->cmp_obj(), nullptr);
}

// The reader parses the file successfully and then deletes it, so the open fails after the read
// and not during it. The signals already read must be dropped, the start-up signals stay, and an
// error is logged.
TEST_F(FunctionsTest, AFileThatVanishesWhileReadIsNotOpened) {
    orv::formats::FileManager registry;
    registry.register_reader(
        [](const std::string& filename, orv::model::SignalContainer& all,
           const orv::formats::Progress& progress) {
            orv::formats::read_csv_file(filename, all, progress);
            QFile::remove(QString::fromStdString(filename));
        },
        ".csv", "vanishing");
    fun->set_registry(&registry);
    LogCapture cap;
    fun->file_open(path("a.csv"));
    EXPECT_EQ(names(*view), (std::vector<std::string>{"sig1", "sig2"}));
    EXPECT_FALSE(cap.messages(Level::Error).empty());
}

TEST_F(FunctionsTest, SaveWithoutWriterKeepsTheModifiedMark) {
    // The piscope format can be read but has no writer, which makes it a file that opens normally
    // and then cannot be saved under its own name.
    write_text(path("a.piscope"), "h1\nh2\n100 1\n105 0\n109 1\n");
    fun->file_open(path("a.piscope"));
    ASSERT_EQ(view->filename(), path("a.piscope"));
    // The nullopt keeps a.piscope as the file name. The save below therefore has a target and is
    // refused because of the format, not for want of a name.
    view->setfilename(std::nullopt, true);
    LogCapture cap;
    fun->savefile();
    EXPECT_EQ(cap.messages(Level::Warning),
              std::vector<std::string>{"Cannot save to this fileformat. Use SaveAs."});
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(fun->watched_files(), QStringList{path("a.piscope")});
    // A busy cursor that is set during a save must be taken back on the failing path too,
    // otherwise the whole application would keep showing it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Closing still asks.
    ScriptedPrompt prompts;
    // The refused save kept the modified mark, so closing has to ask. Cancel keeps the window
    // open, which close() reports as false.
    prompts.answer(Button::Cancel);
    EXPECT_FALSE(form->close());
}

// Save As makes the new file the window's file: name, title, recent list and watch all move to
// a.hdf5. The second window then checks that period, step count, sample values and the analog or
// binary kind survive the round trip.
TEST_F(FunctionsTest, SaveAsHdf5AndReopen) {
    fun->file_open(path("a.csv"));
    view->setfilename(std::nullopt, true);
    {
        ScriptedPrompt prompts;
        prompts.answer_save(path("a.hdf5"));
        fun->dlg_savefileas();
        const auto& request = std::get<orv::FileRequest>(prompts.calls().at(0).request);
        EXPECT_EQ(request.caption, "Save As");
        // The dialog starts in the folder of the file that is open, so a user stays beside the
        // original.
        EXPECT_EQ(request.directory, QFileInfo(path("a.csv")).path());
    }
    EXPECT_EQ(view->filename(), path("a.hdf5"));
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_EQ(form->windowTitle(), path("a.hdf5") + "[*] - Orvalis");
    EXPECT_EQ(orv::settings::recent().front(), path("a.hdf5"));
    // The window's file is now a.hdf5: only that is watched.
    EXPECT_EQ(fun->watched_files(), QStringList{path("a.hdf5")});

    Form second;
    second.fun->file_open(path("a.hdf5"));
    ASSERT_EQ(names(*second.view), (std::vector<std::string>{"speed", "valve"}));
    EXPECT_EQ(second.view->period(), view->period());
    EXPECT_EQ(second.view->nbsteps(), 4);
    // The cast is unchecked and relies on speed being an analog signal. Its values 1.5 and 2.25
    // could not come from a binary one.
    const auto& speed = static_cast<const orv::model::Asig&>(*second.view->get("speed"));
    EXPECT_EQ(std::vector<double>(speed.get_data().begin(), speed.get_data().end()),
              (std::vector<double>{0.0, 1.5, 2.25, 3.0}));
    EXPECT_TRUE(second.view->get("valve")->isdigital());
}

TEST_F(FunctionsTest, SaveWritesTheViewsFile) {
    fun->file_open(path("a.csv"));
    // The file has just been opened and is unmodified. Marking it makes the check after the save
    // meaningful, since the save must clear the mark.
    view->setfilename(std::nullopt, true);
    fun->savefile();
    EXPECT_FALSE(form->isWindowModified());
    // Written by the CSV writer, so it reads back with the same signals.
    Form second;
    second.fun->file_open(path("a.csv"));
    EXPECT_EQ(names(*second.view), (std::vector<std::string>{"speed", "valve"}));
}

// A failing writer (here: a read-only target) leaves the file name, the modified mark and the
// file on disk as they were.
TEST_F(FunctionsTest, FailedSavesKeepEverything) {
    fun->file_open(path("a.csv"));
    view->setfilename(std::nullopt, true);
    // The writer throws before it touches the file, so a.csv must keep its exact bytes. The
    // command turns the exception into one error record that names the path, and the modified mark
    // stays, so the user can still save elsewhere.
    orv::formats::FileManager registry(true);
    registry.register_save(
        [](const orv::model::SignalContainer&, const std::string& f) {
            throw orv::OSError("[Errno 13] Permission denied: '" + f + "'");
        },
        ".csv", "read-only", "readonly_save");
    fun->set_registry(&registry);
    {
        LogCapture cap;
        fun->savefile();
        ASSERT_EQ(cap.messages(Level::Error).size(), 1u);
        EXPECT_EQ(cap.messages(Level::Error)[0], "Cannot save " + path("a.csv").toStdString());
    }
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_EQ(read_text(path("a.csv")), small_csv);
    // A failed save must not leave the file unwatched, or later changes by other programs would go
    // unnoticed.
    EXPECT_EQ(fun->watched_files(), QStringList{path("a.csv")});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Save As into a folder that does not exist, and to a name no writer claims.
    fun->set_registry(nullptr);
    // The first target has a known extension but no folder to go into, the second has a folder but
    // an unknown extension. Both must fail with a single error and leave no file behind.
    for (const QString& target : {path("no/such/dir/x.csv"), path("x.txt")}) {
        LogCapture cap;
        ScriptedPrompt prompts;
        prompts.answer_save(target);
        fun->dlg_savefileas();
        EXPECT_EQ(cap.messages(Level::Error).size(), 1u) << target.toStdString();
        EXPECT_EQ(view->filename(), path("a.csv"));
        EXPECT_TRUE(form->isWindowModified());
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Targets of failed saves do not enter the recent list, unlike paths of failed opens, which
    // do.
    EXPECT_EQ(orv::settings::recent(), QStringList{path("a.csv")});
}

TEST_F(FunctionsTest, OurOwnSaveRaisesNoBoxAnOutsideRewriteExactlyOne) {
    fun->file_open(path("a.csv"));
    ScriptedPrompt prompts;
    view->setfilename(std::nullopt, true);
    fun->savefile();
    // That no box appears can only be checked after a wait long enough for a watcher notification
    // to arrive. Without the wait the check would pass even if a box came up a moment later.
    settle();
    EXPECT_EQ(prompts.open_boxes(), 0u);
    // Twice the same: the second save is also silent (the watch follows the new file).
    fun->savefile();
    settle();
    EXPECT_EQ(prompts.open_boxes(), 0u);

    // Another program writes the file twice before the box is answered.
    write_text(path("a.csv"), "time,speed,valve\n0.0,7.0,0\n0.05,7.5,1\n");
    // The wait ends as soon as the first box is open, so the next write surely happens while it is
    // still unanswered. That second change must be covered by the open box instead of raising
    // another.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 5000));
    write_text(path("a.csv"), "time,speed,valve\n0.0,8.0,0\n0.05,8.5,1\n0.1,9,1\n");
    settle();
    ASSERT_EQ(prompts.open_boxes(), 1u);
    ASSERT_EQ(prompts.calls().size(), 1u);
    const auto& call = prompts.calls()[0];
    EXPECT_EQ(call.kind, orv::test::PromptKind::MessageAsync);
    EXPECT_EQ(call.title, "Reload?");
    EXPECT_EQ(call.text, "a.csv has been changed.");
    const auto& request = std::get<orv::MessageRequest>(call.request);
    ASSERT_EQ(request.buttons.size(), 3u);
    // The compare button has its own text and no standard button code. The test answers it as
    // Button::Custom1 further down.
    EXPECT_EQ(request.buttons[0].text, "diff (compare)");
    EXPECT_EQ(request.buttons[0].role, orv::ButtonRole::Accept);
    EXPECT_EQ(request.buttons[1].button, Button::Cancel);
    EXPECT_EQ(request.buttons[2].button, Button::Open);
    EXPECT_EQ(request.buttons[2].text, "Reopen");
    EXPECT_EQ(request.default_button, Button::Open);
    EXPECT_TRUE(fun->file_changed_box_open());

    // Reopen: the new contents (the window has no unsaved changes: nothing more is asked).
    prompts.close_box(Button::Open);
    EXPECT_FALSE(fun->file_changed_box_open());
    // The first rewrite had two rows and the second had three. Three steps therefore mean that
    // Reopen read the file as it was when the box was answered, not as it was when the box came
    // up.
    EXPECT_EQ(view->nbsteps(), 3);
    EXPECT_FALSE(form->isWindowModified());

    // The next outside change shows a new box; "diff (compare)" compares, the name stays.
    write_text(path("a.csv"), "time,speed,valve\n0.0,1.0,0\n0.05,2.0,1\n0.1,3,1\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 5000));
    // Comparing attaches the changed file's speed as the partner of the shown speed. The view
    // keeps its own signals and file name.
    prompts.close_box(Button::Custom1);
    EXPECT_EQ(view->filename(), path("a.csv"));
    ASSERT_NE(view->get("speed")->cmp_obj(), nullptr);
    EXPECT_EQ(view->nbsteps(), 3);

    // Cancel changes nothing; an emptied file (being written) raises nothing.
    write_text(path("a.csv"), small_csv);
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 5000));
    prompts.close_box(Button::Cancel);
    // The file on disk now has the 4 rows of small_csv. Still showing 3 steps proves that Cancel
    // did not read it.
    EXPECT_EQ(view->nbsteps(), 3);
    write_text(path("a.csv"), "");
    settle();
    EXPECT_EQ(prompts.open_boxes(), 0u);
}

// Ways the watched file is replaced or lost, by another program or by our own saves. After
// each, the file the view shows is watched: the next outside rewrite raises exactly one box.
TEST_F(FunctionsTest, TheViewsFileStaysWatched) {
    // One way of replacing the watched file. After `replace` has run, the shared checks in `run`
    // expect `file` to be the sole watched path and the next outside write to raise one new box.
    struct Case {
        const char* name;
        // The file the view shows afterwards.
        const char* file;
        std::function<void(ScriptedPrompt&)> replace;
        // Whether the replacement itself raises a box (answered with Cancel).
        bool box;
    };
    const Case cases[] = {
        {"deleted and re-created while the check waits", "a.csv",
         [&](ScriptedPrompt&) {
             // The check waits on a timer, not on the window: once the deletion is noticed
             // (the watcher drops the path), the editor's new file appears before the check.
             ASSERT_TRUE(QFile::remove(path("a.csv")));
             // Waiting until the path has left the watch list makes sure that the deletion was
             // noticed. Writing earlier could look like a plain rewrite and would test another
             // path through the code.
             ASSERT_TRUE(QTest::qWaitFor([&] { return fun->watched_files().isEmpty(); }, 10000));
             write_text(path("a.csv"), small_csv);
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return fun->watched_files().contains(path("a.csv")); }, 10000));
             settle();
         },
         false},
        {"deleted for good, then saved", "a.csv",
         [&](ScriptedPrompt&) {
             // The capture starts before the deletion so that the debug record cannot slip past
             // it.
             LogCapture cap;
             const std::string missing = "File does not exists: " + path("a.csv").toStdString();
             ASSERT_TRUE(QFile::remove(path("a.csv")));
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return cap.contains(Level::Debug, missing); }, 10000));
             // The longer wait gives a repeated check time to log again. Exactly one record
             // afterwards shows that the missing file is reported once and not polled.
             settle(700);
             EXPECT_EQ(cap.messages(Level::Debug), std::vector<std::string>{missing});
             EXPECT_EQ(fun->watched_files(), QStringList());
             // The save creates the file anew. It must also start watching it again, and without a
             // box, because the change is our own.
             fun->savefile();
             ASSERT_TRUE(QFileInfo::exists(path("a.csv")));
             settle();
         },
         false},
        {"renamed over by another program", "a.csv",
         [&](ScriptedPrompt&) {
             write_text(path("new.tmp"), "time,speed,valve\n0.0,5.0,0\n0.05,6.0,1\n");
             // The rename puts another file under the watched name without a.csv being rewritten
             // in place. A watch tied to the old file would be lost here, so the path has to be
             // watched afresh.
             std::filesystem::rename(path("new.tmp").toStdString(), path("a.csv").toStdString());
             ASSERT_TRUE(QTest::qWaitFor([&] { return fun->file_changed_box_open(); }, 10000));
             settle();
         },
         true},
        {"saved as b.csv, then saved", "b.csv",
         [&](ScriptedPrompt& prompts) {
             prompts.answer_save(path("b.csv"));
             fun->dlg_savefileas();
             fun->savefile();
             settle();
         },
         false},
    };
    // One case at a time, so that a failed assertion ends only its own case.
    const auto run = [&](const Case& c) {
        // The files are put in place before the open, because opening starts the watch. The same
        // writes made afterwards would count as outside changes and raise a box.
        write_text(path("a.csv"), small_csv);
        QFile::remove(path("b.csv"));
        fun->file_open(path("a.csv"));
        ScriptedPrompt prompts;
        // An ASSERT inside `replace` returns from that lambda alone, so the box count below still
        // runs and may report a second failure for the same case.
        c.replace(prompts);
        ASSERT_EQ(prompts.open_boxes(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(prompts.calls().back().text, "a.csv has been changed.");
            prompts.close_box(Button::Cancel);
        }
        // Earlier prompts stay in the list: the "renamed over" case already has its answered box
        // and the "saved as" case its file dialog. Both have 1 call here and must have 2 after the
        // next write, while the other cases go from 0 to 1.
        const std::size_t before = prompts.calls().size();
        EXPECT_EQ(fun->watched_files(), QStringList{path(c.file)});

        write_text(path(c.file), "time,speed,valve\n0.0,7.0,0\n0.05,7.5,1\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 10000));
        // Gives a duplicate notification time to arrive, so that the count below proves one box
        // and not just a first one.
        settle();
        ASSERT_EQ(prompts.calls().size(), before + 1);
        EXPECT_EQ(prompts.calls().back().title, "Reload?");
        EXPECT_EQ(prompts.calls().back().text, QString::fromLatin1(c.file) + " has been changed.");
        prompts.close_box(Button::Cancel);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
        // The next case rewrites the files before it is ready for boxes.
        fun->stop_watching();
    }
}

// After Save As the old file is no longer the window's: another program changing it raises
// nothing, while a change of the new file does.
TEST_F(FunctionsTest, AfterSaveAsOnlyTheNewFileIsWatched) {
    fun->file_open(path("a.csv"));
    ScriptedPrompt prompts;
    prompts.answer_save(path("b.csv"));
    fun->dlg_savefileas();
    // The watch moves with the window's file name. The long wait after a.csv is rewritten would
    // expose a leftover watch on the old path.
    EXPECT_EQ(fun->watched_files(), QStringList{path("b.csv")});
    write_text(path("a.csv"), "time,speed,valve\n0.0,7.0,0\n0.05,7.5,1\n");
    settle(800);
    EXPECT_EQ(prompts.open_boxes(), 0u);
    write_text(path("b.csv"), "time,speed,valve\n0.0,7.0,0\n0.05,7.5,1\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 10000));
    EXPECT_EQ(prompts.calls().back().text, "b.csv has been changed.");
    prompts.close_box(Button::Cancel);
}

// A "Reload?" box that came up for a.csv acts on a.csv, also when the window was saved as
// b.csv while the box was open.
TEST_F(FunctionsTest, TheBoxActsOnTheFileItNames) {
    const QByteArray changed = "time,speed,valve\n0.0,7.0,0\n0.05,7.5,1\n0.1,8.0,1\n";
    // The answer to the box and the state it must lead to. The old a.csv has 4 steps and the
    // changed one 3, so the step count tells which data the view holds: 3 after Reopen, 4 after a
    // compare.
    const struct {
        Button answer;
        QString filename; // the window's file afterwards
        int nbsteps;
        bool compared;
    } cases[] = {
        {Button::Open, "a.csv", 3, false},
        {Button::Custom1, "b.csv", 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(orv::button_name(c.answer));
        write_text(path("a.csv"), small_csv);
        QFile::remove(path("b.csv"));
        fun->file_open(path("a.csv"));
        ScriptedPrompt prompts;
        write_text(path("a.csv"), changed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return prompts.open_boxes() == 1; }, 10000));
        EXPECT_EQ(prompts.calls().back().text, "a.csv has been changed.");
        // The view still holds the 4 steps of the old a.csv; saved as b.csv.
        prompts.answer_save(path("b.csv"));
        // Save As runs while the box for a.csv is still open. From here on the window's file and
        // the file named in the box differ, which is the situation under test.
        fun->dlg_savefileas();
        ASSERT_EQ(view->filename(), path("b.csv"));
        prompts.close_box(c.answer);
        EXPECT_EQ(view->filename(), path(c.filename));
        EXPECT_EQ(view->nbsteps(), c.nbsteps);
        const auto& partner = view->get("speed")->cmp_obj();
        ASSERT_EQ(partner != nullptr, c.compared);
        // At step 2 the changed a.csv has 8.0, while b.csv was saved from the old signals and has
        // 2.25. The value therefore identifies the file that was read for the comparison.
        if (c.compared) {
            // Compared against the changed a.csv, not against b.csv.
            EXPECT_EQ(static_cast<const orv::model::Asig&>(*partner).get(2), 8.0);
        }
        fun->stop_watching();
    }
}

TEST_F(FunctionsTest, ExportSuggestsANameAndWritesTheSelection) {
    // Just the last extension of the file name is cut before "_export" is added. A dot in a folder
    // name does not count, a leading dot is part of the name, and "/d/a.b.hdf5" loses ".hdf5" but
    // keeps ".b".
    EXPECT_EQ(orv::app::Functions::export_name("/d/a.csv"), "/d/a_export");
    EXPECT_EQ(orv::app::Functions::export_name("/d.x/a"), "/d.x/a_export");
    EXPECT_EQ(orv::app::Functions::export_name("/d/.hidden"), "/d/.hidden_export");
    EXPECT_EQ(orv::app::Functions::export_name("/d/a.b.hdf5"), "/d/a.b_export");

    write_text(path("three.csv"), "time,x,y,z\n0.0,1,2,3.5\n0.001,4,5,6.5\n0.002,7,8,9.5\n");
    fun->file_open(path("three.csv"));
    ASSERT_EQ(view->size(), 3u);
    {
        ScriptedPrompt prompts;
        prompts.answer_save(path("three_export.csv"));
        fun->export_selected({view->get("x"), view->get("z")});
        const auto& call = prompts.calls().at(0);
        EXPECT_EQ(call.title, "Export as");
        EXPECT_EQ(std::get<orv::FileRequest>(call.request).directory, path("three_export"));
    }
    // An export is a copy on the side. Unlike Save As, it changes neither the window's file name
    // nor the recent list.
    EXPECT_EQ(view->filename(), path("three.csv"));
    EXPECT_EQ(orv::settings::recent(), QStringList{path("three.csv")});
    Form second;
    second.fun->file_open(path("three_export.csv"));
    EXPECT_EQ(names(*second.view), (std::vector<std::string>{"x", "z"}));
    EXPECT_EQ(second.view->period(), view->period());

    // Cancelled: nothing written.
    ScriptedPrompt prompts;
    // A nullopt answer stands for a cancelled file dialog.
    prompts.answer_save(std::nullopt);
    fun->export_selected({view->get("y")});
    EXPECT_FALSE(QFileInfo::exists(path("three_export.hdf5")));
}

TEST_F(FunctionsTest, SetLengthAsksToUnlock) {
    const double before = view->get_lenght();
    {
        ScriptedPrompt prompts;
        // The answers are used in the order the command asks: first the new length, then whether
        // to unlock. No must leave length, lock and modified mark untouched.
        prompts.answer_double(10.0).answer(Button::No);
        fun->dlg_set_lenght();
        const auto& input = std::get<orv::DoubleInputRequest>(prompts.calls().at(0).request);
        EXPECT_EQ(input.title, "set new waveform lenght");
        EXPECT_EQ(input.label, "seconds");
        // The dialog starts with the present length: 1400 steps of 50 ms are 70 s.
        EXPECT_DOUBLE_EQ(input.value, 70.0);
        EXPECT_EQ(input.minimum, 0.0);
        EXPECT_EQ(input.decimals, 1);
        EXPECT_EQ(prompts.calls().at(1).title, "Signal is locked");
    }
    EXPECT_DOUBLE_EQ(view->get_lenght(), before);
    EXPECT_TRUE(view->locked());
    EXPECT_FALSE(form->isWindowModified());
    {
        ScriptedPrompt prompts;
        // The input is cancelled, so no answer is queued for the lock question, which belongs to a
        // given length.
        prompts.answer_double(std::nullopt);
        fun->dlg_set_lenght();
    }
    {
        ScriptedPrompt prompts;
        prompts.answer_double(10.0).answer(Button::Yes);
        fun->dlg_set_lenght();
    }
    // 10 s at 50 ms per step are 200 steps.
    EXPECT_EQ(view->nbsteps(), 200);
    EXPECT_TRUE(form->isWindowModified());
}

TEST_F(FunctionsTest, SetPeriodAndResample) {
    orv::model::SignalContainer c;
    c.add_signal(orv::model::Asig::create(1000, "a", "", orv::model::SamplePeriod(1, "ms")));
    c.add_stepsmarker(500, "m");
    view->load_allsig(c);
    const auto choose = [this](int value, const char* unit, bool ok) {
        fun->set_dialog_runner([=](QDialog& d) {
            auto& dialog = dynamic_cast<orv::dialogs::SetPeriodDlg&>(d);
            dialog.spinBox->setValue(value);
            dialog.comboBox->setCurrentText(QString::fromLatin1(unit));
            return ok ? QDialog::Accepted : QDialog::Rejected;
        });
    };
    // Cancel changes nothing, also for resampling.
    choose(2, "ms", false);
    fun->set_period_dlg();
    fun->resample_dlg();
    EXPECT_EQ(view->period().repr(), "1ms");
    {
        ScriptedPrompt prompts;
        // The loaded signals are locked, so changing the period asks once. The Yes unlocks them
        // for the resample further down as well.
        prompts.answer(Button::Yes);
        choose(2, "ms", true);
        fun->set_period_dlg();
    }
    EXPECT_EQ(view->period().repr(), "2ms");
    // Setting a period keeps the samples and stretches time: 1000 steps of 2 ms last 2 s, where
    // they lasted 1 s before.
    EXPECT_EQ(view->nbsteps(), 1000);
    EXPECT_DOUBLE_EQ(view->get_lenght(), 2.0);
    EXPECT_EQ(form->label_period->text(), "2ms");

    QString heading;
    // The unit is left alone here. The result below fits 6 ms, so the dialog must have been preset
    // with the unit of the current period.
    fun->set_dialog_runner([&](QDialog& d) {
        auto& dialog = dynamic_cast<orv::dialogs::SetPeriodDlg&>(d);
        heading = dialog.label->text();
        dialog.spinBox->setValue(6);
        return QDialog::Accepted;
    });
    fun->resample_dlg(); // already unlocked
    EXPECT_EQ(heading, "set new period and resample");
    // Resampling keeps the time and changes the number of steps: 2 s in steps of 6 ms give 333.3,
    // cut to 333. The marker at step 500 lies at 1000 ms, which is 166.7 steps and becomes 166.
    // The zoom is set to the whole new range, 0 to 332.
    EXPECT_EQ(view->nbsteps(), 333);
    EXPECT_EQ(view->get_stepsmarkers().at(0).step, 166);
    EXPECT_EQ(view->get_zoom(), (std::pair<std::int64_t, std::int64_t>{0, 332}));
}

// A length or period the signals cannot take (fewer than 2 steps, more samples than the memory
// holds) is refused in a box that says why, and the signals stay as they were.
TEST_F(FunctionsTest, RefusedLengthsAndPeriodsChangeNothing) {
    const auto resample_to = [this](int value, const char* unit) {
        fun->set_dialog_runner([=](QDialog& d) {
            auto& dialog = dynamic_cast<orv::dialogs::SetPeriodDlg&>(d);
            dialog.spinBox->setValue(value);
            dialog.comboBox->setCurrentText(QString::fromLatin1(unit));
            return QDialog::Accepted;
        });
        fun->resample_dlg();
    };
    // `command` queues its own answers and then runs, since the cases ask different questions
    // before the refusal. `reason` is a part of the message and not its full text.
    struct Case {
        const char* name;
        std::function<void(ScriptedPrompt&)> command;
        const char* reason;
    };
    const Case cases[] = {
        {"set length 0.01 s",
         [this](ScriptedPrompt& p) {
             // 0.01 s is a fifth of one 50 ms step, so fewer than 2 steps would be left. The first
             // answer is the length, the second closes the refusal box.
             p.answer_double(0.01).answer(Button::Ok);
             fun->dlg_set_lenght();
         },
         "signals need at least 2 steps"},
        // 1400 x 50 ms = 70 s: 0 steps of 1 h
        {"resample to 1 h",
         [&](ScriptedPrompt& p) {
             p.answer(Button::Ok);
             resample_to(1, "h");
         },
         "signals need at least 2 steps"},
        // 7e13 steps of 1 ps
        {"resample to 1 ps",
         [&](ScriptedPrompt& p) {
             p.answer(Button::Ok);
             resample_to(1, "ps");
         },
         "do not fit in memory"},
    };
    // With the signals unlocked, no lock question comes in between, and the queued Ok goes to the
    // refusal.
    view->set_locked(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt prompts;
        c.command(prompts);
        ASSERT_FALSE(prompts.calls().empty());
        // The refusal is the last prompt in every case, but not the first: setting the length asks
        // for the number before it.
        const orv::test::PromptCall& box = prompts.calls().back();
        EXPECT_EQ(box.title, "orvalis");
        EXPECT_NE(box.text.toStdString().find(c.reason), std::string::npos)
            << box.text.toStdString();
        EXPECT_EQ(view->nbsteps(), 1400);
        EXPECT_EQ(view->period().repr(), "50ms");
        EXPECT_EQ(view->get("sig1")->data_length(), 1400);
        EXPECT_FALSE(form->isWindowModified());
    }
}

// Commands that change the number of steps leave the cursor and its readouts inside the
// signals: a resample to fewer steps keeps the cursor on the last step, a shorter length
// takes it back to the start.
TEST_F(FunctionsTest, CursorReadoutsFollowTheNewLength) {
    // A command with the cursor position before it and the expected step count, cursor and time
    // readout after it. Both cases start on the last step, where a shorter signal leaves the
    // cursor outside.
    struct Case {
        const char* name;
        bool thousand_at_1ms; // otherwise the dummy signals (1400 steps at 50 ms)
        std::int64_t cursor;
        std::function<void()> command;
        std::int64_t nbsteps;
        std::int64_t step;
        const char* time;
    };
    const Case cases[] = {
        {"resample 1 ms -> 3 ms", true, 999,
         [this] {
             fun->set_dialog_runner([](QDialog& d) {
                 auto& dialog = dynamic_cast<orv::dialogs::SetPeriodDlg&>(d);
                 dialog.spinBox->setValue(3);
                 dialog.comboBox->setCurrentText(QStringLiteral("ms"));
                 return QDialog::Accepted;
             });
             // 1000 steps of 1 ms become 333 steps of 3 ms. Step 999 would map to 333, one past
             // the end, so the cursor is held at 332, which is 332 x 3 ms = 0.996 s.
             fun->resample_dlg();
         },
         333, 332, " t= 0.996 s"},
        {"set length 10 s", false, 1399,
         [this] {
             ScriptedPrompt prompts;
             // 10 s at 50 ms leave 200 steps, and the cursor at 1399 goes to 0 instead of the new
             // last step 199.
             prompts.answer_double(10.0);
             fun->dlg_set_lenght();
         },
         200, 0, " t= 0.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.thousand_at_1ms) {
            orv::model::SignalContainer all;
            all.add_signal(
                orv::model::Asig::create(1000, "a", "", orv::model::SamplePeriod(1, "ms")));
            view->load_allsig(all);
        } else {
            view->load_allsig(orv::dialogs::make_dummy());
        }
        // Unlocking comes after the load and before the command, so the command runs without
        // asking about the lock.
        view->set_locked(false);
        view->set_actualstep(c.cursor);
        ASSERT_EQ(form->label_step->text().toStdString(), "step:" + std::to_string(c.cursor));
        c.command();
        ASSERT_EQ(view->nbsteps(), c.nbsteps);
        EXPECT_EQ(view->actualstep(), c.step);
        EXPECT_EQ(form->label_step->text().toStdString(), "step:" + std::to_string(c.step));
        EXPECT_EQ(form->label_time->text().toStdString(), c.time);
    }
}

// The file information window shows what the last open recorded: nothing for the start-up
// signals, the path and size of an opened file.
TEST_F(FunctionsTest, FileInfoAfterAnOpen) {
    // 12 bytes of heading and 127 rows of 12 bytes: 1536 bytes.
    QByteArray csv = "time,value1\n";
    // Each row keeps the same width because the time stays below 1 and i % 10 keeps the value at
    // one digit before the point: "0.000,0.500" and a newline are 12 bytes.
    for (int i = 0; i < 127; ++i) {
        csv += QByteArray::number(i * 0.001, 'f', 3) + ',' +
               QByteArray::number(i % 10 + 0.5, 'f', 3) + '\n';
    }
    ASSERT_EQ(csv.size(), 1536);
    write_text(path("k.csv"), csv);
    const std::string k = path("k.csv").toStdString();
    struct Case {
        const char* name;
        QString file; // empty: no file opened
        QString label_path;
        QString label_size;
        std::string notes;
    };
    // The start-up case must come first, since both cases share one window and an open cannot be
    // undone. 1536 bytes are shown as 1536 / 1024 = 1.50 KB.
    const Case cases[] = {
        {"start-up signals", {}, "", "", "{'dat_format': '', 'filename': None, 'filesize': None}"},
        {"a CSV of 1536 bytes", path("k.csv"), path("k.csv"), "1.50 KB",
         "{'dat_format': '', 'filename': '" + k + "', 'filesize': '1.50 KB'}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.isEmpty()) {
            fun->file_open(c.file);
            ASSERT_EQ(view->filename(), c.file);
        }
        // The command returns with the window still open, so the dialog is looked up among the
        // form's children.
        fun->dlg_project_info();
        auto* info = form->findChild<orv::dialogs::InfoDialog*>();
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->isVisible());
        EXPECT_EQ(info->label_path->text().toStdString(), c.label_path.toStdString());
        EXPECT_EQ(info->label_size->text().toStdString(), c.label_size.toStdString());
        EXPECT_EQ(info->plainTextEdit_notes->toPlainText().toStdString(), c.notes);
        // findChild returns the first match. Deleting the dialog makes sure that the next case
        // finds its own and not this one.
        delete info;
    }
}

TEST_F(FunctionsTest, ViewFiles) {
    {
        LogCapture cap;
        fun->save_view(); // no file yet
        EXPECT_EQ(cap.messages(Level::Warning).size(), 1u);
    }
    write_text(path("three.csv"), "time,x,y,z\n0.0,1,2,3.5\n0.001,4,5,6.5\n0.002,7,8,9.5\n");
    fun->file_open(path("three.csv"));
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Close);
        fun->restore_view();
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "Upps..");
        EXPECT_EQ(prompts.calls()[0].text,
                  path("three.csv.ini") + "\nFile with stored view is missing.");
        const auto& request = std::get<orv::MessageRequest>(prompts.calls()[0].request);
        ASSERT_EQ(request.buttons.size(), 1u);
        EXPECT_EQ(request.buttons[0].button, Button::Close);
    }
    // Saving the view stores the names of the signals that still have a row, as a JSON list in a
    // file named after the data file with ".ini" appended.
    view->hide({view->get("y")});
    fun->save_view();
    EXPECT_EQ(read_text(path("three.csv.ini")).trimmed(), R"(["x", "z"])");
    // A plain open shows all three signals again. Hidden rows come back only through
    // restore_view(), which takes y out of the table once more.
    fun->file_open(path("three.csv"));
    EXPECT_EQ(form->ui.tableWidget->rowCount(), 3);
    fun->restore_view();
    EXPECT_EQ(form->ui.tableWidget->get_signallist(),
              (std::vector<orv::model::SignalPtr>{view->get("x"), view->get("z")}));
}

TEST_F(FunctionsTest, EditorAndOptionsCheckTheSelection) {
    ScriptedPrompt prompts;
    // One Ok for each refusal: the editor with no signal, the editor with two, and the properties
    // with two.
    prompts.answer(Button::Ok).answer(Button::Ok).answer(Button::Ok);
    fun->dlg_signal_editor({});
    fun->dlg_signal_editor({view->at(0), view->at(1)});
    fun->dlg_sig_properties({view->at(0), view->at(1)});
    ASSERT_EQ(prompts.calls().size(), 3u);
    EXPECT_EQ(prompts.calls()[0].title, "orvalis");
    EXPECT_EQ(prompts.calls()[0].text, "no signal names selected");
    EXPECT_EQ(prompts.calls()[1].text, "cannot edit more than one signal !");
    EXPECT_EQ(prompts.calls()[2].text, "multiple signals selected!\nThis is not implemented");
    EXPECT_EQ(std::get<orv::MessageRequest>(prompts.calls()[2].request).icon,
              orv::MessageIcon::Information);
}

// The per-signal dialogs open as non-modal children of the window, one per command; the
// threshold refuses a binary signal in the command too, the editor a signal without a row.
TEST_F(FunctionsTest, SignalDialogsOpenAndCheckTheirSignal) {
    fun->file_open(path("a.csv"));
    const auto speed = view->get("speed");
    const auto valve = view->get("valve");
    // The unused pointer parameter only carries the dialog type, so a call passes a typed null
    // pointer. Direct children are counted, which leaves out dialogs nested deeper.
    const auto count = [this]<class D>(D*) {
        return form->findChildren<D*>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    // With two signals given, the threshold takes the first one, speed, which is analog. An empty
    // selection opens the shift dialog for every signal but opens neither a threshold nor an
    // options dialog, hence one of each below.
    fun->dlg_threshold({speed, valve});
    fun->dlg_sig_properties({valve});
    fun->dlg_shift({});
    fun->dlg_threshold({});
    fun->dlg_sig_properties({});
    EXPECT_EQ(count(static_cast<orv::dialogs::ThresholdDialog*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<orv::dialogs::SignalOptionsDialog*>(nullptr)), 1);
    EXPECT_EQ(count(static_cast<orv::dialogs::ShiftDialog*>(nullptr)), 1);
    for (QDialog* d : form->findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (d->inherits("orv::dialogs::ThresholdDialog") ||
            d->inherits("orv::dialogs::SignalOptionsDialog") ||
            d->inherits("orv::dialogs::ShiftDialog")) {
            EXPECT_TRUE(d->isVisible());
            EXPECT_FALSE(d->isModal());
            EXPECT_TRUE(d->testAttribute(Qt::WA_DeleteOnClose));
        }
    }
    ScriptedPrompt prompts;
    prompts.answer(Button::Ok).answer(Button::Ok);
    // The first signal decides. valve is binary, so the command refuses although speed, second in
    // the list, would do.
    fun->dlg_threshold({valve, speed});
    // The editor works on a table row. Hiding speed removes its row while the signal stays in the
    // view, and the command has to say so.
    view->hide({speed});
    fun->dlg_signal_editor({speed});
    ASSERT_EQ(prompts.calls().size(), 2u);
    EXPECT_EQ(prompts.calls()[0].text, "A threshold needs an analog signal: valve is binary.");
    EXPECT_EQ(prompts.calls()[1].text,
              "speed has no row in the table (it is hidden): show it to edit it.");
    EXPECT_EQ(count(static_cast<orv::dialogs::ThresholdDialog*>(nullptr)), 1);

    // A reload takes the signals away: the dialogs of them close, the shift of "every signal"
    // stays and works on the new ones.
    fun->reload_openedfile();
    // Dialogs that delete themselves on close are destroyed by a deferred event. Sending it here
    // removes them at once, otherwise findChildren could still count closed dialogs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count(static_cast<orv::dialogs::ThresholdDialog*>(nullptr)), 0);
    EXPECT_EQ(count(static_cast<orv::dialogs::SignalOptionsDialog*>(nullptr)), 0);
    EXPECT_EQ(count(static_cast<orv::dialogs::ShiftDialog*>(nullptr)), 1);
}

// Rows dragged into another order: the commands that work on "the first selected signal" take
// the topmost selected row on screen, and those that keep the selection's order keep the order
// on screen.
TEST_F(FunctionsTest, TheFirstSelectedSignalIsTheTopmostOnScreen) {
    write_text(path("three.csv"), "time,a,b,c\n0,0,5,9\n1,1,6,8\n2,2,7,7\n3,3,8,6\n");
    fun->file_open(path("three.csv"));
    orv::widgets::Ctablewidget* table = form->ui.tableWidget;
    // Row "c" dragged to the top: c, a, b on screen; "a" and "c" selected.
    table->verticalHeader()->moveSection(2, 0);
    // Moving a header section changes the order on screen and not the row numbers, so item(0, 0)
    // is still "a" and item(2, 0) still "c". The selection made here is a and c, which has to come
    // back as c, a.
    table->item(0, 0)->setSelected(true);
    table->item(2, 0)->setSelected(true);
    std::vector<std::string> selected;
    for (const auto& sig : view->twselected()) {
        selected.push_back(sig->name());
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"c", "a"}));

    // Returns the label of the sole dialog of a type, or a text such as "2 dialogs", so that a
    // wrong count appears in the failure message instead of reading a dialog that is not there.
    const auto shown = [this]<class D>(D*) {
        const auto dialogs = form->findChildren<D*>(QString(), Qt::FindDirectChildrenOnly);
        return dialogs.size() == 1 ? dialogs[0]->label->text()
                                   : QString("%1 dialogs").arg(dialogs.size());
    };
    fun->dlg_threshold(view->twselected());
    EXPECT_EQ(shown(static_cast<orv::dialogs::ThresholdDialog*>(nullptr)), "c");
    fun->dlg_data_view(view->twselected());
    EXPECT_EQ(shown(static_cast<orv::dialogs::DataViewDialog*>(nullptr)), "c");

    // An export writes the columns in the order on screen.
    {
        ScriptedPrompt prompts;
        prompts.answer_save(path("export.csv"));
        // The order of the signals passed in becomes the order of the columns, so the file reads
        // back as c, a although it was loaded as a, b, c.
        fun->export_selected(view->twselected());
    }
    Form second;
    second.fun->file_open(path("export.csv"));
    EXPECT_EQ(names(*second.view), (std::vector<std::string>{"c", "a"}));
}

// Plug-in entries come from the registry, which learns the selection.
TEST_F(FunctionsTest, PluginEntriesComeFromTheRegistry) {
    auto& manager = orv::formats::PluginActionManager::instance();
    int runs = 0;
    manager.add_action(std::make_shared<orv::formats::PluginAction>(
        orv::formats::PluginAction{"Measure", [&runs] { ++runs; }, ":/icons/ikony/signal.png"}));
    const std::vector<orv::model::SignalPtr> one{view->at(1)};
    // Asking for the entries also hands the selection to the manager, which the next check
    // confirms. Plug-in actions take no argument, so this is how they can learn what they should
    // work on.
    const std::vector<orv::widgets::PluginEntry> entries = fun->plugin_entries(one);
    EXPECT_EQ(manager.selected(), one);
    // Searches by text because the manager is shared and may hold other actions, which makes the
    // position of the entry uncertain.
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [](const auto& e) { return e.text == "Measure"; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->icon, ":/icons/ikony/signal.png");
    it->run();
    EXPECT_EQ(runs, 1);
}

TEST_F(FunctionsTest, ReloadAndCompare) {
    fun->reload_openedfile(); // no file: nothing
    EXPECT_EQ(names(*view), (std::vector<std::string>{"sig1", "sig2"}));
    fun->file_open(path("a.csv"));
    // The steps of b.csv are 25 ms apart, half the 50 ms of a.csv, so the two files cannot be
    // compared step by step as they are.
    write_text(path("b.csv"), "time,speed\n0.0,1\n0.025,2\n0.05,3\n");
    LogCapture cap;
    fun->openfiletocompare(path("b.csv"));
    // The other file has half the period: the view is resampled and becomes modified.
    EXPECT_EQ(view->period().repr(), "25ms");
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_FALSE(cap.messages(Level::Warning).empty());
    EXPECT_EQ(view->filename(), path("a.csv"));
    EXPECT_NE(view->get("speed")->cmp_obj(), nullptr);
    {
        ScriptedPrompt prompts;
        // The resampling marked the view as modified, so the reload asks before it throws that
        // away. After Discard the 50 ms of the file are back.
        prompts.answer(Button::Discard);
        fun->reload_openedfile();
    }
    EXPECT_EQ(view->period().repr(), "50ms");
    EXPECT_FALSE(form->isWindowModified());
}

// The picture dialog opens without blocking, for the signals given or else the table's
// selection; the table reaches it through its command interface.
TEST_F(FunctionsTest, PictureOpensForTheGivenOrSelectedSignals) {
    fun->file_open(path("a.csv"));
    orv::widgets::CellCommands& commands = *form->ui.tableWidget->commands();
    // The first call names its signal. The second passes none and must take the table's selection,
    // row 0, which is speed.
    commands.dlg_screenshot({view->get("valve")});
    form->ui.tableWidget->item(0, 0)->setSelected(true);
    commands.dlg_screenshot({});
    // Relies on findChildren listing the dialogs in the order they were created, so index 0
    // belongs to the call for valve.
    const auto dialogs = form->findChildren<orv::dialogs::Screenshot*>();
    ASSERT_EQ(dialogs.size(), 2);
    for (auto* dialog : dialogs) {
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
    }
    EXPECT_EQ(dialogs[0]->selected(), std::vector<orv::model::SignalPtr>{view->get("valve")});
    EXPECT_EQ(dialogs[1]->selected(), std::vector<orv::model::SignalPtr>{view->get("speed")});
}

// A printer that cannot write its file is reported in the message window, with the error, and
// nothing is opened.
TEST_F(FunctionsTest, PrintFailureIsReported) {
    QStringList opened;
    // Replaces the step that opens the printed file, so that the test records the path instead of
    // starting a viewer.
    fun->set_file_opener([&opened](const QString& f) { opened << f; });
    ScriptedPrompt prompts;
    // The folder "missing" does not exist, so the PDF cannot be written. The command must not
    // create the folder either.
    prompts.answer_print(path("missing/a.pdf"));
    LogCapture logs;
    fun->dlg_print_me();
    ASSERT_EQ(logs.messages(Level::Error), std::vector<std::string>{"Cannot print"});
    EXPECT_NE(logs.records().back().error.find("OSError"), std::string::npos)
        << logs.records().back().error;
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(FunctionsTest, PlotCommandsOpenTheirWindowsBesideTheMainWindow) {
    fun->file_open(path("a.csv"));
    view->allsig().add_stepsmarker(2, "m");
    const auto speed = view->get("speed");
    const auto valve = view->get("valve");
    // The three commands have the same signature and can be called through member pointers. Each
    // one gets an empty selection.
    for (const auto& command : {&Functions::dlg_show_pyplot, &Functions::dlg_show_pyplotxy,
                                &Functions::dlg_show_pyplotspectrum}) {
        (fun->*command)({}); // nothing selected: no window
    }
    EXPECT_TRUE(form->findChildren<orv::dialogs::AbstractViewWidget*>().isEmpty());

    fun->dlg_show_pyplot({speed, valve});
    fun->dlg_show_pyplotxy({speed, speed});
    fun->dlg_show_pyplotspectrum({speed});
    // findChildren also matches derived classes. One hit with three plots open shows that the XY
    // and spectrum windows are not kinds of ViewWidget.
    const auto plots = form->findChildren<orv::dialogs::ViewWidget*>();
    ASSERT_EQ(plots.size(), 1);
    EXPECT_TRUE(plots[0]->isVisible());
    // The plot is a child of the form and still a window of its own, so it does not appear inside
    // the main window.
    EXPECT_TRUE(plots[0]->isWindow());
    // The file name as figure title, the file marker on both axes.
    auto* title = qobject_cast<QCPTextElement*>(plots[0]->canvas->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), path("a.csv"));
    // The single marker at step 2 is drawn once for each of the two signals, which makes 2 items.
    EXPECT_EQ(plots[0]->canvas->itemCount(), 2);
    EXPECT_EQ(form->findChildren<orv::dialogs::XYViewWidget*>().size(), 1);
    EXPECT_EQ(form->findChildren<orv::dialogs::ViewWidget_spectrum*>().size(), 1);
}

TEST_F(FunctionsTest, RefreshAfterAnotherFileWasOpenedShowsAnEmptyPlot) {
    fun->file_open(path("a.csv"));
    fun->dlg_show_pyplot(view->signals());
    auto* plot = form->findChild<orv::dialogs::ViewWidget*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->canvas->graphCount(), 2);
    // The new file has a signal with the same name, speed, but it is another object. The old plot
    // must not pick it up by name: after the refresh it has no graphs and its note says that the
    // signals left the view.
    write_text(path("b.csv"), "time,speed\n0.0,1\n0.025,2\n0.05,3\n");
    fun->file_open(path("b.csv"));
    plot->refresh();
    EXPECT_EQ(plot->canvas->graphCount(), 0);
    EXPECT_TRUE(plot->note().contains("left the view")) << plot->note().toStdString();
}

// Needs no window, so it is a plain test without the fixture. An empty list has neither kind, and
// the mixed list has both although the binary signal comes first.
TEST(PlotCommands, HasAnalogAndHasBinary) {
    using orv::widgets::PlotCommands;
    const orv::model::SignalPtr a = orv::model::Asig::create(3, "a");
    const orv::model::SignalPtr b = orv::model::Bsig::create(3, "b");
    struct Case {
        std::vector<orv::model::SignalPtr> list;
        bool analog;
        bool binary;
    };
    for (const Case& c : {Case{{}, false, false}, Case{{a}, true, false}, Case{{b}, false, true},
                          Case{{b, a}, true, true}}) {
        EXPECT_EQ(PlotCommands::has_analog(c.list), c.analog) << c.list.size();
        EXPECT_EQ(PlotCommands::has_binary(c.list), c.binary) << c.list.size();
    }
}

} // namespace
