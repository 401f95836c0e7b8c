// The plug-in package seen from the main window: the start-up load, Edit -> Run plugin with
// its boxes, and the context-menu entries of plug-ins.
#include "app/plugin_commands.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "app/form.h"
#include "app/functions.h"
#include "app/start_sequence.h"
#include "app_fixture.h"
#include "base/version.h"
#include "plugin/plugin_loader.h"
#include "scripting/interpreter.h"
#include "scripting/script_stop.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "widgets/rmenu.h"

namespace {

namespace py = pybind11;
using orv::app::test::write_text;
using orv::test::LogCapture;
using orv::test::ScriptedPrompt;

// The tests write plugins/__init__.py with init_source and then call start(). The order matters
// because the package is loaded during start-up, so a source written later would come too late.
class PluginCommands : public orv::app::test::AppTest {
protected:
    // This static function hides the one in AppTest, so the base set-up has to be called by name
    // or it would not run for this suite.
    static void SetUpTestSuite() {
        orv::app::test::AppTest::SetUpTestSuite();
        orv::scripting::Interpreter::ensure();
    }
    void SetUp() override {
        AppTest::SetUp();
        QDir().mkpath(path("plugins"));
        orv::plugin::set_program_directory(dir.path());
        // Storing the running version as the last one used keeps the version-change notice away;
        // start() is called before a ScriptedPrompt exists, so nothing could answer that box.
        orv::settings::set_lastver(orv::sw_version);
    }
    void TearDown() override {
        orv::app::release_main_windows();
        orv::plugin::forget_loaded_package();
        orv::plugin::set_program_directory({});
    }
    void init_source(const QByteArray& source) { write_text(path("plugins/__init__.py"), source); }
    // Passes the program name alone, so no file is opened and the window shows the dummy signals.
    // TearDown releases the window; callers must not delete it.
    orv::app::Form* start() {
        return orv::app::start_main_window({"orvalis"}, nullptr, std::chrono::system_clock::now());
    }
    static bool plain(const orv::test::PromptCall& call) {
        return std::get<orv::MessageRequest>(call.request).plain_text;
    }
};

// The division runs at import, so plugin_main is never defined. The same load error must then show
// up twice: as a log record at start and as a box when the command is triggered.
TEST_F(PluginCommands, AFailingPackageIsLoggedAtStartAndBoxedAtRun) {
    init_source("value = 1 / 0\ndef plugin_main(view):\n    return 'never'\n");
    LogCapture cap;
    orv::app::Form* window = start();
    const std::string expected =
        "SignalError: Cannot load plugin, ZeroDivisionError: division by zero";
    const auto errors = cap.messages(orv::log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("__init__.py\", line 1"), std::string::npos) << errors[0];
    EXPECT_TRUE(window->isVisible()); // start-up went on

    ScriptedPrompt prompts;
    prompts.answer(orv::Button::Ok);
    cap.clear();
    window->ui.actionRun_plugin->trigger();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].title, "plugin exception");
    // The box puts the exception's kind on its own line before the message, and here the message
    // starts with the kind as well, so SignalError appears twice.
    EXPECT_EQ(prompts.calls()[0].text, QString::fromStdString("SignalError\n" + expected));
    EXPECT_TRUE(plain(prompts.calls()[0]));
    ASSERT_FALSE(cap.records().empty());
    EXPECT_EQ(cap.records().back().logger, "plugin");
    EXPECT_EQ(cap.records().back().level, orv::log::Level::Error);
}

// One loaded package serves the three cases: plugin_main reads builtins.orv_result on each call,
// so the test changes the result between runs without a reload.
TEST_F(PluginCommands, TheEntrysValueIsShownAsPlainTextAndNothingForNone) {
    init_source("import builtins\n"
                "def plugin_main(view):\n"
                "    view.add_stepsmarker2(1, 'from plugin')\n"
                "    return builtins.orv_result\n");
    orv::app::Form* window = start();
    const struct {
        const char* value;
        const char* shown; // null: no box
    } cases[] = {{"'done'", "done"}, {"None", nullptr}, {"'<b>bold</b>'", "<b>bold</b>"}};
    for (const auto& c : cases) {
        {
            // py::exec needs the GIL; the block releases it again before run_plugin. c.value is
            // Python source, so 'done' with its inner quotes becomes the string done.
            py::gil_scoped_acquire gil;
            py::exec(std::string("import builtins\nbuiltins.orv_result = ") + c.value);
        }
        ScriptedPrompt prompts;
        if (c.shown != nullptr) {
            prompts.answer(orv::Button::Ok);
        }
        window->fun->run_plugin();
        if (c.shown != nullptr) {
            ASSERT_EQ(prompts.calls().size(), 1u) << c.value;
            EXPECT_EQ(prompts.calls()[0].title, "return from plugin");
            EXPECT_EQ(prompts.calls()[0].text, c.shown);
            EXPECT_TRUE(plain(prompts.calls()[0]));
        } else {
            EXPECT_TRUE(prompts.calls().empty()) << c.value;
        }
    }
    // Three runs add three markers at the same step, so the None run did execute although it
    // showed no box.
    EXPECT_EQ(window->view->get_stepsmarkers2().size(), 3u);
}

// Python's str() of a KeyError is the repr of its key, hence the quotes around speed in the box.
TEST_F(PluginCommands, AnEntryFailureShowsItsKindAndMessage) {
    init_source("def plugin_main(view):\n    raise KeyError('speed')\n");
    orv::app::Form* window = start();
    ScriptedPrompt prompts;
    prompts.answer(orv::Button::Ok);
    window->fun->run_plugin();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].title, "plugin exception");
    EXPECT_EQ(prompts.calls()[0].text, "KeyError\n'speed'");
}

// Importing the package registers the entry, and count runs later, when the entry is chosen; seen
// keeps what it found so that the test can read it back from Python.
TEST_F(PluginCommands, ContextMenuEntriesSeeTheSelectionAndTheWindow) {
    init_source("import orvalis\n"
                "seen = []\n"
                "def count():\n"
                "    pm = orvalis.PluginActionManager()\n"
                "    seen.append([s.name for s in pm.selected])\n"
                "    pm.view.sw_update('')\n"
                "orvalis.PluginActionManager().add_action('Count selected', count)\n"
                "def plugin_main(view):\n    return None\n");
    orv::app::Form* window = start();
    const std::vector<orv::model::SignalPtr> selected{window->view->at(1)};
    orv::widgets::Rmenu menu(window, window->view, selected,
                             {window->fun, window->fun, window->fun});
    QAction* entry = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == "Count selected") {
            entry = action;
        }
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isEnabled());
    menu.carry_out(entry); // as when it is chosen
    py::gil_scoped_acquire gil;
    // Declared after gil, so its reference is dropped while the GIL is still held.
    const py::object seen = py::module_::import("plugins").attr("seen");
    // One inner list means one call of count, holding the one selected name: a signal called sig2
    // would give [['sig2']].
    EXPECT_EQ(py::str(seen).cast<std::string>(), "[['" + window->view->at(1)->name() + "']]");
}

// run_plugin does not return while the script loops, so the click has to come from a timer that
// fires during that call.
TEST_F(PluginCommands, ARunawayPluginIsStoppedFromTheWindow) {
    // A plug-in that never returns: after the grace time a window with a Stop button appears;
    // pressing it ends the plug-in with KeyboardInterrupt, reported like any plug-in error.
    init_source("def plugin_main(view):\n"
                "    view.add_stepsmarker2(1, 'before')\n"
                "    while True:\n"
                "        pass\n");
    orv::app::Form* window = start();
    ScriptedPrompt prompts;
    prompts.answer(orv::Button::Ok);
    QString seen_label;
    bool clicked = false;
    // Looks for the stop window every 100 ms; gives up after 10 s so a fault cannot hang.
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (box == nullptr || !box->isVisible() || box->windowTitle() != "script running") {
                continue;
            }
            auto* button = box->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            seen_label = button->text();
            QTest::mouseClick(button, Qt::LeftButton);
            clicked = true;
            poll.stop();
            return;
        }
        // Reached when no stop window was found. The 101st miss requests the stop directly;
        // run_plugin can then return, and the test fails on clicked instead of hanging.
        if (++tries > 100) {
            poll.stop();
            orv::scripting::ScriptStop::request_stop();
        }
    });
    poll.start(100);
    window->fun->run_plugin();
    poll.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(seen_label, "Stop script");
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].title, "plugin exception");
    EXPECT_TRUE(prompts.calls()[0].text.startsWith("KeyboardInterrupt"))
        << prompts.calls()[0].text.toStdString();
    EXPECT_EQ(window->view->get_stepsmarkers2().size(), 1u); // what ran before the stop stays
    // The stop window is gone and the window takes input again.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible() && w->windowTitle() == "script running");
    }
}

} // namespace
