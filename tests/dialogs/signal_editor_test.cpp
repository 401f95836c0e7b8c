// The signal editor: its pages through Make, undo, the time frame, keys, scripts (also one that
// must be stopped) and its life beside a view whose signals change.
#include "dialogs/signal_editor.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/script_edit.h"
#include "dialogs/signal_editor_analog.h"
#include "dialogs/signal_editor_binary.h"
#include "dialogs/time_frame.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "scripting/interpreter.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/event_guard.h"
#include "widgets/my_selector.h"

#include "dialog_test_helpers.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::AbstractSignalEditor;
using orv::dialogs::SignalEditorAnalog;
using orv::dialogs::SignalEditorBinary;
using orv::dialogs::test::settle;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::SamplePeriod;
using orv::model::Transitions;
using orv::view::SigView;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> iota(int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[static_cast<std::size_t>(i)] = i;
    }
    return v;
}

class SignalEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { orv::scripting::Interpreter::ensure(); }

    // A view with an analog signal "a" and a binary signal "b" of `steps` steps, unlocked.
    void load(std::vector<double> samples, Transitions transitions = {{0, 0}},
              SamplePeriod period = SamplePeriod(1, "s")) {
        orv::model::SignalContainer c;
        const auto steps = static_cast<std::int64_t>(samples.size());
        c.add_signal(Asig::create(steps, std::move(samples), "a"));
        c.add_signal(Bsig::create(steps, std::move(transitions), "b"));
        c.set_period(period);
        view->load_allsig(c);
        view->set_locked(false);
        view->setfilename(std::nullopt, false);
    }

    void SetUp() override {
        view = std::make_unique<SigView>();
        view->set_tablewidget(&table);
        load(iota(30));
    }

    void TearDown() override {
        for (QPointer<AbstractSignalEditor>& e : editors) {
            delete e.data();
        }
        settle();
    }

    // An editor deleted on close, with the built-in script editor unless told otherwise.
    template <class Editor>
    Editor* open(const char* name, bool builtin = true) {
        auto* editor = new Editor(nullptr, view->get(name), view.get(), builtin);
        editor->setAttribute(Qt::WA_DeleteOnClose);
        editors.push_back(editor);
        return editor;
    }

    const Asig& analog() const { return static_cast<const Asig&>(*view->get("a")); }
    const Bsig& binary() const { return static_cast<const Bsig&>(*view->get("b")); }

    std::vector<double> samples() const {
        return {analog().get_data().begin(), analog().get_data().end()};
    }

    static void span(AbstractSignalEditor* e, std::int64_t s0, std::int64_t s1) {
        e->selector()->set_s0(s0);
        e->selector()->set_s1(s1);
    }

    static void expect_samples(const std::vector<double>& got, const std::vector<double>& want,
                               const std::string& what) {
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (std::isnan(want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << what << " step " << i;
            } else {
                EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " step " << i;
            }
        }
    }

    orv::widgets::Ctablewidget table;
    std::unique_ptr<SigView> view;
    std::vector<QPointer<AbstractSignalEditor>> editors;
};

TEST_F(SignalEditorTest, AnalogPagesThroughMake) {
    struct Case {
        const char* what;
        std::vector<double> before;
        int row;
        std::int64_t s0, s1;
        std::function<void(SignalEditorAnalog&)> fill;
        std::vector<double> after;
    };
    std::vector<double> constant(30, 0.0);
    std::fill(constant.begin() + 10, constant.begin() + 21, 2.5);
    std::vector<double> past_end = iota(30);
    std::fill(past_end.begin() + 25, past_end.end(), 7.0);
    const Case cases[] = {
        {"constant 2.5 on 10-20", std::vector<double>(30, 0.0), 0, 10, 20,
         [](SignalEditorAnalog& e) { e.lineEdit_constant_value->setText(" 2.5 "); }, constant},
        {"constant past the end", iota(30), 0, 25, 999999,
         [](SignalEditorAnalog& e) { e.lineEdit_constant_value->setText("7"); }, past_end},
        {"ramp 0 to 10", std::vector<double>(11, -1.0), 1, 0, 10,
         [](SignalEditorAnalog& e) {
             e.lineEdit__ramp_start_value->setText("0");
             e.lineEdit_ramp_end_value->setText("1e1");
         },
         iota(11)},
        {"offset keeps NaN",
         {1, nan, 3, 4},
         2,
         0,
         2,
         [](SignalEditorAnalog& e) { e.lineEdit_offset->setText("-1.5"); },
         {-0.5, nan, 1.5, 4}},
        {"multiply by 0 keeps NaN",
         {1, nan, 3, 4},
         3,
         0,
         3,
         [](SignalEditorAnalog& e) { e.doubleSpinBox_multiply->setValue(0); },
         {0, nan, 0, 0}},
        {"rescale 2,4,6 to 0..100",
         {2, 4, 6},
         4,
         0,
         2,
         [](SignalEditorAnalog& e) {
             e.lineEdit_new_min->setText("0");
             e.lineEdit_new_max->setText("100");
         },
         {0, 50, 100}},
    };
    for (const Case& c : cases) {
        load(c.before);
        auto* e = open<SignalEditorAnalog>("a");
        e->listWidget->setCurrentRow(c.row);
        c.fill(*e);
        span(e, c.s0, c.s1);
        e->make();
        expect_samples(samples(), c.after, c.what);
        EXPECT_EQ(e->undo_memory().size(), 1u) << c.what;
        EXPECT_TRUE(view->modified()) << c.what;
        if (c.row == 4) {
            EXPECT_EQ(e->lineEdit_old_max->text(), "100.0");
            EXPECT_EQ(e->lineEdit_old_min->text(), "0.0");
        }
        e->undo();
        expect_samples(samples(), c.before, std::string(c.what) + ", undone");
        e->close();
        settle();
    }
}

TEST_F(SignalEditorTest, RefusedInputChangesNothing) {
    orv::test::ScriptedPrompt prompts;
    orv::test::LogCapture log;
    load({5, 5, 5, 1});
    auto* e = open<SignalEditorAnalog>("a");
    span(e, 0, 2);

    // Rescale of equal values: the message, no change (the Make itself completes).
    e->listWidget->setCurrentRow(4);
    prompts.answer(orv::Button::Ok);
    e->make();
    ASSERT_EQ(prompts.calls().size(), 1u);
    EXPECT_EQ(prompts.calls()[0].text, "error, cannot rescale");
    EXPECT_TRUE(prompts.calls()[0].title.isEmpty());
    expect_samples(samples(), {5, 5, 5, 1}, "rescale refused");

    // A field that is not a number: an error, nothing kept or changed.
    e->listWidget->setCurrentRow(0);
    e->lineEdit_constant_value->setText("abc");
    const std::size_t kept = e->undo_memory().size();
    EXPECT_FALSE(orv::widgets::guarded("test", [&] { e->make(); }));
    expect_samples(samples(), {5, 5, 5, 1}, "abc");
    EXPECT_EQ(e->undo_memory().size(), kept);
}

TEST_F(SignalEditorTest, LockedViewDeclinedChangesNothing) {
    orv::test::ScriptedPrompt prompts;
    auto* e = open<SignalEditorAnalog>("a");
    span(e, 0, 5);
    e->lineEdit_constant_value->setText("9");
    view->set_locked(true);
    prompts.answer(orv::Button::No);
    e->make();
    expect_samples(samples(), iota(30), "declined");
    EXPECT_TRUE(e->undo_memory().empty());
    EXPECT_FALSE(view->modified());
}

TEST_F(SignalEditorTest, MakeMakeUndoUndo) {
    auto* e = open<SignalEditorAnalog>("a");
    EXPECT_EQ(e->pushButton_undo->text(), "Undo");
    span(e, 0, 4);
    e->lineEdit_constant_value->setText("1");
    e->make();
    const std::vector<double> after_first = samples();
    e->lineEdit_constant_value->setText("2");
    span(e, 2, 8);
    e->make();
    EXPECT_EQ(e->pushButton_undo->text(), "undo (2)");

    view->setfilename(std::nullopt, false);
    e->undo();
    EXPECT_EQ(e->pushButton_undo->text(), "undo (1)");
    EXPECT_TRUE(e->pushButton_undo->isEnabled());
    EXPECT_TRUE(view->modified());
    expect_samples(samples(), after_first, "one undo");
    e->undo();
    EXPECT_EQ(e->pushButton_undo->text(), "undo (0)");
    EXPECT_FALSE(e->pushButton_undo->isEnabled());
    expect_samples(samples(), iota(30), "two undos");
    e->undo(); // empty: only repaints
    EXPECT_EQ(e->pushButton_undo->text(), "undo (0)");
}

TEST_F(SignalEditorTest, BinaryConstantAndInvert) {
    load(std::vector<double>(40, 0.0), {{0, 0}, {10, 1}, {20, 0}, {30, 1}});
    auto* e = open<SignalEditorBinary>("b");
    e->comboBox_constant->setCurrentIndex(1);
    span(e, 5, 25);
    e->make();
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {5, 1}, {25, 0}, {30, 1}}));
    span(e, 12, 12);
    e->make();
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {5, 1}, {25, 0}, {30, 1}}));
    // Invert has a page but no operation: a snapshot, no change.
    e->listWidget->setCurrentRow(3);
    EXPECT_TRUE(e->timeframe->isVisibleTo(e));
    e->make();
    EXPECT_EQ(e->undo_memory().size(), 3u);
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {5, 1}, {25, 0}, {30, 1}}));
    e->undo();
    e->undo();
    e->undo();
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {10, 1}, {20, 0}, {30, 1}}));
}

TEST_F(SignalEditorTest, PagesShowOrHideTheTimeFrame) {
    auto* a = open<SignalEditorAnalog>("a");
    auto* b = open<SignalEditorBinary>("b");
    const std::vector<bool> analog_rows = {true, true, true, true, true, false, false};
    const std::vector<bool> binary_rows = {true, false, false, true};
    for (int row = 0; row < 7; ++row) {
        a->listWidget->setCurrentRow(row);
        EXPECT_EQ(a->timeframe->isVisibleTo(a), analog_rows[static_cast<std::size_t>(row)])
            << "analog row " << row;
    }
    for (int row = 0; row < 4; ++row) {
        b->listWidget->setCurrentRow(row);
        EXPECT_EQ(b->timeframe->isVisibleTo(b), binary_rows[static_cast<std::size_t>(row)])
            << "binary row " << row;
    }
}

TEST_F(SignalEditorTest, ScriptsRunThroughMake) {
    orv::test::LogCapture log;
    auto* e = open<SignalEditorAnalog>("a");
    e->listWidget->setCurrentRow(5);
    e->script_scintilla->setText(
        "t.start = 2\nt.ramp_time = 4\nsetv(0)\nramp(8)\ndelay(1)\nsetv(5)\n");
    e->make();
    std::vector<double> want = iota(30);
    const double drawn[] = {0, 2, 4, 6, 8, 5};
    std::copy(std::begin(drawn), std::end(drawn), want.begin() + 2);
    expect_samples(samples(), want, "waveform script");

    e->listWidget->setCurrentRow(6);
    e->python_scintilla->setText("for i in range(len(waveform)):\n\twaveform[i] = 3 * i\n");
    e->make();
    std::vector<double> tripled = iota(30);
    for (double& v : tripled) {
        v *= 3;
    }
    expect_samples(samples(), tripled, "python page");
    EXPECT_EQ(e->python_scintilla->text(),
              "for i in range(len(waveform)):\n    waveform[i] = 3 * i\n");
    EXPECT_EQ(view->get("a")->get_min_and_max().max, 87.0);
    EXPECT_EQ(e->undo_memory().size(), 2u);
    e->undo();
    expect_samples(samples(), want, "python page undone");

    auto* b = open<SignalEditorBinary>("b");
    b->listWidget->setCurrentRow(2);
    b->make(); // the initial text: 0 for 20 steps, then 1
    EXPECT_EQ(binary().get(19)->value(), 0);
    EXPECT_EQ(binary().get(20)->value(), 1);
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
}

TEST_F(SignalEditorTest, RunawayScriptStopsOnEscape) {
    orv::test::LogCapture log;
    auto* e = open<SignalEditorAnalog>("a");
    e->show();
    e->set_script_grace(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    e->listWidget->setCurrentRow(6);
    e->python_scintilla->setText("waveform[0] = -1\nwhile True:\n    pass\n");
    bool stop_shown = false;
    QTimer::singleShot(400, [&] {
        stop_shown = e->pushButton_stop->isVisible();
        QTest::keyClick(e->python_scintilla->widget(), Qt::Key_Escape);
    });
    e->make();
    EXPECT_TRUE(stop_shown);
    EXPECT_FALSE(e->script_running());
    EXPECT_FALSE(e->pushButton_stop->isVisible());
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(samples()[0], -1.0);
    EXPECT_FALSE(log.messages(orv::log::Level::Error).empty());
    e->undo();
    EXPECT_EQ(samples()[0], 0.0);
}

TEST_F(SignalEditorTest, TimeFrameSpans) {
    // Times typed into the boxes become steps exactly; "select all" takes every step.
    struct Case {
        const char* what;
        int steps;
        SamplePeriod period;
        double from, to;
        std::int64_t s0, s1;
    };
    const Case cases[] = {
        {"last step at 50 ms", 1000, SamplePeriod(50, "ms"), 0, 49.95, 0, 999},
        {"from above to", 1000, SamplePeriod(50, "ms"), 2.5, 1.0, 20, 50},
        {"3 s at 50 ms", 324, SamplePeriod(50, "ms"), 3.0, 16.15, 60, 323},
        {"past the end", 10, SamplePeriod(300, "us"), 0.001, 999999, 3, 9},
    };
    for (const Case& c : cases) {
        load(std::vector<double>(static_cast<std::size_t>(c.steps), 0.0), {{0, 0}}, c.period);
        auto* e = open<SignalEditorAnalog>("a");
        // To first: after each typed time the boxes show the span's edges in order.
        e->timeframe->doubleSpinBox_time_to->setValue(c.to);
        e->timeframe->doubleSpinBox_time_from->setValue(c.from);
        EXPECT_EQ(e->selector()->s0(), c.s0) << c.what;
        EXPECT_EQ(e->selector()->s1(), c.s1) << c.what;
        e->timeframe->pushButton_all->click();
        EXPECT_EQ(e->selector()->s0(), 0) << c.what;
        EXPECT_EQ(e->selector()->s1(), c.steps - 1) << c.what;
        EXPECT_TRUE(e->selector()->is_enabled());
        e->close();
        settle();
    }
    load(std::vector<double>(1000, 0.0), {{0, 0}}, SamplePeriod(50, "ms"));
    auto* e = open<SignalEditorAnalog>("a");
    e->timeframe->pushButton_all->click();
    EXPECT_EQ(e->timeframe->doubleSpinBox_time_to->value(), 49.95);
    // A span dragged in the graph keeps its steps; the boxes follow it.
    span(e, 500, 600);
    EXPECT_EQ(e->selector()->s0(), 500);
    EXPECT_EQ(e->selector()->s1(), 600);
    EXPECT_EQ(e->timeframe->doubleSpinBox_time_from->value(), 25.0);
    EXPECT_EQ(e->timeframe->doubleSpinBox_time_to->value(), 30.0);
    // The cursor buttons take the cursor step itself.
    view->set_actualstep(123);
    e->timeframe->pushButton_actual_from->click();
    EXPECT_EQ(e->selector()->s0(), 123);
    EXPECT_EQ(e->selector()->s1(), 600);
}

TEST_F(SignalEditorTest, KeysReachTheEditor) {
    for (const bool builtin : {true, false}) {
        if (!builtin && !orv::dialogs::have_qscintilla()) {
            continue;
        }
        load(iota(30));
        auto* e = open<SignalEditorAnalog>("a", builtin);
        e->show();
        span(e, 0, 2);
        e->lineEdit_constant_value->setText("4");
        e->listWidget->setCurrentRow(0);
        QWidget* script = e->script_scintilla->widget();
        script->setFocus();
        QTest::keyClick(script, Qt::Key_F9);
        EXPECT_EQ(samples()[1], 4.0) << "F9, builtin " << builtin;
        QTest::keyClick(script, Qt::Key_F8);
        EXPECT_EQ(samples()[1], 1.0) << "F8, builtin " << builtin;
        QTest::keyClick(e, Qt::Key_Escape);
        EXPECT_TRUE(e->isVisible()) << "Escape, builtin " << builtin;
        e->close();
        settle();
    }
}

TEST_F(SignalEditorTest, TwoEditorsOnOneSignal) {
    auto* first = open<SignalEditorAnalog>("a");
    auto* second = open<SignalEditorAnalog>("a");
    EXPECT_NE(AbstractSignalEditor::editor_of(view->get("a")), nullptr);
    first->close();
    settle();
    // The newer editor still follows the graph's selection and its span is still shown.
    auto* sel = second->selector();
    EXPECT_TRUE(sel->is_enabled());
    sel->set_s0(4);
    sel->set_s1(6);
    EXPECT_EQ(second->timeframe->doubleSpinBox_time_from->value(), 4.0);
    EXPECT_EQ(second->timeframe->doubleSpinBox_time_to->value(), 6.0);
    second->close();
    settle();
    EXPECT_FALSE(sel->is_enabled());
    EXPECT_EQ(AbstractSignalEditor::editor_of(view->get("a")), nullptr);
}

TEST_F(SignalEditorTest, ViewChangesUnderTheEditor) {
    orv::test::LogCapture log;
    // A new length clears the undo memory instead of restoring data of the wrong shape.
    auto* e = open<SignalEditorAnalog>("a");
    span(e, 0, 3);
    e->make();
    view->set_lenght(40);
    const std::vector<double> longer = samples();
    ASSERT_EQ(longer.size(), 40u);
    e->undo();
    EXPECT_TRUE(e->undo_memory().empty());
    EXPECT_EQ(e->pushButton_undo->text(), "undo (0)");
    expect_samples(samples(), longer, "undo after a new length");
    EXPECT_TRUE(log.contains(orv::log::Level::Info,
                             "a: undo cleared (1 snapshots), the signal's length or period "
                             "changed outside the editor"));

    // A hidden row and a reload close the editor; nothing is left that could crash.
    struct Case {
        const char* what;
        std::function<void(SigView&)> act;
    };
    const Case cases[] = {
        {"hidden row", [](SigView& v) { v.hide({v.get("a")}); }},
        {"reload",
         [](SigView& v) {
             orv::model::SignalContainer c;
             c.add_signal(Asig::create(5, "a"));
             v.load_allsig(c);
         }},
    };
    for (const Case& c : cases) {
        load(iota(30));
        QPointer<AbstractSignalEditor> editor = open<SignalEditorAnalog>("a");
        editor->show();
        c.act(*view);
        settle();
        EXPECT_TRUE(editor.isNull()) << c.what;
    }
}

} // namespace
