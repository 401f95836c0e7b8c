// Nothing replaces a modified window's signals without asking: Reload, Open, a recent file, a
// drop and the file watcher's Reopen ask whether to save the changes first, before the file is
// read, as closing the window does; Compare and Append replace nothing and do not ask.

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include "app/form.h"
#include "app/functions.h"
#include "app_fixture.h"
#include "base/errors.h"
#include "dialogs/add_signal_dialog.h"
#include "formats/csv_reader.h"
#include "formats/file_manager.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"

namespace {

using orv::Button;
using orv::app::Form;
using orv::app::test::small_csv;
using orv::app::test::write_text;
using orv::test::PromptKind;
using orv::test::ScriptedPrompt;

// Drops go straight to the handler: Qt delivers drop events only during a real drag.
struct DropForm : Form {
    using Form::dropEvent;
};

QByteArray csv_of_steps(int steps) {
    QByteArray text = "time,speed,valve\n";
    for (int i = 0; i < steps; ++i) {
        text += QByteArray::number(i * 0.05) + ',' + QByteArray::number(i + 10) + ',' +
                QByteArray::number(i % 2) + '\n';
    }
    return text;
}

// -1 for a file that is not there.
std::int64_t steps_on_disk(const QString& file) {
    if (!QFile::exists(file)) {
        return -1;
    }
    return orv::formats::FileManager::instance().read_file(file.toStdString()).all_sig->nbsteps();
}

const QString modified_title = QStringLiteral("Document Modified");

QString question(const QString& doing) {
    return QStringLiteral("The signals in this window have unsaved changes.\nDo you want to save "
                          "them before %1?\nDiscard loses all your changes.")
        .arg(doing);
}

// Each case starts a window showing a.csv (4 steps), with b.csv (5 steps) first in the recent
// list; edit() cuts the signals to 3 steps, unsaved. Every read of a CSV file is counted, with
// the number of prompts asked by then.
class UnsavedChangesTest : public orv::app::test::AppTest {
protected:
    void TearDown() override { finish(); }

    void start(bool open_a = true) {
        finish();
        write_text(path("a.csv"), small_csv);
        write_text(path("b.csv"), csv_of_steps(5));
        QFile::remove(path("kept.csv"));
        orv::settings::set_recent({});
        registry = orv::formats::FileManager(true);
        registry.register_reader(
            [this](const std::string& file, orv::model::SignalContainer& all,
                   const orv::formats::Progress& progress) {
                ++reads;
                prompts_at_read = prompts != nullptr ? prompts->calls().size() : 0;
                orv::formats::read_csv_file(file, all, progress);
            },
            ".csv", "counted");
        form = std::make_unique<DropForm>();
        form->fun->set_registry(&registry);
        form->add_to_recent(path("b.csv"));
        if (open_a) {
            form->fun->file_open(path("a.csv"));
            ASSERT_EQ(form->view->nbsteps(), 4);
        }
        reads = 0;
    }
    void finish() {
        prompts = nullptr;
        if (form != nullptr && form->view != nullptr) {
            form->view->setfilename(std::nullopt, false);
        }
        form.reset();
    }
    void edit() {
        form->view->set_lenght(3);
        ASSERT_TRUE(form->isWindowModified());
    }
    // A writer for .csv that refuses to write.
    void fail_csv_saves() {
        registry.register_save(
            [](const orv::model::SignalContainer&, const std::string& f) {
                throw orv::OSError("[Errno 13] Permission denied: '" + f + "'");
            },
            ".csv", "read-only", "readonly_save");
    }
    void drop(const QString& file) {
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(file)});
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton,
                         Qt::NoModifier);
        form->dropEvent(&event);
        // The read runs once the drop has been answered.
        QCoreApplication::processEvents();
    }
    QAction* recent_entry(const QString& file) {
        for (QAction* action : form->recent_actions) {
            if (action->isVisible() && action->data().toString() == file) {
                return action;
            }
        }
        ADD_FAILURE() << "no recent entry for " << file.toStdString();
        return nullptr;
    }
    // The watcher's notification, as another program's rewrite of a.csv (6 steps) brings it;
    // the watch is stopped first so that only this one arrives.
    void rewrite_a_outside() {
        form->fun->stop_watching();
        write_text(path("a.csv"), csv_of_steps(6));
        form->fun->on_file_changed(path("a.csv"));
    }

    orv::formats::FileManager registry{true};
    std::unique_ptr<DropForm> form;
    int reads = 0;
    ScriptedPrompt* prompts = nullptr;
    std::size_t prompts_at_read = 0;
};

enum class Answer { Save, Discard, Cancel };

const char* answer_name(Answer a) {
    return a == Answer::Save ? "Save" : a == Answer::Discard ? "Discard" : "Cancel";
}

// Every way of replacing the signals, with each answer. Save writes a.csv (or, for the watcher,
// a file the user names) and then goes on; Discard goes on; Cancel reads nothing and changes
// nothing, not even the recent list.
TEST_F(UnsavedChangesTest, EveryReplacementAsksFirst) {
    struct Path {
        const char* name;
        // Before the edit (the watcher's box comes up on an unmodified window).
        std::function<void()> before;
        // The file dialog the path shows before the question, scripted.
        std::function<void(ScriptedPrompt&)> script;
        // What the user does.
        std::function<void(ScriptedPrompt&)> run;
        // The file that replaces the signals, its steps, and the question's ending.
        const char* target;
        std::int64_t target_steps;
        const char* doing;
    };
    const Path paths[] = {
        {"Reload (F5)",
         {},
         {},
         [&](ScriptedPrompt&) { form->ui.actionRefresh->trigger(); },
         "a.csv",
         4,
         "reloading a.csv"},
        {"File -> Open",
         {},
         [&](ScriptedPrompt& p) { p.answer_open(path("b.csv")); },
         [&](ScriptedPrompt&) { form->ui.actionOpen->trigger(); },
         "b.csv",
         5,
         "opening b.csv"},
        {"a recent file",
         {},
         {},
         [&](ScriptedPrompt&) {
             if (QAction* entry = recent_entry(path("b.csv"))) {
                 entry->trigger();
             }
         },
         "b.csv",
         5,
         "opening b.csv"},
        {"a drop",
         {},
         {},
         [&](ScriptedPrompt&) { drop(path("b.csv")); },
         "b.csv",
         5,
         "opening b.csv"},
        {"the watcher's Reopen",
         [&] { rewrite_a_outside(); },
         {},
         [&](ScriptedPrompt& p) { p.close_box(Button::Open); },
         "a.csv",
         6,
         "reopening a.csv"},
    };
    const auto run = [&](const Path& c, Answer answer) {
        start();
        const bool watcher = c.before != nullptr;
        ScriptedPrompt p;
        prompts = &p;
        if (watcher) {
            c.before();
            ASSERT_EQ(p.open_boxes(), 1u);
        }
        edit();
        const QStringList recent = orv::settings::recent();
        if (c.script) {
            c.script(p);
        }
        p.answer(answer == Answer::Save      ? Button::Save
                 : answer == Answer::Discard ? Button::Discard
                                             : Button::Cancel);
        // Saving over the file the watcher reopens would lose its new contents: the watcher's
        // Save saves under another name.
        if (answer == Answer::Save && watcher) {
            p.answer_save(path("kept.csv"));
        }
        c.run(p);
        EXPECT_EQ(p.unused_answers(), 0u);

        // One question, before the read.
        std::vector<orv::test::PromptCall> questions;
        for (const auto& call : p.calls()) {
            if (call.kind == PromptKind::Message) {
                questions.push_back(call);
            }
        }
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, modified_title);
        const auto& request = std::get<orv::MessageRequest>(questions[0].request);
        ASSERT_EQ(request.buttons.size(), 3u);
        EXPECT_EQ(request.buttons[0].button, Button::Save);
        EXPECT_EQ(request.buttons[1].button, Button::Discard);
        EXPECT_EQ(request.buttons[2].button, Button::Cancel);
        EXPECT_EQ(request.default_button, Button::Save);
        if (watcher) {
            EXPECT_EQ(request.buttons[0].text, "Save As...");
            EXPECT_TRUE(questions[0].text.contains("save them in another file before "
                                                   "reopening a.csv?"))
                << questions[0].text.toStdString();
        } else {
            EXPECT_EQ(questions[0].text, question(c.doing));
        }

        if (answer == Answer::Cancel) {
            EXPECT_EQ(reads, 0);
            EXPECT_EQ(form->view->nbsteps(), 3);
            EXPECT_TRUE(form->isWindowModified());
            EXPECT_EQ(form->view->filename(), path("a.csv"));
            EXPECT_EQ(orv::settings::recent(), recent);
            EXPECT_EQ(steps_on_disk(path("a.csv")), watcher ? 6 : 4);
            return;
        }
        ASSERT_EQ(reads, 1);
        EXPECT_EQ(prompts_at_read, p.calls().size());
        EXPECT_EQ(form->view->filename(), path(c.target));
        EXPECT_FALSE(form->isWindowModified());
        if (answer == Answer::Save && watcher) {
            // The changes are in kept.csv; a.csv keeps the other program's contents, which the
            // window now shows.
            EXPECT_EQ(steps_on_disk(path("kept.csv")), 3);
            EXPECT_EQ(steps_on_disk(path("a.csv")), 6);
            EXPECT_EQ(form->view->nbsteps(), 6);
        } else if (answer == Answer::Save) {
            EXPECT_EQ(steps_on_disk(path("a.csv")), 3);
            EXPECT_EQ(form->view->nbsteps(), c.target == std::string("a.csv") ? 3 : 5);
        } else {
            EXPECT_EQ(steps_on_disk(path("a.csv")), watcher ? 6 : 4);
            EXPECT_EQ(form->view->nbsteps(), c.target_steps);
        }
    };
    for (const Path& c : paths) {
        for (const Answer answer : {Answer::Save, Answer::Discard, Answer::Cancel}) {
            SCOPED_TRACE(std::string(c.name) + ", " + answer_name(answer));
            run(c, answer);
            finish();
        }
    }
}

// A window without unsaved changes is not asked, on any of these paths.
TEST_F(UnsavedChangesTest, AnUnmodifiedWindowIsNotAsked) {
    start();
    ScriptedPrompt p;
    form->ui.actionRefresh->trigger();
    EXPECT_EQ(reads, 1);
    rewrite_a_outside();
    ASSERT_EQ(p.open_boxes(), 1u);
    p.close_box(Button::Open);
    EXPECT_EQ(form->view->nbsteps(), 6);
    p.answer_open(path("b.csv"));
    form->ui.actionOpen->trigger();
    EXPECT_EQ(form->view->filename(), path("b.csv"));
    if (QAction* entry = recent_entry(path("a.csv"))) {
        entry->trigger();
    }
    EXPECT_EQ(form->view->filename(), path("a.csv"));
    drop(path("b.csv"));
    EXPECT_EQ(form->view->filename(), path("b.csv"));
    EXPECT_EQ(reads, 5);
    for (const auto& call : p.calls()) {
        EXPECT_NE(call.kind, PromptKind::Message) << call.title.toStdString();
    }
}

// Compare and Append add to the signals and replace none: no question.
TEST_F(UnsavedChangesTest, CompareAndAppendDoNotAsk) {
    start();
    edit();
    ScriptedPrompt p;
    {
        const orv::test::LogCapture fitted; // b.csv's length is fitted to the window's
        form->fun->openfiletocompare(path("b.csv"));
    }
    EXPECT_NE(form->view->get("speed")->cmp_obj(), nullptr);
    form->fun->file_open_append(path("b.csv"));
    ASSERT_NE(form->fun->select_dialog(), nullptr);
    form->fun->select_dialog()->close();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(form->view->filename(), path("a.csv"));
    EXPECT_TRUE(form->isWindowModified());
    EXPECT_TRUE(p.calls().empty());
}

// Save goes on only when the signals were written: a window without a file or with a format
// that cannot be written saves with Save As, and a cancelled Save As or a failed write reads
// nothing.
TEST_F(UnsavedChangesTest, SaveGoesOnOnlyWhenTheSaveSucceeded) {
    const struct {
        const char* name;
        // Makes the modified window to open over.
        std::function<void()> arrange;
        std::function<void(ScriptedPrompt&)> script;
        bool goes_on;
    } cases[] = {
        {"no file, Save As cancelled", [&] { start(false); },
         [](ScriptedPrompt& p) { p.answer_save(std::nullopt); }, false},
        {"no file, Save As", [&] { start(false); },
         [&](ScriptedPrompt& p) { p.answer_save(path("demo.csv")); }, true},
        {"a .piscope file, Save As cancelled",
         [&] {
             start();
             write_text(path("a.piscope"), "h1\nh2\n0 1\n1 0\n2 1\n4 3\n");
             form->fun->file_open(path("a.piscope"));
         },
         [](ScriptedPrompt& p) { p.answer_save(std::nullopt); }, false},
        {"the write fails",
         [&] {
             start();
             fail_csv_saves();
         },
         [](ScriptedPrompt&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        edit();
        const auto before = form->view->signals();
        const std::optional<QString> filename = form->view->filename();
        ScriptedPrompt p;
        p.answer_open(path("b.csv")).answer(Button::Save);
        c.script(p);
        reads = 0;
        {
            const orv::test::LogCapture failures;
            form->ui.actionOpen->trigger();
        }
        EXPECT_EQ(p.unused_answers(), 0u);
        if (c.goes_on) {
            EXPECT_EQ(steps_on_disk(path("demo.csv")), 3);
            EXPECT_EQ(form->view->filename(), path("b.csv"));
            EXPECT_EQ(reads, 1);
        } else {
            EXPECT_EQ(reads, 0);
            EXPECT_EQ(form->view->signals(), before);
            EXPECT_EQ(form->view->filename(), filename);
            EXPECT_TRUE(form->isWindowModified());
        }
        finish();
    }
}

// Reload after saving a file whose format cannot be written under another name reloads the file
// that was shown, not the new one.
TEST_F(UnsavedChangesTest, ReloadAfterSaveAsReloadsTheShownFile) {
    start();
    write_text(path("a.piscope"), "h1\nh2\n0 1\n1 0\n2 1\n4 3\n");
    form->fun->file_open(path("a.piscope"));
    const std::int64_t steps = form->view->nbsteps();
    edit();
    ScriptedPrompt p;
    p.answer(Button::Save).answer_save(path("kept.csv"));
    form->ui.actionRefresh->trigger();
    ASSERT_EQ(p.calls().size(), 2u);
    EXPECT_EQ(p.calls()[0].text, question("reloading a.piscope"));
    EXPECT_EQ(std::get<orv::FileRequest>(p.calls()[1].request).caption, "Save As");
    EXPECT_EQ(steps_on_disk(path("kept.csv")), 3);
    EXPECT_EQ(form->view->filename(), path("a.piscope"));
    EXPECT_EQ(form->view->nbsteps(), steps);
    EXPECT_FALSE(form->isWindowModified());
}

// The watcher's box on a window that is already modified is the question itself: it says the
// changes will be lost, defaults to Cancel, and its Reopen asks nothing more.
TEST_F(UnsavedChangesTest, TheWatchersBoxOnAModifiedWindowSaysTheChangesAreLost) {
    for (const Button answer : {Button::Open, Button::Cancel, Button::Custom1}) {
        SCOPED_TRACE(orv::button_name(answer));
        start();
        edit();
        ScriptedPrompt p;
        rewrite_a_outside();
        ASSERT_EQ(p.open_boxes(), 1u);
        const auto& call = p.calls().at(0);
        EXPECT_EQ(call.title, "Reload?");
        EXPECT_EQ(call.text, "a.csv has been changed.\nReopening it discards the unsaved changes "
                             "in this window; diff (compare) keeps them.");
        EXPECT_EQ(std::get<orv::MessageRequest>(call.request).default_button, Button::Cancel);
        {
            const orv::test::LogCapture fitted; // the compare fits the lengths
            p.close_box(answer);
        }
        EXPECT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(form->isWindowModified(), answer != Button::Open);
        if (answer != Button::Custom1) { // a compare fits the lengths
            EXPECT_EQ(form->view->nbsteps(), answer == Button::Open ? 6 : 3);
        }
        EXPECT_EQ(form->view->get("speed")->cmp_obj() != nullptr, answer == Button::Custom1);
        finish();
    }
}

// Closing asks the same question: Save writes the file and closes, a failed save keeps the
// window, Discard closes without writing, Cancel keeps the window and its changes.
TEST_F(UnsavedChangesTest, ClosingAsksTheSameQuestion) {
    const struct {
        Button answer;
        bool fail_save;
        bool closes;
        std::int64_t on_disk;
    } cases[] = {
        {Button::Save, false, true, 3},
        {Button::Save, true, false, 4},
        {Button::Discard, false, true, 4},
        {Button::Cancel, false, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(orv::button_name(c.answer)) + (c.fail_save ? ", failing" : ""));
        start();
        if (c.fail_save) {
            fail_csv_saves();
        }
        form->show();
        edit();
        ScriptedPrompt p;
        p.answer(c.answer);
        {
            const orv::test::LogCapture failures;
            EXPECT_EQ(form->close(), c.closes);
        }
        ASSERT_EQ(p.calls().size(), 1u);
        EXPECT_EQ(p.calls()[0].title, modified_title);
        EXPECT_EQ(p.calls()[0].text, question("closing the window"));
        EXPECT_EQ(form->view == nullptr, c.closes);
        EXPECT_EQ(steps_on_disk(path("a.csv")), c.on_disk);
        if (!c.closes) {
            EXPECT_TRUE(form->isWindowModified());
            EXPECT_EQ(form->view->nbsteps(), 3);
        }
        finish();
    }
}

} // namespace
