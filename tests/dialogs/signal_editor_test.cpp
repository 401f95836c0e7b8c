// The signal editor: its pages through Make, undo, the time frame, keys, scripts (also one that
// must be stopped) and its life beside a view whose signals change.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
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
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "widgets/event_guard.h"

#include "signal_editor_fixture.h"

namespace {

using orv::dialogs::AbstractSignalEditor;
using orv::dialogs::SignalEditorAnalog;
using orv::dialogs::SignalEditorBinary;
using orv::dialogs::test::iota;
using orv::dialogs::test::nan;
using orv::dialogs::test::settle;
using orv::dialogs::test::SignalEditorTest;
using orv::model::Asig;
using orv::model::SamplePeriod;
using orv::model::Transitions;
using orv::view::SigView;

// Runs each analog page that has a time frame through the same course: load, fill the page, set
// the span, Make, compare, undo, compare again. NaN steps are compared with isnan in
// expect_samples, as NaN is unequal to itself.
TEST_F(SignalEditorTest, AnalogPagesThroughMake) {
    // `row` is the page's place in the editor's list. `s0` and `s1` are the first and last step of
    // the span, and the analog pages change both of them.
    struct Case {
        const char* what;
        std::vector<double> before;
        int row;
        std::int64_t s0, s1;
        std::function<void(SignalEditorAnalog&)> fill;
        std::vector<double> after;
    };
    std::vector<double> constant(30, 0.0);
    // The end of std::fill is exclusive, so begin + 21 is what includes step 20: eleven steps
    // become 2.5.
    std::fill(constant.begin() + 10, constant.begin() + 21, 2.5);
    std::vector<double> past_end = iota(30);
    // The span of this case runs to 999999 while the signal ends at step 29, so just steps 25 to
    // 29 become 7 and the length stays 30.
    std::fill(past_end.begin() + 25, past_end.end(), 7.0);
    const Case cases[] = {
        {"constant 2.5 on 10-20", std::vector<double>(30, 0.0), 0, 10, 20,
         [](SignalEditorAnalog& e) { e.lineEdit_constant_value->setText(" 2.5 "); }, constant},
        {"constant past the end", iota(30), 0, 25, 999999,
         [](SignalEditorAnalog& e) { e.lineEdit_constant_value->setText("7"); }, past_end},
        {"ramp 0 to 10", std::vector<double>(11, -1.0), 1, 0, 10,
         [](SignalEditorAnalog& e) {
             // The end value is typed in exponent form and must be read as 10. From 0 to 10 over
             // steps 0 to 10 the ramp rises by 1 a step, which is iota(11).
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
             // The mapping is linear: 2 is the span's minimum and becomes 0, 6 is its maximum and
             // becomes 100, and 4 lies halfway and becomes 50.
             e.lineEdit_new_min->setText("0");
             e.lineEdit_new_max->setText("100");
         },
         {0, 50, 100}},
    };
    for (const Case& c : cases) {
        // Loading replaces the view's signals, so it comes before the editor is opened on "a". It
        // also leaves the view unmodified, which gives the modified() check below its meaning.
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
            // After a Rescale the "old" fields hold the range just written, ready for a next one.
            // Whole numbers are shown with one decimal.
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
    // Steps 0 to 2 are equal, so their range is 0 and there is no factor that could stretch it to
    // a new one. Step 3 differs but lies outside the span.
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

    // A field that is not a number it takes: one plain box naming the field and what it
    // takes, nothing kept or changed, nothing in the message window.
    struct Case {
        int row;
        std::function<void(SignalEditorAnalog&)> fill;
        QString text;
    };
    const QString number = "a number such as 1.5, -2 or 1e-3";
    // Two limits show in the texts: of 50 typed characters the box quotes 40 and an ellipsis, and
    // 1e999, which is beyond the range of a double, is called "not a number", while "nan" and
    // "-inf" are called "not a finite number".
    const Case cases[] = {
        {0, [](SignalEditorAnalog& f) { f.lineEdit_constant_value->setText("abc"); },
         "Constant: \"abc\" is not a number; it takes " + number + ", or nan for no value."},
        {0, [](SignalEditorAnalog& f) { f.lineEdit_constant_value->setText("-inf"); },
         "Constant: \"-inf\" is not a finite number; it takes " + number +
             ", or nan for no value."},
        {1,
         [](SignalEditorAnalog& f) {
             // Both fields of the page are wrong, and the one box names both, a line for each, so
             // the check does not end at the first bad field.
             f.lineEdit__ramp_start_value->setText(" ");
             f.lineEdit_ramp_end_value->setText("nan");
         },
         "Start value is empty: it takes " + number + ".\nEnd value: \"nan\" is not a finite " +
             "number; it takes " + number + "."},
        {2, [](SignalEditorAnalog& f) { f.lineEdit_offset->setText("1,5"); },
         "Offset: \"1,5\" is not a number; it takes " + number + "."},
        {4, [](SignalEditorAnalog& f) { f.lineEdit_new_max->setText(QString(50, 'x')); },
         "New span max: \"" + QString(40, 'x') + QChar(0x2026) + "\" is not a number; it takes " +
             number + "."},
        {4, [](SignalEditorAnalog& f) { f.lineEdit_new_min->setText("1e999"); },
         "New span min: \"1e999\" is not a number; it takes " + number + "."},
    };
    for (const Case& c : cases) {
        auto* f = open<SignalEditorAnalog>("a");
        span(f, 0, 2);
        f->listWidget->setCurrentRow(c.row);
        c.fill(*f);
        prompts.answer(orv::Button::Ok);
        // The prompt keeps the calls of earlier cases, so the count before the Make is remembered
        // and exactly one more is expected.
        const std::size_t asked = prompts.calls().size();
        EXPECT_TRUE(orv::widgets::guarded("test", [&] { f->make(); })) << c.text.toStdString();
        ASSERT_EQ(prompts.calls().size(), asked + 1) << c.text.toStdString();
        const orv::test::PromptCall& call = prompts.calls().back();
        const auto& request = std::get<orv::MessageRequest>(call.request);
        EXPECT_EQ(call.text, c.text + "\nNothing was changed.");
        EXPECT_EQ(call.title, "Edit:a");
        EXPECT_EQ(request.icon, orv::MessageIcon::Warning);
        EXPECT_TRUE(request.plain_text);
        EXPECT_EQ(call.parent, f);
        expect_samples(samples(), {5, 5, 5, 1}, c.text.toStdString());
        // The input is refused before a snapshot is taken; otherwise the undo button would count a
        // step that changed nothing.
        EXPECT_TRUE(f->undo_memory().empty()) << c.text.toStdString();
        f->close();
        settle();
    }
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());

    // The number of a Constant may be nan: the steps then have no value.
    auto* g = open<SignalEditorAnalog>("a");
    // No row is chosen: a new editor starts on the Constant page. "NaN" in mixed case is taken as
    // well as "nan".
    span(g, 1, 2);
    g->lineEdit_constant_value->setText("NaN");
    g->make();
    expect_samples(samples(), {5, nan, nan, 1}, "nan constant");
}

TEST_F(SignalEditorTest, LockedViewDeclinedChangesNothing) {
    orv::test::ScriptedPrompt prompts;
    auto* e = open<SignalEditorAnalog>("a");
    span(e, 0, 5);
    e->lineEdit_constant_value->setText("9");
    // load() unlocks the view, so the lock is set here, after it. Make then asks, and a No ends it
    // before the snapshot and before the view counts as modified.
    view->set_locked(true);
    prompts.answer(orv::Button::No);
    e->make();
    expect_samples(samples(), iota(30), "declined");
    EXPECT_TRUE(e->undo_memory().empty());
    EXPECT_FALSE(view->modified());
}

TEST_F(SignalEditorTest, MakeMakeUndoUndo) {
    auto* e = open<SignalEditorAnalog>("a");
    // Until the first Make the button has its plain label; from then on it carries the number of
    // snapshots, also when that is back to 0.
    EXPECT_EQ(e->pushButton_undo->text(), "Undo");
    span(e, 0, 4);
    e->lineEdit_constant_value->setText("1");
    e->make();
    const std::vector<double> after_first = samples();
    e->lineEdit_constant_value->setText("2");
    // The second span overlaps the first on steps 2 to 4. One undo must bring back the 1 written
    // there by the first Make, not the samples as loaded.
    span(e, 2, 8);
    e->make();
    EXPECT_EQ(e->pushButton_undo->text(), "undo (2)");

    // Resets the modified flag that the two Makes have set, so that the check below shows the undo
    // setting it by itself.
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
    // Each pair is a step and the value that holds from it on: 0 to step 9, 1 on 10 to 19, 0 on 20
    // to 29, then 1.
    load(std::vector<double>(40, 0.0), {{0, 0}, {10, 1}, {20, 0}, {30, 1}});
    auto* e = open<SignalEditorBinary>("b");
    e->comboBox_constant->setCurrentIndex(1);
    span(e, 5, 25);
    e->make();
    // The rise moves from 10 to 5 and the fall from 20 to 25. Step 25 is 0 again, so a binary span
    // ends before its `s1`, while an analog one includes it.
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {5, 1}, {25, 0}, {30, 1}}));
    // A span of a single step, in a stretch that is 1 already, must add no transitions:
    // neighbouring entries keep different values.
    span(e, 12, 12);
    e->make();
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {5, 1}, {25, 0}, {30, 1}}));
    // Invert has a page but no operation: a snapshot, no change.
    e->listWidget->setCurrentRow(3);
    EXPECT_TRUE(e->timeframe->isVisibleTo(e));
    e->make();
    // A Make takes its snapshot whether or not the data changes in the end, so the three Makes
    // need three undos to get back to the loaded signal.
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
    // The pages that hide the time frame are the script pages: rows 5 and 6 of the analog editor,
    // rows 1 and 2 of the binary one. A script sets its own times or gets the whole signal.
    const std::vector<bool> analog_rows = {true, true, true, true, true, false, false};
    const std::vector<bool> binary_rows = {true, false, false, true};
    for (int row = 0; row < 7; ++row) {
        a->listWidget->setCurrentRow(row);
        // isVisibleTo answers for the editor as if it were shown, so the test need not open a
        // window.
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
    // At 1 s a step the script starts at step 2 with 0, ramps to 8 in 4 s, that is 2 a step up to
    // step 6, waits one step and sets 5 at step 7.
    e->script_scintilla->setText(
        "t.start = 2\nt.ramp_time = 4\nsetv(0)\nramp(8)\ndelay(1)\nsetv(5)\n");
    e->make();
    std::vector<double> want = iota(30);
    const double drawn[] = {0, 2, 4, 6, 8, 5};
    // The six drawn values land on steps 2 to 7; the steps before and after keep what was loaded.
    std::copy(std::begin(drawn), std::end(drawn), want.begin() + 2);
    expect_samples(samples(), want, "waveform script");

    e->listWidget->setCurrentRow(6);
    // The loop is indented with a tab on purpose: Make turns it into four spaces in the page's
    // text, as the check below expects.
    e->python_scintilla->setText("for i in range(len(waveform)):\n\twaveform[i] = 3 * i\n");
    e->make();
    std::vector<double> tripled = iota(30);
    for (double& v : tripled) {
        v *= 3;
    }
    expect_samples(samples(), tripled, "python page");
    EXPECT_EQ(e->python_scintilla->text(),
              "for i in range(len(waveform)):\n    waveform[i] = 3 * i\n");
    // The signal's range must follow data written by a script: the last of 30 steps is 3 * 29 =
    // 87.
    EXPECT_EQ(view->get("a")->get_min_and_max().max, 87.0);
    EXPECT_EQ(e->undo_memory().size(), 2u);
    // Takes back the python page alone, so the samples are those the waveform script left and not
    // the loaded ones.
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
    // Both times lie far below the 400 ms of the timer, which expects the stop button to be
    // visible when it fires.
    e->set_script_grace(std::chrono::milliseconds(100), std::chrono::milliseconds(20));
    e->listWidget->setCurrentRow(6);
    // The write before the endless loop shows that what a script did until its stop is kept and
    // can be undone.
    e->python_scintilla->setText("waveform[0] = -1\nwhile True:\n    pass\n");
    bool stop_shown = false;
    // Must be set up before make(), which returns only when the script has ended. The timer can
    // fire because events are still handled while the script runs.
    QTimer::singleShot(400, [&] {
        stop_shown = e->pushButton_stop->isVisible();
        QTest::keyClick(e->python_scintilla->widget(), Qt::Key_Escape);
    });
    e->make();
    EXPECT_TRUE(stop_shown);
    EXPECT_FALSE(e->script_running());
    EXPECT_FALSE(e->pushButton_stop->isVisible());
    // Escape has stopped the script and must not have closed the editor as well.
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(samples()[0], -1.0);
    // The user's stop is told in the editor, not in the message window.
    EXPECT_EQ(e->label_status->text(), "Script stopped");
    EXPECT_TRUE(log.messages(orv::log::Level::Warning).empty());
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
    e->undo();
    EXPECT_EQ(samples()[0], 0.0);

    // The Script page's stop, and a script's own error afterwards, which is reported as ever.
    e->listWidget->setCurrentRow(5);
    e->script_scintilla->setText("setv(2)\nwhile True:\n    pass\n");
    QTimer::singleShot(400, [&] { e->pushButton_stop->click(); });
    e->make();
    EXPECT_EQ(samples()[0], 2.0);
    EXPECT_EQ(e->label_status->text(), "Script stopped");
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
    // The script raises the very exception that Python uses for an interrupt. Without a stop by
    // the user it counts as an error of the script: it is logged, and the "Script stopped" of the
    // run before is gone from the label.
    e->script_scintilla->setText("setv(3)\nraise KeyboardInterrupt('of the script')\n");
    e->make();
    EXPECT_EQ(samples()[0], 3.0);
    EXPECT_TRUE(e->label_status->text().isEmpty());
    const auto errors = log.messages(orv::log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("KeyboardInterrupt of the script")) << errors[0];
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
    // A time divided by the period gives the step: 49.95 s at 50 ms is step 999, 16.15 s is 323,
    // and 0.001 s at 300 us is 3.33, taken as 3. A time past the end gives the last step. In the
    // second case "to" is at step 20 until "from" goes to 50 and takes it along.
    const Case cases[] = {
        {"last step at 50 ms", 1000, SamplePeriod(50, "ms"), 0, 49.95, 0, 999},
        {"from past to: to follows", 1000, SamplePeriod(50, "ms"), 2.5, 1.0, 50, 50},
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
        // Steps count from 0, so the last of `steps` steps is one less.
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
    // The boxes show step times period: 500 * 0.05 s = 25 s and 600 * 0.05 s = 30 s.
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

TEST_F(SignalEditorTest, FromAndToTypedInEitherOrder) {
    // What a user types into one box is what that box keeps; an edge typed past the other one
    // takes the other along. Each case starts in a fresh editor (span 0 to 0).
    struct Typed {
        // True types into the "from" box, false into the "to" box.
        bool from;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Typed> typed;
        std::int64_t s0, s1;
    };
    // At 1 ms a step 1.0 s is step 1000. In "to before from" the span is 1000 to 1500 until 0.25 s
    // is typed as its end, which pulls the start back to 250 too. In "from past the end" 7 s would
    // be step 7000, but the last one is 1999.
    const Case cases[] = {
        {"from then to", {{true, "1.0"}, {false, "1.5"}}, 1000, 1500},
        {"to then from", {{false, "1.5"}, {true, "1.0"}}, 1000, 1500},
        {"from past to", {{true, "0.5"}, {false, "1.0"}, {true, "1.5"}}, 1500, 1500},
        {"to before from", {{true, "1.0"}, {false, "1.5"}, {false, "0.25"}}, 250, 250},
        {"from past the end", {{false, "0.5"}, {true, "7"}}, 1999, 1999},
    };
    for (const Case& c : cases) {
        load(std::vector<double>(2000, 0.0), {{0, 0}}, SamplePeriod(1, "ms"));
        auto* e = open<SignalEditorAnalog>("a");
        e->show();
        for (const Typed& t : c.typed) {
            QDoubleSpinBox* box = t.from ? e->timeframe->doubleSpinBox_time_from
                                         : e->timeframe->doubleSpinBox_time_to;
            // With the old text selected the typed keys replace it; otherwise they would go in
            // between its digits. Return then commits the time.
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, t.text);
            QTest::keyClick(box, Qt::Key_Return);
        }
        EXPECT_EQ(e->selector()->s0(), c.s0) << c.what;
        EXPECT_EQ(e->selector()->s1(), c.s1) << c.what;
        EXPECT_DOUBLE_EQ(e->timeframe->doubleSpinBox_time_from->value(), c.s0 / 1000.0) << c.what;
        EXPECT_DOUBLE_EQ(e->timeframe->doubleSpinBox_time_to->value(), c.s1 / 1000.0) << c.what;
        // A Make writes exactly that span.
        e->lineEdit_constant_value->setText("1");
        e->make();
        const std::vector<double> got = samples();
        // Both edges are written, so 1000 to 1500 gives 501 steps and a span of 1500 to 1500 gives
        // one. The check of the first step below would catch a span of the right length in the
        // wrong place.
        EXPECT_EQ(std::count(got.begin(), got.end(), 1.0), c.s1 - c.s0 + 1) << c.what;
        EXPECT_EQ(got[static_cast<std::size_t>(c.s0)], 1.0) << c.what;
        e->close();
        settle();
    }

    // F9 right after typing (no Return) takes the typed time.
    load(std::vector<double>(2000, 0.0), {{0, 0}}, SamplePeriod(1, "ms"));
    auto* e = open<SignalEditorAnalog>("a");
    e->show();
    QDoubleSpinBox* to = e->timeframe->doubleSpinBox_time_to;
    to->setFocus();
    to->selectAll();
    QTest::keyClicks(to, "0.002");
    // Filling this field from code leaves the focus in the time box, so the typed 0.002 s is still
    // uncommitted when F9 arrives. Make has to take it first, or the span would end at step 0 and
    // step 2 stay 0.
    e->lineEdit_constant_value->setText("1");
    QTest::keyClick(to, Qt::Key_F9);
    EXPECT_EQ(e->selector()->s1(), 2);
    EXPECT_EQ(samples()[2], 1.0);

    // The cursor buttons follow the same rule.
    span(e, 100, 200);
    // The cursor at 300 is past the span's end of 200, so "from" takes the end along to 300. Then
    // the cursor at 50 is before that start, and "to" pulls it back to 50.
    view->set_actualstep(300);
    e->timeframe->pushButton_actual_from->click();
    EXPECT_EQ(e->selector()->s0(), 300);
    EXPECT_EQ(e->selector()->s1(), 300);
    view->set_actualstep(50);
    e->timeframe->pushButton_actual_to->click();
    EXPECT_EQ(e->selector()->s0(), 50);
    EXPECT_EQ(e->selector()->s1(), 50);
}

// A question box as the desktop shows it: when it closes, its parent window is active again,
// here the window standing for the main window.
class ActivatingPrompt : public orv::test::ScriptedPrompt {
public:
    // Keeps a plain pointer and does not own the window, which must outlive the prompt. The test
    // declares the window first, so it is destroyed last.
    explicit ActivatingPrompt(QWidget* main_window)
        : main_window_(main_window) {}
    orv::Button message(const orv::MessageRequest& request) override {
        // The activation is carried out before the answer goes back, so Make goes on with another
        // window active and has to bring the editor to the front itself.
        main_window_->activateWindow();
        QCoreApplication::processEvents();
        return ScriptedPrompt::message(request);
    }

private:
    QWidget* main_window_;
};

TEST_F(SignalEditorTest, KeysReachTheEditorAfterTheUnlockQuestion) {
    QWidget main_window;
    main_window.show();
    ActivatingPrompt prompts(&main_window);
    for (const orv::Button answer : {orv::Button::Yes, orv::Button::No}) {
        view->set_locked(true);
        auto* e = open<SignalEditorAnalog>("a");
        e->show();
        e->activateWindow();
        QCoreApplication::processEvents();
        // The later check on the active window proves something only if the editor had the
        // activation before the question.
        ASSERT_EQ(QApplication::activeWindow(), e);
        span(e, 0, 2);
        e->lineEdit_constant_value->setText("4");
        prompts.answer(answer);
        e->make();
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), e) << "answer " << static_cast<int>(answer);
        // F9 where the keyboard now goes: Make again (asking again when still locked).
        if (answer == orv::Button::No) {
            // After a No the view is still locked, so the Make from F9 asks again; its answer has
            // to be queued before the key is sent.
            prompts.answer(orv::Button::Yes);
        }
        // Where no widget has the focus, a key goes to the active window, so the test sends it
        // there too.
        QWidget* keys = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                               : QApplication::activeWindow();
        ASSERT_NE(keys, nullptr);
        QTest::keyClick(keys, Qt::Key_F9);
        // After a Yes both the first Make and the one from F9 leave a snapshot. After a No the
        // first leaves none, so F9 brings the only one.
        EXPECT_EQ(e->undo_memory().size(), answer == orv::Button::Yes ? 2u : 1u);
        EXPECT_EQ(samples()[1], 4.0);
        e->close();
        settle();
        // Gives the second round its samples back. It also unlocks the view, which is why each
        // round starts by locking it.
        load(iota(30));
    }
}

TEST_F(SignalEditorTest, InitialBinaryScriptRunsOnAShortFile) {
    orv::test::LogCapture log;
    // 8 s at 1 ms: the script runs at a fifth of its times, from 0.6 s on.
    load(std::vector<double>(8000, -1.0), {{0, 0}}, SamplePeriod(1, "ms"));
    auto* b = open<SignalEditorBinary>("b");
    b->listWidget->setCurrentRow(1);
    b->make();
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
    // The 1 holds from 2.4 s to 3.2 s. The script's start at step 600 has no entry, since the
    // signal is 0 there already.
    EXPECT_EQ(binary().get_data(), (Transitions{{0, 0}, {2400, 1}, {3200, 0}}));
    // The analog one as well, at a tenth of its times: from 0.3 s a ramp to 280 over 0.4 s,
    // 0.3 s held, down again, then 0 held to 6.4 s.
    auto* a = open<SignalEditorAnalog>("a");
    a->listWidget->setCurrentRow(5);
    a->make();
    EXPECT_TRUE(log.messages(orv::log::Level::Error).empty());
    // The ramp runs from step 300 to 700 at 280 / 400 = 0.7 a step, so step 500 holds 200 * 0.7 =
    // 140. The value is held to step 1000 and is back at 0 at step 1400. Step 6400 is the last one
    // written; 299 and 6401 keep their -1.
    const std::vector<double> v = samples();
    EXPECT_EQ(v[299], -1.0);
    EXPECT_EQ(v[300], 0.0);
    EXPECT_DOUBLE_EQ(v[500], 140.0);
    EXPECT_DOUBLE_EQ(v[1000], 280.0);
    EXPECT_DOUBLE_EQ(v[1400], 0.0);
    EXPECT_EQ(v[6400], 0.0);
    EXPECT_EQ(v[6401], -1.0);
}

TEST_F(SignalEditorTest, KeysReachTheEditor) {
    for (const bool builtin : {true, false}) {
        // The second round needs QScintilla and is left out where it is not available.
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
        // The keys go to the script widget although the Constant page is current. A text editor
        // may take keys for itself, so F9 and F8 must get past it to the editor.
        script->setFocus();
        QTest::keyClick(script, Qt::Key_F9);
        EXPECT_EQ(samples()[1], 4.0) << "F9, builtin " << builtin;
        QTest::keyClick(script, Qt::Key_F8);
        // F8 is undo: step 1 goes from the 4 of the Make back to the loaded 1.
        EXPECT_EQ(samples()[1], 1.0) << "F8, builtin " << builtin;
        // With no script running there is nothing to stop, and Escape must still not close the
        // window and lose the user's input.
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
    // The samples are 1 s apart, so steps 4 and 6 show as 4.0 and 6.0 s.
    EXPECT_EQ(second->timeframe->doubleSpinBox_time_from->value(), 4.0);
    EXPECT_EQ(second->timeframe->doubleSpinBox_time_to->value(), 6.0);
    second->close();
    settle();
    // The last editor to close switches the selection off; when the first one closed it had to
    // stay on.
    EXPECT_FALSE(sel->is_enabled());
    EXPECT_EQ(AbstractSignalEditor::editor_of(view->get("a")), nullptr);
}

TEST_F(SignalEditorTest, ViewChangesUnderTheEditor) {
    orv::test::LogCapture log;
    // A new length clears the undo memory instead of restoring data of the wrong shape.
    auto* e = open<SignalEditorAnalog>("a");
    span(e, 0, 3);
    e->make();
    // The snapshot of the Make above holds 30 samples, while the signal now has 40.
    view->set_lenght(40);
    const std::vector<double> longer = samples();
    ASSERT_EQ(longer.size(), 40u);
    // This undo drops the snapshot and leaves the samples alone, so the user sees a count of 0 and
    // a line in the log instead of a signal cut back to 30 steps.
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
             // The new container has a signal that is also named "a", but it is another object:
             // the editor must close and not carry on with the newcomer.
             orv::model::SignalContainer c;
             c.add_signal(Asig::create(5, "a"));
             v.load_allsig(c);
         }},
    };
    for (const Case& c : cases) {
        // The case before has hidden or replaced the signals, so each round loads them anew.
        load(iota(30));
        // A QPointer becomes null when its object is deleted, so the test can ask whether the
        // editor is gone without touching freed memory.
        QPointer<AbstractSignalEditor> editor = open<SignalEditorAnalog>("a");
        editor->show();
        c.act(*view);
        settle();
        EXPECT_TRUE(editor.isNull()) << c.what;
    }
}

} // namespace
