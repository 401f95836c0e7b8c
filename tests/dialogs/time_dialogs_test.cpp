// The jump and set-period dialogs on a view with signals.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include "dialogs/jump_dialog.h"
#include "dialogs/set_period_dlg.h"
#include "model/asig.h"
#include "model/signal_container.h"
#include "view/sig_view.h"

#include <gtest/gtest.h>

namespace {

using orv::dialogs::JumpDialog;
using orv::dialogs::SetPeriodDlg;
using orv::model::SamplePeriod;

// A view of one analog signal of `steps` steps at `period`.
void load(orv::view::SigView& view, std::int64_t steps, const SamplePeriod& period) {
    // The container lives only for this call, while the tests go on using the view after it is
    // gone.
    orv::model::SignalContainer c;
    c.add_signal(orv::model::Asig::create(steps, "a", "", period));
    view.load_allsig(c);
}

// The style sheet is compared as exact text, trailing newline included; an empty sheet stands for
// a time inside the signals.
const char* const red = "background-color: rgb(255, 50, 50);\n";

TEST(JumpDialog, StartsAtTheCursor) {
    orv::view::SigView view;
    load(view, 1400, SamplePeriod(50, "ms"));
    {
        // The inner scope ends this dialog before the cursor moves. The one built afterwards shows
        // step 30 as 30 * 50 ms = 1.5 s, so the start time is taken from the cursor at
        // construction.
        JumpDialog dialog(nullptr, &view);
        EXPECT_EQ(dialog.windowTitle(), "Jump");
        EXPECT_EQ(dialog.maximumSize(), QSize(1, 1));
        EXPECT_FALSE(dialog.isModal());
        EXPECT_EQ(dialog.label->text(), "jump to [second]:");
        EXPECT_EQ(dialog.checkBox->text(), "apply");
        EXPECT_FALSE(dialog.checkBox->isChecked());
        EXPECT_EQ(dialog.doubleSpinBox->decimals(), 3);
        EXPECT_EQ(dialog.doubleSpinBox->maximum(), 999999999);
        EXPECT_EQ(dialog.doubleSpinBox->value(), 0.0);
        // At step 0 the label holds the bare pattern, not a formatted zero; a start at a nonzero
        // time gives a formatted one, with a blank at each end.
        EXPECT_EQ(dialog.label_2->text(), "HH:MM:SS.0");
    }
    view.set_actualstep(30);
    JumpDialog dialog(nullptr, &view);
    EXPECT_DOUBLE_EQ(dialog.doubleSpinBox->value(), 1.5);
    EXPECT_EQ(dialog.label_2->text(), " 00:00:01.500 ");
    // Building the dialog must not move the cursor.
    EXPECT_EQ(view.actualstep(), 30);
}

TEST(JumpDialog, TypedTimes) {
    orv::view::SigView view;
    load(view, 100000, SamplePeriod(50, "ms")); // 5000 s
    JumpDialog dialog(nullptr, &view);
    // 3725.5 s is 1 * 3600 + 2 * 60 + 5.5, and lies inside the 5000 s of signals, so the box stays
    // unmarked.
    dialog.doubleSpinBox->setValue(3725.5);
    EXPECT_EQ(dialog.label_2->text(), " 01:02:05.500 ");
    EXPECT_EQ(dialog.doubleSpinBox->styleSheet(), "");
    EXPECT_EQ(view.actualstep(), 0); // "apply" is not checked

    dialog.doubleSpinBox->setValue(6000);
    EXPECT_EQ(dialog.doubleSpinBox->styleSheet(), red);
    // A time back inside the signals clears the mark. 1.234 s / 50 ms = 24.68, and the cursor
    // lands on 24: the step is cut down, not rounded to 25. Accepting jumps although "apply" is
    // not checked.
    dialog.doubleSpinBox->setValue(1.234);
    EXPECT_EQ(dialog.doubleSpinBox->styleSheet(), "");
    dialog.accept();
    EXPECT_EQ(view.actualstep(), 24);
}

TEST(JumpDialog, ApplyFollowsTheTypedTimeInsideTheSignals) {
    orv::view::SigView view;
    load(view, 1400, SamplePeriod(50, "ms")); // 70 s
    JumpDialog dialog(nullptr, &view);
    dialog.doubleSpinBox->setValue(2.0);
    EXPECT_EQ(view.actualstep(), 0);
    dialog.checkBox->setChecked(true); // checking jumps at once
    EXPECT_EQ(view.actualstep(), 40);
    // While the box is checked, each typed time inside the signals moves the cursor: 3.0 s / 50 ms
    // = 60.
    dialog.doubleSpinBox->setValue(3.0);
    EXPECT_EQ(view.actualstep(), 60);
    dialog.doubleSpinBox->setValue(80.0); // beyond: red, no jump
    EXPECT_EQ(dialog.doubleSpinBox->styleSheet(), red);
    EXPECT_EQ(view.actualstep(), 60);
    dialog.checkBox->setChecked(false);
    // 4.0 s would be step 80; the cursor stays at 60 because "apply" is off again.
    dialog.doubleSpinBox->setValue(4.0);
    EXPECT_EQ(view.actualstep(), 60);
    dialog.doubleSpinBox->setValue(80.0);
    dialog.accept(); // OK jumps even beyond: to the last step
    EXPECT_EQ(view.actualstep(), 1399);
}

TEST(JumpDialog, FarBeyondAnyStepCountGoesToTheLastStep) {
    orv::view::SigView view;
    load(view, 1000, SamplePeriod(1, "ps"));
    JumpDialog dialog(nullptr, &view);
    // About 1e9 s at 1 ps is 1e21 steps, more than a 64-bit integer holds (about 9.2e18). The
    // limit to the last step therefore has to apply before the conversion to an integer, which is
    // undefined for a double out of range.
    dialog.doubleSpinBox->setValue(999999999);
    dialog.accept();
    EXPECT_EQ(view.actualstep(), 999);
}

// The shown time is rounded to milliseconds: at 300 us, step 9 shows 0.003 and OK moves the
// cursor to step 10.
TEST(JumpDialog, RoundedTimeCanMoveToANeighbour) {
    orv::view::SigView view;
    load(view, 100, SamplePeriod(300, "us"));
    view.set_actualstep(9);
    JumpDialog dialog(nullptr, &view);
    // Step 9 is at 9 * 300 us = 2.7 ms, which three decimals show as 0.003; 3 ms / 300 us is then
    // step 10.
    EXPECT_DOUBLE_EQ(dialog.doubleSpinBox->value(), 0.003);
    dialog.accept();
    EXPECT_EQ(view.actualstep(), 10);
}

TEST(SetPeriodDlg, StartsWithTheViewsPeriod) {
    orv::view::SigView view;
    load(view, 1000, SamplePeriod(50, "ms"));
    SetPeriodDlg dialog(nullptr, &view);
    EXPECT_EQ(dialog.windowTitle(), "Set Period");
    EXPECT_EQ(dialog.maximumSize(), QSize(1, 1));
    EXPECT_EQ(dialog.label->text(), "set sampling period");
    // The dialog is never shown, so isVisible() would be false for every child; isHidden() reads
    // the widget's own flag.
    EXPECT_TRUE(dialog.label_sr->isHidden());
    EXPECT_EQ(dialog.label_sr->text(), "Sample rate [Hz]");
    EXPECT_EQ(dialog.spinBox->value(), 50);
    EXPECT_EQ(dialog.comboBox->currentText(), "ms");
    QStringList units;
    for (int i = 0; i < dialog.comboBox->count(); ++i) {
        units << dialog.comboBox->itemText(i);
    }
    // The order counts as well as the content: finest to coarsest, with no minutes between s and
    // h.
    EXPECT_EQ(units, (QStringList{"ps", "ns", "us", "ms", "s", "h"}));
    EXPECT_EQ(dialog.period(), SamplePeriod(50, "ms"));
    EXPECT_EQ(dialog.period().repr(), "50ms");
}

// The dialog starts at the view's period in a unit where it is a whole number from 1 to 1000
// (its own unit first, else the coarsest), so OK alone changes nothing; a period that is whole
// in no such unit is named in a note.
TEST(SetPeriodDlg, ShowsAnyPeriodAsAWholeNumberOrSaysItCannot) {
    // The value and unit are what the widgets must show for the period, not a conversion the test
    // computes.
    struct Case {
        SamplePeriod period;
        int value;
        const char* unit;
        const char* note; // empty: no note
    };
    // 1000 is still in range, so 1000 ms keeps its unit, while 2000 ms must become 2 s. 1500 ms
    // fits nowhere: it is 1.5 s or 1500000 us. The two periods that fit no unit start at 1, the
    // lowest value, in their own unit.
    const Case cases[] = {
        {SamplePeriod(50, "ms"), 50, "ms", ""},
        {SamplePeriod(1000, "ms"), 1000, "ms", ""},
        {SamplePeriod(2000, "ms"), 2, "s", ""},
        {SamplePeriod(2, "s"), 2, "s", ""},
        {SamplePeriod(7200, "s"), 2, "h", ""},
        // fractional values as a CSV time column or an HDF5 file of another tool gives them
        {SamplePeriod(0.1, "ms"), 100, "us", ""},
        {SamplePeriod(2000.0, "ms"), 2, "s", ""},
        {SamplePeriod(0.02, "ms"), 20, "us", ""},
        {SamplePeriod(0.5, "s"), 500, "ms", ""},
        {SamplePeriod(1500, "ms"), 1, "ms",
         "The current period, 1500ms, is not a whole number from 1 to 1000 in any unit: enter "
         "the new period."},
        {SamplePeriod(0.0001, "ps"), 1, "ps",
         "The current period, 0.0001ps, is not a whole number from 1 to 1000 in any unit: enter "
         "the new period."},
    };
    for (const Case& c : cases) {
        orv::view::SigView view;
        load(view, 10, c.period);
        SetPeriodDlg dialog(nullptr, &view);
        EXPECT_EQ(dialog.spinBox->value(), c.value) << c.period.repr();
        EXPECT_EQ(dialog.comboBox->currentText(), c.unit) << c.period.repr();
        EXPECT_EQ(dialog.label_note->isHidden(), std::string(c.note).empty()) << c.period.repr();
        EXPECT_EQ(dialog.label_note->text(), c.note);
        // The round trip is compared by text_period(), since number and unit may differ: 2000 ms
        // comes back as 2 s. With a note there is nothing to compare, as the box holds 1 and not
        // the view's period.
        if (std::string(c.note).empty()) {
            EXPECT_EQ(dialog.period().text_period(), c.period.text_period()) << c.period.repr();
        }
    }
}

TEST(SetPeriodDlg, RangeOneToAThousand) {
    orv::view::SigView view;
    load(view, 10, SamplePeriod(2, "s"));
    SetPeriodDlg dialog(nullptr, &view);
    EXPECT_EQ(dialog.comboBox->currentText(), "s");
    // QSpinBox limits a value out of range instead of refusing it, so 0 becomes 1 and 5000 below
    // becomes 1000. Changing the unit does not convert the number: 1 stays 1 from s to ps.
    // period() follows the widgets without the dialog being accepted.
    dialog.spinBox->setValue(0);
    dialog.comboBox->setCurrentText("ps");
    EXPECT_EQ(dialog.period().repr(), "1ps");
    dialog.spinBox->setValue(5000);
    dialog.comboBox->setCurrentText("h");
    EXPECT_EQ(dialog.period().repr(), "1000h");
}

} // namespace
