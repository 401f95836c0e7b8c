/*
 * Tests the main window from outside: a case builds a Form, drives it through actions, typed keys,
 * drops or menu events, and checks the readouts, the view, the dialogs and the stored settings.
 * Questions to the user are answered in advance by a ScriptedPrompt that must be alive while the
 * command runs. Files live in the fixture's private folder, and the fixture empties the settings
 * before a test starts. Dialogs that are deleted later are gone only once the deferred deletions
 * have been sent by hand.
 */
#include "app/form.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "app/functions.h"
#include "app_fixture.h"
#include "base/log.h"
#include "base/no_events.h"
#include "base/settings.h"
#include "dialogs/add_signal_dialog.h"
#include "dialogs/data_view_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/jump_dialog.h"
#include "dialogs/set_period_dlg.h"
#include "dialogs/shift_dialog.h"
#include "dialogs/signal_list_dialog.h"
#include "formats/file_manager.h"
#include "model/asig.h"
#include "model/pending_samples.h"
#include "support/scripted_prompt.h"
#include "widgets/ctablewidget.h"
#include "widgets/measure_panel.h"
#include "widgets/timediff_button.h"

namespace {

using orv::Button;
using orv::app::Form;
using orv::app::test::AppTest;
using orv::test::ScriptedPrompt;

// Compares the rendered pixels, because QIcon has no equality operator. The null test keeps an
// unset icon from matching a path that yields no picture, since two empty images compare equal.
bool same_icon(const QIcon& icon, const QString& path) {
    return !icon.isNull() && icon.pixmap(24).toImage() == QIcon(path).pixmap(24).toImage();
}

class FormTest : public AppTest {};

// Drops go straight to the handlers: Qt delivers drop events only during a real drag.
struct DropForm : Form {
    using Form::dragEnterEvent;
    using Form::dropEvent;
};

// Actions are looked up by object name, so the names in the table must be the ones the window
// gives them. Texts and tips are compared to the letter, down to the trailing blank in "Open
// signal File "; a changed string in the window needs the same change here.
TEST_F(FormTest, ActionsAsTheTableSays) {
    Form form;
    struct Row {
        const char* name;
        const char* text;
        const char* tip; // expected status tip ("" for none)
        const char* shortcut;
        const char* icon; // "" for none
        bool enabled;
        bool checkable;
    };
    // The enabled column describes a window that was just made: actionRemove_signal is the one row
    // that is disabled then. The two checkable rows are the ones that toggle a window state, full
    // screen and transparency.
    const Row rows[] = {
        {"actionInfo", "&Info", "Information about this file", "", "dialog-information", true,
         false},
        {"actionNew", "&New", "Create a new waveform file", "Ctrl+N", "document-new", true, false},
        {"actionOpen", "&Open", "Open signal File ", "Ctrl+O", "document-open-folder", true, false},
        {"actionSave", "&Save", "", "Ctrl+S", "document-save", true, false},
        {"actionSave_as", "Save &As", "", "Ctrl+Shift+S", "document-save-as", true, false},
        {"actionRefresh", "R&eload", "reload file", "F5", "task-recurring", true, false},
        {"actionExit", "E&xit", "Exit", "Ctrl+Q", "application-exit", true, false},
        {"actionLock_Unlock_all", "&Unlock edit", "Unlock signals for editing", "", "", true,
         false},
        {"actionEdit_signal", "&Edit signal", "", "F4", "applications-utilities", true, false},
        {"actionAdd_signal", "Add s&ignal", "Add a new signal", "Ctrl+I", "edit_add", true, false},
        {"actionRemove_signal", "Remove &signal", "Remove signal", "", "edit_remove", false, false},
        {"actionWaveform_lenght", "Set &length", "Adjust lenght (resize)", "", "", true, false},
        {"actionSetperiod", "Set &period",
         "Change signal period to new value. Lenght then will be shorter or longer, but with "
         "same number of data-points",
         "", "", true, false},
        {"actionShift", "Shift", "", "", "", true, false},
        {"actionResample", "&Resample",
         "change period to new value. Signal lenght will be same as before, but there will be "
         "more or less datapoints. Uses linear interpolation.",
         "", "", true, false},
        {"actionJump", "&Jump", "Move time cursor to exact value", "J", "", true, false},
        {"actionSave_view", "&Save view", "", "", "", true, false},
        {"actionRestore_view", "&Restore view", "", "", "", true, false},
        {"actionLoad_file", "&Load file", "Load file for compare", "", "edit-copy", true, false},
        {"actionFullscreen", "&Fullscreen", "", "F11", "view-fullscreen", true, true},
        {"actionTransparent", "&Transparent", "", "", "draw-triangle3", true, true},
        {"actionShow_signal_table", "&Signal table",
         "Show table of all signals and hide/unhide them", "Ctrl+F", "format-list-unordered", true,
         false},
        {"actionPreferences", "&Preferences", "", "", "configure", true, false},
        {"actionHelp", "&Pdf manual", "Show help", "F1", "help-contents", true, false},
        {"actionAbout_Qt", "&About Qt", "About used Qt4 liblary", "", "qtcreator_logo_24", true,
         false},
        {"actionAbout", "A&bout sw", "About this software", "", "signal", true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto* action = form.findChild<QAction*>(r.name);
        // The assertion ends the whole test at a missing action, because the lines below
        // dereference the pointer. The expectations after it let the loop go on, so one run
        // reports the differences of several rows.
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), r.text);
        EXPECT_EQ(action->statusTip(), r.tip);
        // An empty string makes an empty key sequence, so the rows with "" also check that no
        // shortcut is set.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut)));
        if (*r.icon != '\0') {
            EXPECT_TRUE(
                same_icon(action->icon(), QStringLiteral(":/icons/ikony/%1.png").arg(r.icon)));
        } else {
            EXPECT_TRUE(action->icon().isNull());
        }
        EXPECT_EQ(action->isEnabled(), r.enabled);
        EXPECT_EQ(action->isCheckable(), r.checkable);
    }
    // Qt derives the icon text and the tool tip from the action's text when none is set, and drops
    // the mnemonic ampersand on the way: "E&xit" gives "Exit".
    EXPECT_EQ(form.ui.actionExit->iconText(), "Exit");
    EXPECT_EQ(form.ui.actionExit->toolTip(), "Exit");
    EXPECT_EQ(form.ui.actionLock_Unlock_all->toolTip(), "Unlock edit");
    EXPECT_FALSE(form.ui.actionRun_plugin->statusTip().isEmpty());
    // On macOS these roles move the entries into the application menu; the menu lists checked
    // elsewhere in these tests do not show them.
    EXPECT_EQ(form.ui.actionPreferences->menuRole(), QAction::PreferencesRole);
    EXPECT_EQ(form.ui.actionAbout_Qt->menuRole(), QAction::AboutQtRole);
    EXPECT_EQ(form.ui.actionAbout->menuRole(), QAction::AboutRole);
}

// Each wired action runs its own command: the prompts it asks are scripted (an unscripted or
// unused answer fails), and its effect on the window is checked.
TEST_F(FormTest, ActionsRunTheirCommands) {
    using orv::app::Ui_MainWindow;
    using orv::app::test::names;
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    // Same as small_csv but for one value: "speed" at 0.1 s is 9 instead of 2.25, so the two files
    // have the same signals and length and still differ.
    orv::app::test::write_text(path("b.csv"),
                               "time,speed,valve\n0.0,0.0,0\n0.05,1.5,1\n0.1,9,1\n0.15,3,0\n");
    const auto open_a = [this](Form& form) { form.fun->file_open(path("a.csv")); };
    // The runner stands in for running the dialog: it fills in the period and the unit and
    // accepts. The cast to a reference throws if some other dialog comes up. ms is captured by
    // value, because the runner is called after this lambda has returned.
    const auto choose_period = [](Form& form, int ms) {
        form.fun->set_dialog_runner([ms](QDialog& d) {
            auto& dialog = dynamic_cast<orv::dialogs::SetPeriodDlg&>(d);
            dialog.spinBox->setValue(ms);
            dialog.comboBox->setCurrentText(QStringLiteral("ms"));
            return QDialog::Accepted;
        });
    };
    QStringList opened; // files handed to the desktop opener
    // Reads the file anew, so the saving rows check what was written and not what the window still
    // holds in memory.
    const auto steps_on_disk = [this](const char* name) {
        return orv::formats::FileManager::instance()
            .read_file(path(name).toStdString())
            .all_sig->nbsteps();
    };
    struct Row {
        const char* name;
        // A pointer to member, because the table is built before there is a window: the loop below
        // makes a new Form for a row and applies the pointer to that form's ui.
        QAction* Ui_MainWindow::*action;
        // May be left empty, as for "Info" and "Jump", which need no preparation; the loop tests
        // it before the call, since calling an empty std::function throws.
        std::function<void(Form&, ScriptedPrompt&)> arrange;
        std::function<void(Form&, ScriptedPrompt&)> check;
    };
    const Row rows[] = {
        {"Open", &Ui_MainWindow::actionOpen,
         [&](Form&, ScriptedPrompt& p) { p.answer_open(path("a.csv")); },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_EQ(form.view->filename(), path("a.csv"));
             EXPECT_EQ(names(*form.view), (std::vector<std::string>{"speed", "valve"}));
         }},
        {"Open, cancelled", &Ui_MainWindow::actionOpen,
         [&](Form&, ScriptedPrompt& p) { p.answer_open(std::nullopt); },
         [&](Form& form, ScriptedPrompt&) {
             // Cancelling the file dialog leaves the window as it was made: no file name and the
             // two dummy signals.
             EXPECT_FALSE(form.view->filename().has_value());
             EXPECT_EQ(names(*form.view), (std::vector<std::string>{"sig1", "sig2"}));
         }},
        {"Load file", &Ui_MainWindow::actionLoad_file,
         [&](Form& form, ScriptedPrompt& p) {
             open_a(form);
             p.answer_open(path("b.csv"));
         },
         [&](Form& form, ScriptedPrompt& p) {
             ASSERT_FALSE(p.calls().empty());
             EXPECT_TRUE(std::get<orv::FileRequest>(p.calls().at(0).request).directory.isEmpty());
             // Loading for comparison does not make b.csv the window's file. The name stays a.csv,
             // and the signal "speed" gets the object it is compared with.
             EXPECT_EQ(form.view->filename(), path("a.csv"));
             EXPECT_NE(form.view->get("speed")->cmp_obj(), nullptr);
         }},
        {"Info",
         &Ui_MainWindow::actionInfo,
         {},
         [&](Form& form, ScriptedPrompt&) {
             auto* info = form.findChild<orv::dialogs::InfoDialog*>();
             ASSERT_NE(info, nullptr);
             EXPECT_TRUE(info->isVisible());
         }},
        {"Save", &Ui_MainWindow::actionSave,
         [&](Form& form, ScriptedPrompt&) {
             open_a(form);
             // Cuts the signal from 4 steps to 2, so the save has a change to write: reading 2
             // steps back from disk proves the file was rewritten, as the untouched a.csv would
             // give 4.
             form.view->set_lenght(2);
         },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_FALSE(form.isWindowModified());
             EXPECT_EQ(steps_on_disk("a.csv"), 2);
         }},
        {"Save As", &Ui_MainWindow::actionSave_as,
         [&](Form&, ScriptedPrompt& p) { p.answer_save(path("c.csv")); },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_EQ(form.view->filename(), path("c.csv"));
             // The window was given no file, so the dummy signals are what is saved: 70 s at 50 ms
             // are 1400 steps.
             EXPECT_EQ(steps_on_disk("c.csv"), 1400);
         }},
        {"Reload", &Ui_MainWindow::actionRefresh,
         [&](Form& form, ScriptedPrompt& p) {
             open_a(form);
             // Changes the window before the reload, so the command has to ask first. With Discard
             // the 2 remaining steps are dropped and the 4 steps on disk come back.
             form.view->set_lenght(2);
             p.answer(Button::Discard);
         },
         [&](Form& form, ScriptedPrompt& p) {
             ASSERT_FALSE(p.calls().empty());
             EXPECT_EQ(p.calls().at(0).title, "Document Modified");
             EXPECT_EQ(form.view->nbsteps(), 4);
             EXPECT_FALSE(form.isWindowModified());
         }},
        {"Set length", &Ui_MainWindow::actionWaveform_lenght,
         [&](Form&, ScriptedPrompt& p) { p.answer_double(10.0).answer(Button::Yes); },
         [&](Form& form, ScriptedPrompt& p) {
             ASSERT_FALSE(p.calls().empty());
             EXPECT_EQ(p.calls().at(0).title, "set new waveform lenght");
             // The answer 10.0 is a length in seconds: at the dummy signals' 50 ms that makes 200
             // steps.
             EXPECT_EQ(form.view->nbsteps(), 200);
         }},
        {"Set period", &Ui_MainWindow::actionSetperiod,
         [&](Form& form, ScriptedPrompt& p) {
             choose_period(form, 100);
             p.answer(Button::Yes);
         },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_EQ(form.view->period().repr(), "100ms");
             // Setting the period keeps the samples and stretches the time: still 1400 steps,
             // which at 100 ms last 140 s instead of 70 s. The resample row below starts from the
             // same signals and is the counterpart.
             EXPECT_EQ(form.view->nbsteps(), 1400);
         }},
        {"Resample", &Ui_MainWindow::actionResample,
         [&](Form& form, ScriptedPrompt& p) {
             choose_period(form, 100);
             p.answer(Button::Yes);
         },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_EQ(form.view->period().repr(), "100ms");
             // Resampling keeps the time and changes the number of samples: 70 s at 100 ms are 700
             // steps.
             EXPECT_EQ(form.view->nbsteps(), 700);
         }},
        {"Jump",
         &Ui_MainWindow::actionJump,
         {},
         [&](Form& form, ScriptedPrompt&) {
             auto* jump = form.findChild<orv::dialogs::JumpDialog*>();
             ASSERT_NE(jump, nullptr);
             EXPECT_TRUE(jump->isVisible());
         }},
        {"Save view", &Ui_MainWindow::actionSave_view,
         [&](Form& form, ScriptedPrompt&) { open_a(form); },
         [&](Form&, ScriptedPrompt&) { EXPECT_TRUE(QFileInfo::exists(path("a.csv.ini"))); }},
        {"Restore view", &Ui_MainWindow::actionRestore_view,
         [&](Form& form, ScriptedPrompt& p) {
             open_a(form);
             // Makes sure no stored view lies beside a.csv, so the command has nothing to restore
             // and must report that.
             QFile::remove(path("a.csv.ini"));
             p.answer(Button::Close);
         },
         [&](Form&, ScriptedPrompt& p) {
             ASSERT_EQ(p.calls().size(), 1u);
             EXPECT_EQ(p.calls()[0].title, "Upps..");
         }},
        {"Print", &Ui_MainWindow::action_Print,
         [&](Form& form, ScriptedPrompt& p) {
             open_a(form);
             // QAction::trigger does nothing on a disabled action, so without this the print row
             // would not reach its command.
             form.ui.action_Print->setEnabled(true); // as for a developer login
             // Records the file instead of starting a viewer on the machine that runs the test.
             // The list is captured by reference and is declared ahead of the table, so it
             // outlives the form that holds this function.
             form.fun->set_file_opener([&opened](const QString& f) { opened << f; });
             p.answer_print(path("a.pdf"));
         },
         [&](Form&, ScriptedPrompt&) {
             EXPECT_GT(QFileInfo(path("a.pdf")).size(), 0);
             EXPECT_EQ(opened, QStringList{path("a.pdf")});
         }},
        {"Exit", &Ui_MainWindow::actionExit, [&](Form& form, ScriptedPrompt&) { form.show(); },
         [&](Form& form, ScriptedPrompt&) {
             EXPECT_FALSE(form.isVisible());
             // Closing the window has released its view, which is why the clean-up at the end of
             // the loop tests the pointer first.
             EXPECT_EQ(form.view, nullptr);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written again for a row because an earlier one may have changed it: the save row leaves
        // a file of 2 steps, while the reload row expects 4.
        orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
        Form form;
        {
            // Lives in a block of its own, so the scripted answers cover the row's command and
            // checks and are gone before the clean-up and before the window is destroyed.
            ScriptedPrompt prompts;
            if (row.arrange) {
                row.arrange(form, prompts);
            }
            (form.ui.*row.action)->trigger();
            row.check(form, prompts);
        }
        // After "Exit" there is no view left. Otherwise the window stops watching a.csv, which the
        // next row rewrites, and is left without a file name and unmodified.
        if (form.view != nullptr) {
            form.fun->stop_watching();
            form.view->setfilename(std::nullopt, false);
        }
    }
}

// The menu entries in order; "-" is a separator.
QStringList entries(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

TEST_F(FormTest, MenusToolBarAndStatusBar) {
    Form form;
    QStringList titles;
    for (const QAction* a : form.menuBar()->actions()) {
        titles << a->text();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Compare", "&Window", "&Help"}));
    // actions() also returns separators that QMenu does not draw because they stand first or
    // follow one another, so an expected list may begin with "-" or hold two in a row.
    EXPECT_EQ(entries(form.ui.menuFile),
              (QStringList{"&Info", "&New", "&Open", "&Recent files", "-", "-", "&Save", "Save &As",
                           "-", "R&eload", "&Print", "-", "E&xit"}));
    EXPECT_EQ(
        entries(form.ui.menuEdit),
        (QStringList{"&Unlock edit", "-", "&Edit signal", "Add s&ignal", "Remove &signal", "-",
                     "Set &length", "Set &period", "Shift", "&Resample", "-", "Ru&n plugin"}));
    EXPECT_EQ(
        entries(form.ui.menuView),
        (QStringList{"-", "&Jump", "&Save view", "&Restore view", "-", "&Next edge or crossing",
                     "Pre&vious edge or crossing", "Next &difference", "Previous d&ifference",
                     "Crossing &level...", "&Find..."}));
    EXPECT_EQ(entries(form.ui.menuCompare), (QStringList{"&Load file"}));
    EXPECT_EQ(entries(form.ui.menuWindow),
              (QStringList{"&Fullscreen", "-", "&Transparent", "&Signal table", "-", "&Preferences",
                           "-", "&Measurements"}));
    EXPECT_EQ(entries(form.ui.menuHelp),
              (QStringList{"-", "&Pdf manual", "-", "&About Qt", "A&bout sw"}));
    // Recent files: a separator, then 20 hidden entries.
    const QList<QAction*> recent = form.ui.menuRecent_files->actions();
    // An assertion rather than an expectation, because front() on an empty list is not allowed.
    ASSERT_EQ(recent.size(), 21);
    EXPECT_TRUE(recent.front()->isSeparator());
    for (int i = 1; i < recent.size(); ++i) {
        EXPECT_FALSE(recent[i]->isVisible());
    }

    QStringList tools;
    for (const QAction* a : form.ui.toolBar->actions()) {
        // A widget on the tool bar is listed through an action that stands for it, so the
        // time-difference button and its label are recognised by comparing widget pointers. For an
        // ordinary action w is the tool button Qt made, which matches neither, and the text is
        // used. w stays in scope for the later branches.
        if (a->isSeparator()) {
            tools << "-";
        } else if (QWidget* w = form.ui.toolBar->widgetForAction(const_cast<QAction*>(a));
                   w == form.tdiffbutton) {
            tools << "button";
        } else if (w == form.tdiff_label) {
            tools << form.tdiff_label->text();
        } else {
            tools << a->text();
        }
    }
    EXPECT_EQ(tools, (QStringList{"&Info", "&Open", "&Save", "-", "&Signal table", "Ru&n plugin",
                                  "-", "button", "t diff"}));
    EXPECT_FALSE(form.ui.toolBar->isMovable());
    EXPECT_EQ(form.ui.toolBar->iconSize(), QSize(24, 24));

    EXPECT_EQ(form.label_mod->text(), "mode");
    EXPECT_FALSE(form.label_mod->isEnabled());
    EXPECT_EQ(form.label_mod->toolTip(), "available modes are:\n Locked / Insert / Owerwrite");
    EXPECT_EQ(form.label_timehms->text(), "H:M:S");
    EXPECT_EQ(form.label_time->text(), "cursor position");
    EXPECT_EQ(form.label_step->text(), "step");
    EXPECT_EQ(form.label_period->text(), "period");
    for (QLabel* l : {form.label_mod, form.label_timehms, form.label_time, form.label_step,
                      form.label_period}) {
        EXPECT_EQ(l->font().pointSize(), 9);
    }
}

// The readouts of a cursor far into a long recording are long texts; each stays apart from
// the next ("step:49999999 1ms" would read as one field), with a line between them.
TEST_F(FormTest, StatusBarReadoutsStayApartWithLongTexts) {
    // Three value changes are enough for a long recording: the last one, at 49999999 with a 1 ms
    // timescale, lets the cursor stand at step 49999999, nearly 14 hours in.
    orv::app::test::write_text(path("long.vcd"), "$timescale 1 ms $end\n"
                                                 "$scope module top $end\n"
                                                 "$var wire 1 ! clk $end\n"
                                                 "$upscope $end\n"
                                                 "$enddefinitions $end\n"
                                                 "#0\n0!\n#100\n1!\n#49999999\n0!\n");
    Form form;
    form.resize(1000, 300);
    form.show();
    // The positions read further down are meaningful only once the window has been shown and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.fun->file_open(path("long.vcd"));
    form.view->set_actualstep(49999999);
    ASSERT_EQ(form.label_step->text(), "step:49999999");
    ASSERT_EQ(form.label_period->text(), "1ms");
    // The new texts change the labels' size hints, and the layout reacts through posted events.
    // Positions read before these have run would still be those of the shorter texts.
    QApplication::processEvents();

    QStatusBar* bar = form.ui.statusBar;
    // The picture is indexed with widget coordinates below, which takes a device pixel ratio of 1
    // for granted.
    const QImage image = bar->grab().toImage();
    // Where a readout's text begins and ends, in the status bar (left-aligned text).
    const auto text_span = [bar](const QLabel* label) {
        const int left = label->mapTo(bar, label->contentsRect().topLeft()).x();
        return std::pair{left, left + label->fontMetrics().horizontalAdvance(label->text())};
    };
    const QLabel* fields[] = {form.label_timehms, form.label_time, form.label_step,
                              form.label_period};
    for (int i = 0; i + 1 < 4; ++i) {
        SCOPED_TRACE(fields[i + 1]->text().toStdString());
        const int end = text_span(fields[i]).second;
        const int begin = text_span(fields[i + 1]).first;
        EXPECT_GE(begin - end, 12) << "text ends at " << end << ", the next begins at " << begin;
        // A line between them: a column of the gap that differs from the bar's background over
        // most of the text's height.
        const QRect text = fields[i + 1]->geometry();
        // The first pixel behind the text, at the middle of the text's height, serves as the
        // background. It must therefore not be part of the dividing line itself.
        const QRgb background = image.pixel(end + 1, text.center().y());
        bool line = false;
        for (int x = end + 1; x < begin && !line; ++x) {
            int marked = 0;
            for (int y = text.top(); y <= text.bottom(); ++y) {
                marked += image.pixel(x, y) != background;
            }
            // A column counts as a line when more than half of its pixels differ: with a text
            // height of 20 that takes at least 11. Stray marks in the gap do not reach that.
            line = marked > text.height() / 2;
        }
        EXPECT_TRUE(line);
    }
}

TEST_F(FormTest, NewWindowShowsTheDummySignals) {
    Form form;
    EXPECT_EQ(form.objectName(), "MainWindow");
    EXPECT_EQ(form.windowTitle(), "Orvalis [*]");
    EXPECT_EQ(form.minimumSize(), QSize(500, 180));
    EXPECT_FALSE(form.isWindowModified());
    ASSERT_NE(form.view, nullptr);
    EXPECT_EQ(orv::app::test::names(*form.view), (std::vector<std::string>{"sig1", "sig2"}));
    EXPECT_EQ(form.view->period().repr(), "50ms");
    EXPECT_DOUBLE_EQ(form.view->get_lenght(), 70.0);
    EXPECT_TRUE(form.view->locked());
    EXPECT_FALSE(form.view->filename().has_value());
    EXPECT_EQ(form.ui.tableWidget->rowCount(), 2);
    EXPECT_EQ(form.ui.tableWidget->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    EXPECT_TRUE(form.acceptDrops());
    // The dummy signals come from no file, so there is nothing on disk to watch.
    EXPECT_EQ(form.fun->watched_files(), QStringList());
    // The default build has no developer login: Print is off.
    EXPECT_FALSE(Form::developer_login(""));
    // Compared with the rule applied to the current login instead of with a fixed value, so the
    // check holds whoever runs the test.
    EXPECT_EQ(form.ui.action_Print->isEnabled(), Form::developer_login(orv::log::get_login()));
    // One progress dialog, made on request.
    QProgressDialog* dialog = form.pdialog();
    EXPECT_EQ(dialog, form.pdialog());
    EXPECT_EQ(dialog->windowTitle(), "Operation in progress...");
    EXPECT_EQ(dialog->minimumDuration(), 50);
    EXPECT_FALSE(dialog->isVisible());

    // At 50 ms per step, step 30 lies at 1.5 s. The call updates the readouts directly, without
    // moving the view's cursor.
    form.update_time(30);
    EXPECT_EQ(form.label_period->text(), "50ms");
    EXPECT_EQ(form.label_step->text(), "step:30");
    EXPECT_EQ(form.label_time->text(), " t= 1.5 s");
    EXPECT_EQ(form.label_timehms->text(), " 00:00:01.500 ");
    // 323 x 50 ms is 16.15 s, a double just below: the readout still agrees with t=.
    form.update_time(323);
    EXPECT_EQ(form.label_time->text(), " t= 16.15 s");
    EXPECT_EQ(form.label_timehms->text(), " 00:00:16.150 ");
    form.update_time(0);
    EXPECT_EQ(form.label_time->text(), " t= 0.0 s");
}

TEST_F(FormTest, RecentFiles) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    orv::app::test::write_text(path("b.csv"), orv::app::test::small_csv);
    Form form;
    form.add_to_recent(path("a.csv"));
    form.add_to_recent(path("b.csv"));
    // Adding a file a second time moves it to the front and does not list it twice: the four calls
    // leave three entries, with a.csv ahead of b.csv.
    form.add_to_recent(path("a.csv"));
    form.add_to_recent(path("gone.csv"));
    EXPECT_EQ(orv::settings::recent(),
              (QStringList{path("gone.csv"), path("a.csv"), path("b.csv")}));
    // A reference to the window's own actions. An entry keeps its place and takes on another file
    // when the list changes, so r[1] means "the second entry now", not one fixed file.
    const auto& r = form.recent_actions;
    ASSERT_EQ(r.size(), 20u);
    // The label is the position counted from 1, two blanks and the file name without its folder;
    // the full path is kept in the action's data and in the status tip.
    EXPECT_EQ(r[0]->text(), "&1  gone.csv");
    EXPECT_EQ(r[1]->text(), "&2  a.csv");
    EXPECT_EQ(r[2]->text(), "&3  b.csv");
    EXPECT_EQ(r[1]->data().toString(), path("a.csv"));
    EXPECT_EQ(r[1]->statusTip(), path("a.csv"));
    EXPECT_TRUE(r[0]->isVisible() && r[1]->isVisible() && r[2]->isVisible());
    EXPECT_FALSE(r[3]->isVisible());
    // A missing file is listed without the icon.
    EXPECT_TRUE(r[0]->icon().isNull());
    EXPECT_TRUE(same_icon(r[1]->icon(), ":/icons/ikony/signal.png"));

    // Choosing an entry opens it; a missing one is reported and leaves the view as it was.
    r[1]->trigger();
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    EXPECT_EQ(orv::settings::recent().front(), path("a.csv"));
    r[1]->trigger(); // now "gone.csv" is second
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    // The missing file goes to the front of the stored list although it could not be opened.
    EXPECT_EQ(orv::settings::recent().front(), path("gone.csv"));

    // A new window reads the stored list; the stored list is not truncated at 20.
    for (int i = 0; i < 25; ++i) {
        form.add_to_recent(path(QStringLiteral("f%1.csv").arg(i)));
    }
    // 25 new names and the 3 from before. The newest comes first, so the 20 entries of the next
    // window run from f24.csv down to f5.csv (24 - 19).
    EXPECT_EQ(orv::settings::recent().size(), 28);
    Form second;
    EXPECT_EQ(second.recent_actions[0]->text(), "&1  f24.csv");
    EXPECT_EQ(second.recent_actions[19]->text(), "&20  f5.csv");
}

// After a load the table holds the keyboard focus; the keys it does not use itself must
// still reach the window (zoom, cursor), as typed keys, not only as sent to the window.
TEST_F(FormTest, KeysTypedInTheTableReachTheWindow) {
    Form form;
    form.show();
    orv::view::SigView& view = *form.view;
    form.ui.tableWidget->setFocus();
    // With a current cell the table could use the arrow keys for its own navigation; the checks
    // below make sure Right moves the time cursor instead.
    form.ui.tableWidget->setCurrentCell(0, 0);
    view.set_actualstep(700);
    QTest::keyClick(form.ui.tableWidget, Qt::Key_Plus);
    // 85 % of the distance on either side of the cursor remains: 700 - 0.85 * 700 = 105 on the
    // left, and 700 + 0.85 * 699 = 1294.15, cut to 1294, on the right.
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{105, 1294}));
    QTest::keyClick(form.ui.tableWidget, Qt::Key_Right);
    QTest::keyClick(form.ui.tableWidget, Qt::Key_Right);
    // Two steps on from 700: the zoom has left the cursor where it was.
    EXPECT_EQ(view.actualstep(), 702);
    QTest::keyClick(form.ui.tableWidget, Qt::Key_Asterisk);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{0, 1399}));
}

// The keys go to the window itself here, so this checks what the keys do; the test above checks
// that they arrive from the table.
TEST_F(FormTest, Keys) {
    Form form;
    orv::view::SigView& view = *form.view;
    // Insert: "mode" -> "insert " -> "overwrite" -> "insert ".
    for (const char* expected : {"insert ", "overwrite", "insert "}) {
        QTest::keyClick(&form, Qt::Key_Insert);
        EXPECT_EQ(form.label_mod->text(), expected);
    }
    QTest::keyClick(&form, Qt::Key_End);
    // The last step of the 1400, as steps count from 0.
    EXPECT_EQ(view.actualstep(), 1399);
    QTest::keyClick(&form, Qt::Key_Home);
    EXPECT_EQ(view.actualstep(), 0);
    QTest::keyClick(&form, Qt::Key_Right);
    EXPECT_EQ(view.actualstep(), 1);
    QTest::keyClick(&form, Qt::Key_Up); // one second: 20 steps
    EXPECT_EQ(view.actualstep(), 21);
    QTest::keyClick(&form, Qt::Key_Up, Qt::AltModifier);
    // With Alt the move is ten times as long: 10 s are 200 steps, and 21 + 200 = 221.
    EXPECT_EQ(view.actualstep(), 221);
    // Takes the moves back one by one: 221 - 200 - 20 - 1 = 0.
    QTest::keyClick(&form, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&form, Qt::Key_Down);
    QTest::keyClick(&form, Qt::Key_Left);
    EXPECT_EQ(view.actualstep(), 0);
    EXPECT_EQ(form.label_step->text(), "step:0");

    // Zoom by 15 % around the cursor.
    view.set_actualstep(700);
    QTest::keyClick(&form, Qt::Key_Plus);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{105, 1294}));
    QTest::keyClick(&form, Qt::Key_Minus);
    // Checks the direction alone: zooming out has to move the start to the left of 105.
    EXPECT_LT(view.zoom_start(), 105);
    QTest::keyClick(&form, Qt::Key_Plus);
    QTest::keyClick(&form, Qt::Key_Asterisk);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{0, 1399}));

    EXPECT_EQ(view.protodecoder(), orv::render::ProtoDecMode::NONE);
    QTest::keyClick(&form, Qt::Key_F3);
    EXPECT_EQ(view.protodecoder(), orv::render::ProtoDecMode::SHOW_DATA);

    EXPECT_FALSE(form.tdiffbutton->isChecked());
    QTest::keyClick(&form, Qt::Key_T);
    EXPECT_TRUE(form.tdiffbutton->isChecked());

    // No dialog exists before the key is pressed, so the one found afterwards was opened by J.
    EXPECT_EQ(form.findChild<orv::dialogs::JumpDialog*>(), nullptr);
    QTest::keyClick(&form, Qt::Key_J);
    auto* jump = form.findChild<orv::dialogs::JumpDialog*>();
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->isVisible());
    jump->close();
}

// The caller owns the result: the drag and drop events made from it keep just a pointer, so it has
// to outlive them. An empty list gives data with no URL in it.
QMimeData* urls(const QStringList& files) {
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& f : files) {
        list << QUrl::fromLocalFile(f);
    }
    data->setUrls(list);
    return data;
}

TEST_F(FormTest, DragEnterAcceptsOneKnownFile) {
    DropForm form;
    struct Case {
        QStringList files;
        bool accepted;
    };
    // None of these files is written in this test, so the answer can depend on nothing but their
    // number and their names.
    const Case cases[] = {
        {{path("a.csv")}, true},
        {{path("a.hdf5")}, true},
        {{path("a.piscope")}, true},
        {{path("a.txt")}, false},
        {{path("a.csv"), path("b.csv")}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(urls(c.files));
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        // Starts from "refused", so an accepted event can only be the work of the handler.
        event.setAccepted(false);
        form.dragEnterEvent(&event);
        EXPECT_EQ(event.isAccepted(), c.accepted) << c.files.join(",").toStdString();
    }
}

TEST_F(FormTest, DropsOpenCompareOrAppend) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    orv::app::test::write_text(path("b.csv"),
                               "time,speed,valve\n0.0,0.0,0\n0.05,1.5,1\n0.1,9,1\n0.15,3,0\n");
    DropForm form;
    const auto drop = [&](const QString& file, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers mods) {
        std::unique_ptr<QMimeData> data(urls({file}));
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), buttons, mods);
        form.dropEvent(&event);
        // The read runs once the drop has been answered.
        QTest::qWait(20);
    };
    drop(path("a.csv"), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    EXPECT_EQ(orv::app::test::names(*form.view), (std::vector<std::string>{"speed", "valve"}));

    // Right button: compare; the file name stays.
    drop(path("b.csv"), Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    EXPECT_NE(form.view->get("speed")->cmp_obj(), nullptr);

    // Shift + left: read for appending; the selection dialog lists the file's signals and
    // nothing is appended before its OK.
    drop(path("b.csv"), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    // Still the two signals of a.csv: reading the dropped file has added nothing yet.
    EXPECT_EQ(form.view->size(), 2u);
    QPointer<orv::dialogs::SignalSelectDialog> select(form.fun->select_dialog());
    ASSERT_FALSE(select.isNull());
    EXPECT_TRUE(select->isVisible());
    EXPECT_EQ(select->model()->rowCount(), 2);
    select->buttonBox->button(QDialogButtonBox::Ok)->click();
    // Both listed signals are added without a click on their rows, so they are selected from the
    // start. That their names exist in the window already does not keep them out.
    EXPECT_EQ(form.view->size(), 4u);
    EXPECT_EQ(form.view->filename(), path("a.csv"));
    // Objects released with deleteLater go away when their deferred-delete event is handled, which
    // needs a return to the event loop. The test never returns to it, so the event is sent by hand
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(select.isNull());

    // No button held (as some desktops report it): a plain drop opens, over the appended
    // signals once they are discarded.
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Discard);
        drop(path("b.csv"), Qt::NoButton, Qt::NoModifier);
    }
    EXPECT_EQ(form.view->filename(), path("b.csv"));
    // Other buttons do nothing.
    drop(path("a.csv"), Qt::MiddleButton, Qt::NoModifier);
    // Still the file of the previous drop: the middle button has opened nothing.
    EXPECT_EQ(form.view->filename(), path("b.csv"));
}

TEST_F(FormTest, CloseAsksOnlyWhenModified) {
    auto form = std::make_unique<Form>();
    form->show();
    // The second argument sets the modified state, which saves making a real edit.
    form->view->setfilename(std::nullopt, true);
    ASSERT_TRUE(form->isWindowModified());
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Cancel);
        // Cancel makes close() return false. The checks after this block make sure a refused close
        // has cost nothing: the window is visible, and its two signals and its modified state are
        // kept.
        EXPECT_FALSE(form->close());
        ASSERT_EQ(prompts.calls().size(), 1u);
        const auto& call = prompts.calls()[0];
        EXPECT_EQ(call.title, "Document Modified");
        EXPECT_EQ(call.text, "The signals in this window have unsaved changes.\nDo you want to "
                             "save them before closing the window?\nDiscard loses all your "
                             "changes.");
        // std::get throws if the recorded question is of another kind than a message, which ends
        // the test with an error.
        const auto& request = std::get<orv::MessageRequest>(call.request);
        EXPECT_EQ(request.icon, orv::MessageIcon::Warning);
        // Asserted before the list is indexed. The order is part of the check, as is Save being
        // the default button.
        ASSERT_EQ(request.buttons.size(), 3u);
        EXPECT_EQ(request.buttons[0].button, Button::Save);
        EXPECT_EQ(request.buttons[1].button, Button::Discard);
        EXPECT_EQ(request.buttons[2].button, Button::Cancel);
        EXPECT_EQ(request.default_button, Button::Save);
    }
    EXPECT_TRUE(form->isVisible());
    ASSERT_NE(form->view, nullptr);
    EXPECT_EQ(form->view->size(), 2u);
    EXPECT_TRUE(form->isWindowModified());
    // The geometry is stored by a close that goes through, not by one that was cancelled: empty
    // here, filled after the second close below.
    EXPECT_TRUE(orv::settings::geometry().isEmpty());
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Discard);
        EXPECT_TRUE(form->close());
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->view, nullptr);
    EXPECT_FALSE(orv::settings::geometry().isEmpty());
    EXPECT_FALSE(orv::settings::window_state().isEmpty());

    // Not modified: no question.
    Form other;
    other.show();
    EXPECT_TRUE(other.close());
}

// A closing window closes the non-modal dialogs it opened before its signals are released.
TEST_F(FormTest, ClosingTheWindowClosesItsDialogs) {
    Form form;
    form.show();
    form.fun->dlg_jump_to();
    // The search is limited to direct children, so the dialog has to belong to the window itself.
    // The QPointer turns null on deletion, which tells a destroyed dialog from one that is merely
    // hidden.
    const QPointer<orv::dialogs::JumpDialog> jump =
        form.findChild<orv::dialogs::JumpDialog*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(jump.isNull());
    ASSERT_TRUE(jump->isVisible());
    EXPECT_TRUE(form.close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(jump.isNull());
}

// Window -> Signal table, Edit -> Add signal and the signal menu's Data View open their dialogs
// over the window's signals; the list hides a signal on OK and the data view edits mark the
// window modified.
TEST_F(FormTest, SignalListAddSignalAndDataViewFromTheWindow) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    Form form;
    form.show();
    form.fun->file_open(path("a.csv"));
    ASSERT_FALSE(form.isWindowModified());

    form.ui.actionShow_signal_table->trigger();
    auto* list = form.findChild<orv::dialogs::SignalListDialog*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 2);
    // Unchecks the first row in the dialog's model, as a click on its box would. The table's list
    // is checked after OK has been pressed.
    list->model()->setData(list->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    list->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(form.ui.tableWidget->get_signallist().size(), 1u);
    EXPECT_FALSE(form.isWindowModified()) << "hiding is not saved";

    form.ui.actionAdd_signal->trigger();
    QPointer<orv::dialogs::AddSignalDialog> add(form.fun->addsdlg());
    ASSERT_FALSE(add.isNull());
    add->lineEdit_name->setText("extra");
    add->buttonBox->button(QDialogButtonBox::Ok)->click();
    ASSERT_NE(form.view->get("extra"), nullptr);
    // A signal added by hand takes on the length of the window's other signals.
    EXPECT_EQ(form.view->get("extra")->nbsteps(), form.view->nbsteps());
    EXPECT_TRUE(form.isWindowModified());

    // Back to unmodified after the added signal; otherwise the check after the cell edit would
    // pass without the edit having any effect.
    form.view->setfilename(path("a.csv"), false);
    form.fun->dlg_data_view({form.view->get("valve")});
    auto* data = form.findChild<orv::dialogs::DataViewDialog*>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->label->text(), "valve");
    // The first sample of "valve" is 0 in the file, so writing 1 is a real change.
    EXPECT_TRUE(data->model()->set_cell(0, "1"));
    EXPECT_TRUE(form.isWindowModified());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form.view->setfilename(path("a.csv"), false);
}

// A right click on selected names opens the signal menu; its Shift and Edit -> Shift open the
// shift dialog, and closing the window after a shift asks before the change is lost.
TEST_F(FormTest, SignalMenuAndShiftThenCloseAsks) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    Form form;
    form.show();
    form.fun->file_open(path("a.csv"));
    auto* table = form.ui.tableWidget;
    table->get_item(form.view->get("speed"))->setSelected(true);
    // Hides the function of the same name in this test. The timer below fills it from inside the
    // menu's event loop.
    QStringList entries;
    // The menu is shown modally, so the signal emitted below does not return until an entry is
    // chosen. The timer has to be set before that and fires in the menu's own event loop. A failed
    // assertion in here leaves the lambda, not the test.
    QTimer::singleShot(0, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (a->isVisible() && !a->isSeparator()) {
                entries << a->text();
            }
            if (a->text() == "Shift") {
                // Makes the entry current, so the Return key sent after the loop chooses it as a
                // user at the keyboard would.
                menu->setActiveAction(a);
            }
        }
        QTest::keyClick(menu, Qt::Key_Return);
    });
    Q_EMIT table->customContextMenuRequested(QPoint(10, 10));
    // Counts the visible entries without the separators; on a mismatch the message lists what was
    // there.
    EXPECT_EQ(entries.size(), 13) << entries.join(", ").toStdString();
    auto* shift = form.findChild<orv::dialogs::ShiftDialog*>();
    ASSERT_NE(shift, nullptr);
    shift->close();
    // Destroys the first shift dialog now, so the search after the next trigger cannot find the
    // old one and pass without a new dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    form.ui.actionShift->trigger();
    shift = form.findChild<orv::dialogs::ShiftDialog*>();
    ASSERT_NE(shift, nullptr);
    // A shift by one step is enough to change the signals and to mark the window as modified.
    shift->lineEdit_nbsteps->setText(QStringLiteral("1"));
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Yes); // unlock
        EXPECT_TRUE(shift->make());
    }
    EXPECT_TRUE(form.isWindowModified());
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Cancel);
        EXPECT_FALSE(form.close());
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "Document Modified");
    }
    // The cancelled close has left the window open and modified; this clears the state before the
    // form is destroyed.
    form.view->setfilename(std::nullopt, false);
}

// Three windows in turn: the first shows the panel, the second finds it shown and hides it, the
// third finds it hidden. The state passes between them through the settings written on closing, so
// the first two have to be closed and not just destroyed.
TEST_F(FormTest, MeasurementsPanelIsRememberedAcrossStarts) {
    {
        Form form;
        form.show();
        ASSERT_NE(form.measure_panel, nullptr);
        // isHidden tells whether the panel itself was hidden, whereas isVisible would also depend
        // on its window being shown.
        EXPECT_TRUE(form.measure_panel->isHidden());
        EXPECT_EQ(form.measure_panel->windowTitle(), "Measurements");
        QAction* toggle = form.measure_panel->toggleViewAction();
        EXPECT_EQ(toggle->shortcut(), QKeySequence("Ctrl+M"));
        toggle->trigger();
        EXPECT_FALSE(form.measure_panel->isHidden());
        // The panel measures the shown signals at once: the dummy signals at the cursor.
        ASSERT_EQ(form.measure_panel->model()->rowCount(), 2);
        EXPECT_EQ(form.measure_panel->model()->text(0, 0), "sig1");
        EXPECT_TRUE(form.close());
    }
    Form again;
    again.show();
    EXPECT_FALSE(again.measure_panel->isHidden());
    again.measure_panel->toggleViewAction()->trigger();
    EXPECT_TRUE(again.close());
    Form third;
    third.show();
    EXPECT_TRUE(third.measure_panel->isHidden());
}

// Samples that come on request (all 1.0).
class OnesSource : public orv::model::SampleSource {
public:
    explicit OnesSource(std::string name)
        : name_(std::move(name)) {}
    // Fills the whole units asked for: unit u covers the samples from u * 1024 up to, but not
    // including, (u + 1) * 1024, so unit 2 is 2048 to 3071. The storage must reach to the end of
    // the highest unit.
    void read_units(std::span<const std::size_t> units, double* storage) override {
        for (const std::size_t u : units) {
            std::fill(storage + u * unit(), storage + (u + 1) * unit(), 1.0);
        }
    }
    std::size_t unit() const override { return 1024; }
    // The text turns up in the status bar's progress format, which is how the test tells the waits
    // apart.
    std::string describe() const override { return name_; }

private:
    std::string name_;
};

// Makes a signal of 8 units whose samples are still to be read: the buffer starts as zeros, and
// the source supplies the ones. The buffer and the pending samples must be given the same n.
std::shared_ptr<orv::model::Asig> late_signal(const std::string& source) {
    constexpr std::size_t n = 8 * 1024;
    return std::make_shared<orv::model::Asig>(
        static_cast<std::int64_t>(n), orv::model::SampleBuffer::zeros(n),
        std::make_unique<orv::model::PendingSamples>(n, std::make_unique<OnesSource>(source),
                                                     std::nullopt),
        "late", "", orv::model::SamplePeriod{});
}

// A wait for samples shows its progress in the status bar, but not inside a paint, a model
// reset or a table rebuild: a repaint of the bar there is a paint inside a paint.
TEST_F(FormTest, AWaitForSamplesShowsItsProgressOnlyWhereItMayPaint) {
    Form form;
    form.show();
    const QString before = form.load_progress->format();
    {
        // Declares that a paint is going on, without a real one. The read itself still runs in
        // this block; the progress text alone has to stay as it was.
        const orv::NoEventsScope paint("a paint");
        late_signal("inside")->get_data();
    }
    EXPECT_EQ(form.load_progress->format(), before);
    // A new signal for the second wait, so there are samples left to wait for. Its other source
    // name shows that this wait wrote the format; %p is the progress bar's own placeholder for the
    // percentage.
    late_signal("outside")->get_data();
    EXPECT_EQ(form.load_progress->format(), "outside %p%");
}

TEST_F(FormTest, TwoWindowsKeepTheirOwnSignals) {
    orv::app::test::write_text(path("a.csv"), orv::app::test::small_csv);
    // The application's list of windows owns the form. The plain pointers here stay valid after a
    // close, until release_main_windows is called.
    Form* first = orv::app::open_main_window();
    first->show();
    // New opens another window and leaves this one alone, hence two windows in the list.
    first->ui.actionNew->trigger();
    ASSERT_EQ(orv::app::main_windows().size(), 2u);
    Form* second = orv::app::main_windows().back().get();
    EXPECT_TRUE(second->isVisible());
    second->fun->file_open(path("a.csv"));
    EXPECT_EQ(orv::app::test::names(*first->view), (std::vector<std::string>{"sig1", "sig2"}));
    EXPECT_TRUE(first->close());
    // Closing the first window releases its signals; the second must go on with its own, and the
    // cursor move below must still reach its readouts.
    EXPECT_EQ(orv::app::test::names(*second->view), (std::vector<std::string>{"speed", "valve"}));
    second->view->set_actualstep(2);
    EXPECT_EQ(second->label_step->text(), "step:2");
    // Closed windows stay listed.
    EXPECT_EQ(orv::app::main_windows().size(), 2u);
    // Without this the two windows would stay in the application's list after the test has ended.
    orv::app::release_main_windows();
}

TEST_F(FormTest, UnlockFullScreenTransparencyAndManual) {
    Form form;
    form.show();
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Ok);
        form.ui.actionLock_Unlock_all->trigger();
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "orvalis");
        EXPECT_EQ(prompts.calls()[0].text, "Signals are unlocked for edit.");
    }
    EXPECT_FALSE(form.view->locked());
    // Unlocking alone counts as a change, although no sample was edited. The close at the end of
    // this test asks for that reason.
    EXPECT_TRUE(form.view->modified());
    EXPECT_TRUE(form.isWindowModified());

    form.ui.actionFullscreen->trigger();
    EXPECT_TRUE(form.isFullScreen());
    // The icon shows what the next click does: "restore" in full screen, "full screen" otherwise.
    EXPECT_TRUE(same_icon(form.ui.actionFullscreen->icon(), ":/icons/ikony/view-restore.png"));
    form.ui.actionFullscreen->trigger();
    EXPECT_FALSE(form.isFullScreen());
    EXPECT_TRUE(same_icon(form.ui.actionFullscreen->icon(), ":/icons/ikony/view-fullscreen.png"));

    form.ui.actionTransparent->trigger();
    // The tolerance allows for an opacity kept in 8 bits, where 0.5 reads back as about 0.498.
    EXPECT_NEAR(form.windowOpacity(), 0.5, 0.01);
    form.ui.actionTransparent->trigger();
    EXPECT_DOUBLE_EQ(form.windowOpacity(), 1.0);

    // No manual beside the test program.
    ScriptedPrompt prompts;
    prompts.answer(Button::Ok);
    form.ui.actionHelp->trigger();
    ASSERT_EQ(prompts.calls().size(), 1u);
    // This message is shown without a parent window, so it is not tied to the form.
    EXPECT_EQ(prompts.calls()[0].parent, nullptr);
    EXPECT_EQ(prompts.calls()[0].title, "error");
    EXPECT_EQ(
        prompts.calls()[0].text,
        QStringLiteral("manual in pdf not found\n %1 \n file is missing").arg(Form::manual_path()));
    // The view is modified: closing asks.
    prompts.answer(Button::Discard);
    // Closes the form while its Discard answer is still in force: prompts was declared after form
    // and is therefore destroyed before it.
    EXPECT_TRUE(form.close());
}

} // namespace
