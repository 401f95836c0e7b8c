/*
 * Drives the jump keys, the level prompt and the find dialog of a main window and checks where the
 * cursor, the visible window and the status text end up. A fixture loads two computed signals, so
 * the expected steps and times follow from their formulas: with 10 ms a step, step 100 is 1.0 s.
 * Tests make a row current, send keys to the form and read the results back from the view or the
 * status bar. The checks within a test build on each other, because a search starts from the
 * cursor the previous one left.
 */
#include "app/navigator.h"

#include <numeric>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "app/form.h"
#include "app_fixture.h"
#include "dialogs/find_dialog.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/scripted_prompt.h"
#include "widgets/ctablewidget.h"
#include "widgets/q_graph.h"

namespace {

using namespace orv;
using Window = std::pair<std::int64_t, std::int64_t>;

// 1000 steps of 10 ms: "clock" (high 100 ... 199 and 300 ... 399) and "wave" (sample i is i,
// offset by `bump` over 600 ... 609).
model::SignalContainer signals(double bump = 0.0) {
    model::SignalContainer c;
    const model::SamplePeriod period(10, "ms");
    // The entry at 0 sets the starting level and is not an edge, so the first edge is at 100. Both
    // high pulses last 100 steps, which is 1.0 s.
    c.add_signal(model::Bsig::create(1000,
                                     model::Transitions{{0, model::Level(0)},
                                                        {100, model::Level(1)},
                                                        {200, model::Level(0)},
                                                        {300, model::Level(1)},
                                                        {400, model::Level(0)}},
                                     "clock", "", period));
    std::vector<double> ramp(1000);
    std::iota(ramp.begin(), ramp.end(), 0.0);
    // With the default bump of 0 the ramp stays plain. A bump of 100 makes samples 600 to 609 read
    // 700 to 709, one run of ten differing steps against an unbumped copy.
    for (int i = 600; i < 610; ++i) {
        ramp[i] += bump;
    }
    c.add_signal(model::Asig::create(1000, std::move(ramp), "wave", "", period));
    return c;
}

// Row 0 of the table is clock and row 1 is wave, the order in which they are added; the row
// numbers given to choose() rely on it.
class NavigatorTest : public app::test::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        form = std::make_unique<app::Form>();
        form->show();
        form->view->load_allsig(signals());
        // The window comes up (and takes its shortcuts) with the next turn of the event loop.
        QApplication::processEvents();
    }
    // Makes a row current, as a click on its name does.
    void choose(int row) { form->ui.tableWidget->setCurrentCell(row, 0); }
    QString status() const { return form->statusBar()->currentMessage(); }
    view::SigView& view() const { return *form->view; }
    // Control is the default because the edge and crossing jumps use it; plain keys have to pass
    // Qt::NoModifier.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QTest::keyClick(form.get(), k, mods);
    }

    std::unique_ptr<app::Form> form;
};

TEST_F(NavigatorTest, EdgesOfTheCurrentSignalUpToTheEnds) {
    choose(0);
    key(Qt::Key_Right);
    EXPECT_EQ(view().actualstep(), 100);
    EXPECT_EQ(status(), "Next edge of clock: step 100, t= 1.0 s");
    // The search excludes the cursor's own step: from the edge at 100 nothing earlier is left, and
    // the cursor stays put.
    key(Qt::Key_Left);
    EXPECT_EQ(view().actualstep(), 100);
    EXPECT_EQ(status(), "No previous edge of clock");
    // Three presses from 100 pass 200 and 300 and end on 400, the last edge.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Right);
    }
    EXPECT_EQ(view().actualstep(), 400);
    key(Qt::Key_Right);
    EXPECT_EQ(view().actualstep(), 400);
    EXPECT_EQ(status(), "No next edge of clock");
    key(Qt::Key_Left);
    EXPECT_EQ(view().actualstep(), 300);
}

TEST_F(NavigatorTest, TheFocusedGraphComesFirst) {
    choose(0);
    widgets::QGraph* wave = form->ui.tableWidget->get_graphwidget(view().get("wave"));
    // A widget gains keyboard focus only in the active window, so the form is activated before
    // setFocus.
    QApplication::setActiveWindow(form.get());
    wave->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(wave->hasFocus());
    EXPECT_EQ(form->navigator->current_signal(), view().get("wave"));
}

TEST_F(NavigatorTest, CrossingsMoveTheWindowAlong) {
    choose(1);
    view().set_zoom(0, 99);
    view().set_actualstep(10);
    // No threshold: the middle of 0 ... 999.
    key(Qt::Key_Right);
    // Sample 500 is the first past 499.5. The visible window keeps its width of 100 steps and is
    // placed around the cursor: 500 - 49 = 451 to 500 + 50 = 550.
    EXPECT_EQ(view().actualstep(), 500);
    EXPECT_EQ(status(), "Next crossing of 499.5 of wave: step 500, t= 5.0 s");
    EXPECT_EQ(view().get_zoom(), (Window{451, 550}));
    {
        test::ScriptedPrompt prompts;
        // The blanks around the number must not stop it from being accepted.
        prompts.answer_text(QStringLiteral(" 250 "));
        form->navigator->dlg_level();
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].title, "Crossing level");
    }
    key(Qt::Key_Left);
    // Sample 250 equals the level and 249 lies below it, so reaching the level counts as crossing
    // it.
    EXPECT_EQ(view().actualstep(), 250);
    EXPECT_EQ(view().get_zoom(), (Window{201, 300}));
    key(Qt::Key_Left);
    EXPECT_EQ(status(), "No previous crossing of 250.0 of wave");
    {
        test::ScriptedPrompt prompts;
        // Text that is not a number is turned down, the message is answered with Ok, and the level
        // set before remains 250.
        prompts.answer_text(QStringLiteral("high")).answer(Button::Ok);
        form->navigator->dlg_level();
    }
    EXPECT_EQ(form->navigator->level_of(view().get("wave")), 250.0);
}

TEST_F(NavigatorTest, CompareDifferences) {
    choose(1);
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), "No compared signal: Compare -> Load file first");
    model::SignalContainer other = signals(100.0);
    view().add_to_compare(other);
    choose(1);
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view().actualstep(), 600);
    EXPECT_EQ(status(), "Next difference (wave): step 600, t= 6.0 s");
    // Steps 601 to 609 differ too, but they belong to the run that starts at 600, so a second
    // press finds nothing new.
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view().actualstep(), 600);
    EXPECT_EQ(status(), "No next difference of wave");
    key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(status(), "No previous difference of wave");
    // The clock has a partner but no difference.
    choose(0);
    // Back at the start, the whole signal lies ahead of the search, so finding nothing means the
    // two clocks agree throughout.
    view().set_actualstep(0);
    key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view().actualstep(), 0);
    EXPECT_EQ(status(), "No next difference of clock");
}

TEST_F(NavigatorTest, FindDialog) {
    choose(0);
    key(Qt::Key_F, Qt::NoModifier);
    dialogs::FindDialog* find = form->navigator->find_dialog();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(find->windowTitle(), "Find");
    EXPECT_EQ(find->signal_box->currentText(), "clock");
    QStringList conditions;
    for (int i = 0; i < find->condition_box->count(); ++i) {
        conditions << find->condition_box->itemText(i);
    }
    EXPECT_EQ(conditions, (QStringList{"an edge", "a rising edge", "a falling edge",
                                       "a pulse longer than", "a pulse shorter than"}));
    find->condition_box->setCurrentText("a pulse longer than");
    EXPECT_FALSE(find->level_edit->isEnabled());
    // The high pulses last 1.0 s, so 1.5 s finds none and 0.5 s finds the one starting at 100. The
    // low stretch from 400 to the end, 6 s long, is not reported as a pulse.
    find->time_edit->setText("1.5");
    find->next_button->click();
    EXPECT_EQ(view().actualstep(), 0);
    EXPECT_EQ(find->result->text(), "No next pulse longer than 1.5 s of clock");
    find->time_edit->setText("0.5");
    find->next_button->click();
    EXPECT_EQ(view().actualstep(), 100);
    find->condition_box->setCurrentText("a falling edge");
    // The cursor is at 100 and the first falling edge is at 200, so there is none before it.
    find->previous_button->click();
    EXPECT_EQ(find->result->text(), "No previous falling edge of clock");

    find->signal_box->setCurrentText("wave");
    EXPECT_EQ(find->level_edit->text(), "499.5");
    find->condition_box->setCurrentText("above the level");
    find->level_edit->setText("700");
    find->next_button->click();
    // Above is strict: sample 700 equals the level, so the first match is 701.
    EXPECT_EQ(view().actualstep(), 701);
    find->level_edit->setText("x");
    find->next_button->click();
    EXPECT_EQ(find->result->text(), "The level is not a number: x");
    EXPECT_EQ(view().actualstep(), 701);

    // A signal that leaves the table leaves the list.
    view().hide({view().get("wave")});
    // Wave was the selected entry, so the selection has to fall back to the one that remains.
    EXPECT_EQ(find->signal_box->count(), 1);
    EXPECT_EQ(find->signal_box->currentText(), "clock");
}

TEST_F(NavigatorTest, KeysKeepTheCursorInSight) {
    view().set_zoom(0, 99);
    key(Qt::Key_End, Qt::NoModifier);
    EXPECT_EQ(view().actualstep(), 999);
    // The window stops at the last step instead of centring on it: 100 steps ending at 999 start
    // at 900.
    EXPECT_EQ(view().get_zoom(), (Window{900, 999}));
    key(Qt::Key_Left, Qt::NoModifier);
    // One step left of 999 is still inside 900 to 999, so the window does not move.
    EXPECT_EQ(view().get_zoom(), (Window{900, 999}));
    key(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(view().get_zoom(), (Window{0, 99}));
    // Mouse moves (a cursor set directly) leave the window alone.
    view().set_actualstep(500);
    EXPECT_EQ(view().get_zoom(), (Window{0, 99}));
}

} // namespace
