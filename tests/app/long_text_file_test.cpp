// Long text files in the main window: opened before they are read to their end, shown at once
// and read in the background, with the rows following what later rows show; a save, an unlock
// or a compare first reads the file to its end, so that it works on the file's final signals.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

#include "app/form.h"
#include "app/navigator.h"
#include "app_fixture.h"
#include "formats/csv_reader.h"
#include "formats/csv_stream.h"
#include "formats/deferred_reading.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view/background_load.h"
#include "widgets/ctablewidget.h"
#include "widgets/measure_model.h"

namespace {

using orv::Button;
using orv::app::Form;
using orv::app::test::names;
using orv::app::test::read_text;
using orv::app::test::write_text;
using orv::test::ScriptedPrompt;

constexpr std::size_t kRows = 3 * orv::formats::csv_first_rows;
constexpr std::size_t kLate = 2 * orv::formats::csv_first_rows + 3;

// Time in ms that turns uneven late, an analog column, a binary column that holds 0.5 late, one
// that stays binary and a constant analog column.
QByteArray long_csv() {
    std::string out = "time,a,b,flag,k\n";
    for (std::size_t i = 0; i < kRows; ++i) {
        const double t = static_cast<double>(i) * 0.001 + (i >= kLate ? 0.5 : 0.0);
        out +=
            fmt::format("{},{},{},{},2.5\n", t, static_cast<double>(i % 1000) * 0.25,
                        i == kLate + 10 ? "0.5" : ((i / 300) % 2 == 0 ? "0" : "1"), (i / 77) % 2);
    }
    return QByteArray::fromStdString(out);
}

class LongTextFileTest : public orv::app::test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        write_text(path("long.csv"), long_csv());
        form = std::make_unique<Form>();
        form->resize(1200, 600);
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        orv::formats::set_deferred_samples(std::nullopt);
        if (form->view != nullptr) {
            form->view->setfilename(std::nullopt, false);
        }
        form.reset();
    }
    // Opens the file as the program does: long files before they are read.
    void open_deferred(const QString& file) {
        orv::formats::set_deferred_samples(1);
        form->fun->file_open(file);
        orv::formats::set_deferred_samples(std::nullopt);
        // The next turn of the event loop paints the rows and starts the background reading.
        QApplication::processEvents();
    }
    // Runs the event loop until the background read has ended (at most ten seconds).
    void wait_for_background() {
        QElapsedTimer clock;
        clock.start();
        while (form->background_load->running() && clock.elapsed() < 10000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    orv::model::SignalContainer whole(const QString& file) {
        orv::model::SignalContainer c;
        orv::formats::read_csv_file(file.toStdString(), c);
        return c;
    }

    std::unique_ptr<Form> form;
};

TEST_F(LongTextFileTest, ShownAtOnceThenReadInTheBackgroundToTheWholeReadsSignals) {
    open_deferred(path("long.csv"));
    orv::view::SigView& view = *form->view;
    // What the first rows say: even time (1 ms), a analog, b and flag binary.
    EXPECT_EQ(names(view), (std::vector<std::string>{"a", "b", "flag", "k"}));
    EXPECT_EQ(form->label_period->text(), "1ms");
    EXPECT_TRUE(view.allsig().loading_file());
    EXPECT_TRUE(view.at(1)->isdigital());
    EXPECT_TRUE(form->background_load->running());
    EXPECT_EQ(form->ui.tableWidget->rowCount(), 4);
    // Nothing on the way to the first paint read further, not even the constant column's row
    // height or range.
    const auto& k = static_cast<const orv::model::Asig&>(*view.get("k"));
    EXPECT_TRUE(k.loading());
    EXPECT_LT(k.readable_until(), static_cast<std::int64_t>(kRows));
    const auto flag = view.at(2);
    view.set_zoom(1000, 150000);
    view.set_actualstep(1500);

    wait_for_background();
    ASSERT_FALSE(form->background_load->running());
    // The later rows: time uneven (a signal, 1000 ms), b analog; flag kept as it was.
    const orv::model::SignalContainer want = whole(path("long.csv"));
    std::vector<std::string> want_names;
    for (const auto& s : want) {
        want_names.push_back(s->name());
    }
    EXPECT_EQ(names(view), want_names);
    EXPECT_EQ(names(view), (std::vector<std::string>{"time", "a", "b", "flag", "k"}));
    EXPECT_EQ(view.period(), want.period());
    EXPECT_EQ(form->label_period->text(), "1000ms");
    EXPECT_FALSE(view.allsig().loading_file());
    EXPECT_FALSE(view.get("b")->isdigital());
    EXPECT_EQ(view.get("flag"), flag) << "a signal that stays what it was is kept";
    EXPECT_EQ(form->ui.tableWidget->rowCount(), 5);
    // The zoom window and the cursor stay where the user put them.
    EXPECT_EQ(view.zoom_start(), 1000);
    EXPECT_EQ(view.zoom_end(), 150000);
    EXPECT_EQ(view.actualstep(), 1500);
    const auto& b = static_cast<const orv::model::Asig&>(*view.get("b"));
    const auto& wb = static_cast<const orv::model::Asig&>(*want.get("b"));
    ASSERT_EQ(b.get_data().size(), wb.get_data().size());
    EXPECT_TRUE(std::equal(b.get_data().begin(), b.get_data().end(), wb.get_data().begin()));
}

// While the file is read, nothing else makes it read further: the value at the cursor, a row's
// range and the measurements (empty until the signal is read); the binary signals take their
// transitions, so the file is let go once read; the rows the user hid stay hidden.
TEST_F(LongTextFileTest, WhileItIsReadNothingReadsItFurtherAndAfterwardsItIsLetGo) {
    open_deferred(path("long.csv"));
    form->background_load->stop();
    orv::view::SigView& view = *form->view;
    auto& a = static_cast<orv::model::Asig&>(*view.get("a"));
    const std::int64_t readable = a.readable_until();
    const auto& flag = static_cast<const orv::model::Bsig&>(*view.get("flag"));
    const std::int64_t known = flag.known().until;
    (void)a.get(readable - 1);
    (void)a.count_readable_transitions(6);
    (void)a.get_min_and_max();
    (void)flag.get(known - 1);
    orv::widgets::MeasureModel measures;
    measures.set_contents({view.get("a"), view.get("flag")}, {10, 100000});
    EXPECT_EQ(measures.text(0, orv::widgets::MeasureModel::Signal), "a");
    EXPECT_EQ(measures.text(0, orv::widgets::MeasureModel::Max), "");
    EXPECT_EQ(measures.text(1, orv::widgets::MeasureModel::Rising), "");
    EXPECT_EQ(a.readable_until(), readable);
    EXPECT_EQ(flag.known().until, known);
    view.hide({view.get("flag")});

    const std::weak_ptr<orv::model::LoadingFile> file = view.allsig().loading_file();
    form->background_load->start();
    wait_for_background();
    EXPECT_TRUE(file.expired()) << "the read file outlived its reading";
    EXPECT_TRUE(view.get("flag")->hidden());
    EXPECT_EQ(form->ui.tableWidget->rowCount(), 4) << "time, a, b and k; flag stays hidden";
    measures.set_contents({view.get("a"), view.get("flag")}, {10, 100000});
    EXPECT_NE(measures.text(0, orv::widgets::MeasureModel::Max), "");
    EXPECT_NE(measures.text(1, orv::widgets::MeasureModel::Rising), "");
}

// Stop leaves the file partly read: the status bar says why it stopped, then "partly read"
// (never both over each other).
TEST_F(LongTextFileTest, StopSaysSoAndThenPartlyRead) {
    open_deferred(path("long.csv"));
    ASSERT_TRUE(form->background_load->running());
    form->background_load->stop();
    QApplication::processEvents();
    EXPECT_TRUE(form->statusBar()->currentMessage().startsWith("Reading stopped at"));
    EXPECT_FALSE(form->load_state->isVisible());
    form->statusBar()->clearMessage();
    QApplication::processEvents();
    EXPECT_TRUE(form->load_state->isVisible());
}

// What the signals' file changes under a command: a search chosen on a column first taken for
// binary reads the file first and searches the signal it became; the measurements of a column
// found not binary (not yet replaced) stay empty; flags the user set stay; afterwards the
// window no longer says "partly read".
TEST_F(LongTextFileTest, CommandsAndPanelsFollowTheFilesFinalSignals) {
    open_deferred(path("long.csv"));
    form->background_load->stop();
    orv::view::SigView& view = *form->view;
    // Read in turns until column b shows a value other than 0 and 1, without a window tick.
    const auto b = view.get("b");
    for (int turn = 0; turn < 1000 && b->loading(); ++turn) {
        (void)b->load_more(4096);
    }
    ASSERT_FALSE(b->loading());
    ASSERT_TRUE(view.allsig().loading_stale());
    orv::test::LogCapture log;
    orv::widgets::MeasureModel measures;
    measures.set_contents({b}, {10, 100000});
    EXPECT_EQ(measures.text(0, orv::widgets::MeasureModel::Rising), "");
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());

    view.get("a")->set_hidden(true); // unchecked in the signal list, not applied
    form->ui.tableWidget->setCurrentCell(1, 0);
    ASSERT_EQ(form->navigator->current_signal(), b);
    form->navigator->jump_event(true);
    EXPECT_FALSE(view.allsig().loading_file());
    EXPECT_FALSE(view.get("b")->isdigital());
    EXPECT_TRUE(form->statusBar()->currentMessage().startsWith("Next crossing"))
        << form->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(view.get("a")->hidden());
    form->statusBar()->clearMessage();
    QApplication::processEvents();
    EXPECT_FALSE(form->load_state->isVisible());
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
}

// The reading's bar and Stop button give way to a message in the status bar.
TEST_F(LongTextFileTest, TheProgressGivesWayToAMessage) {
    open_deferred(path("long.csv"));
    ASSERT_TRUE(form->background_load->running());
    QApplication::processEvents();
    form->statusBar()->showMessage(QStringLiteral("Next edge"), 10000);
    QApplication::processEvents();
    EXPECT_FALSE(form->load_progress->isVisible());
    EXPECT_FALSE(form->load_stop->isVisible());
    form->statusBar()->clearMessage();
    QApplication::processEvents();
    EXPECT_EQ(form->load_stop->isVisible(), form->background_load->running());
}

// Saving reads the rest first: the saved file holds the final signals, as a save of the whole
// read does.
TEST_F(LongTextFileTest, ASaveWhileTheFileIsReadSavesItsFinalSignals) {
    const orv::model::SignalContainer want = whole(path("long.csv"));
    {
        Form other;
        other.view->load_allsig(want);
        ScriptedPrompt prompts;
        prompts.answer_save(path("want.csv"));
        other.fun->dlg_savefileas();
        other.view->setfilename(std::nullopt, false);
    }
    open_deferred(path("long.csv"));
    ASSERT_TRUE(form->view->allsig().loading_file());
    form->background_load->stop();
    {
        ScriptedPrompt prompts;
        prompts.answer_save(path("saved.csv"));
        form->fun->dlg_savefileas();
    }
    EXPECT_FALSE(form->view->allsig().loading_file());
    EXPECT_EQ(names(*form->view), (std::vector<std::string>{"time", "a", "b", "flag", "k"}));
    EXPECT_EQ(read_text(path("saved.csv")), read_text(path("want.csv")));
}

// Unlocking for an edit reads the rest first, so every edit works on the file's final signals;
// answering No reads nothing.
TEST_F(LongTextFileTest, UnlockingReadsTheRestFirst) {
    open_deferred(path("long.csv"));
    form->background_load->stop();
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::No);
        form->view->dlg_unlock();
    }
    EXPECT_TRUE(form->view->locked());
    EXPECT_TRUE(form->view->allsig().loading_file());
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Yes);
        form->view->dlg_unlock();
    }
    EXPECT_FALSE(form->view->locked());
    EXPECT_FALSE(form->view->allsig().loading_file());
    EXPECT_EQ(names(*form->view), (std::vector<std::string>{"time", "a", "b", "flag", "k"}));
}

// A compare pairs signals by name and kind: both files are read to their end first.
TEST_F(LongTextFileTest, ACompareReadsBothFilesToTheEnd) {
    open_deferred(path("long.csv"));
    form->background_load->stop();
    orv::formats::set_deferred_samples(1);
    form->fun->openfiletocompare(path("long.csv"));
    orv::formats::set_deferred_samples(std::nullopt);
    EXPECT_FALSE(form->view->allsig().loading_file());
    ASSERT_EQ(names(*form->view), (std::vector<std::string>{"time", "a", "b", "flag", "k"}));
    for (const auto& sig : form->view->signals()) {
        ASSERT_TRUE(sig->cmp_obj()) << sig->name();
        EXPECT_EQ(sig->cmp_obj()->isdigital(), sig->isdigital()) << sig->name();
        EXPECT_FALSE(sig->cmp_obj()->loading()) << sig->name();
    }
}

// A file that cannot be read to its end stays shown: the rows from where it fails show as
// missing, and the message window says why.
TEST_F(LongTextFileTest, AFailingReadLeavesTheFileShownWithAClearMessage) {
    QByteArray text = long_csv();
    const int at = text.indexOf("\n", text.size() * 9 / 10);
    text.insert(at + 1, QByteArray("1e3,\0x,1,1\n", 11));
    write_text(path("bad.csv"), text);
    orv::test::LogCapture log;
    open_deferred(path("bad.csv"));
    ASSERT_TRUE(form->view->allsig().loading_file());
    wait_for_background();
    const auto errors = log.messages(orv::log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("they show as missing"), std::string::npos) << errors[0];
    EXPECT_FALSE(form->view->allsig().loading_file());
    EXPECT_GE(form->view->size(), 3u);
    const auto& a = static_cast<const orv::model::Asig&>(*form->view->get("a"));
    EXPECT_EQ(a.get(10), 2.5);
    EXPECT_TRUE(std::isnan(a.get(static_cast<std::int64_t>(a.len()) - 1)));
}

} // namespace
