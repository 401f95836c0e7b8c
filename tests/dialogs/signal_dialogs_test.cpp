// The per-signal dialogs of the context menu: threshold, signal options and shift, on a view
// with a table, as the command layer opens them.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "base/errors.h"
#include "dialogs/shift_dialog.h"
#include "dialogs/signal_options_dialog.h"
#include "dialogs/threshold_dialog.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "render/threshold.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/sig_name_table_widget_item.h"

#include "dialog_test_helpers.h"

#include <gtest/gtest.h>

namespace {

using orv::Button;
using orv::dialogs::test::press;
using orv::dialogs::test::settle;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::Level;
using orv::model::SamplePeriod;
using orv::model::SignalPtr;
using orv::model::Transitions;
using orv::test::LogCapture;
using orv::test::ScriptedPrompt;

// Works the threshold, signal options and shift dialogs against a small view whose signals the
// fixture loads. A test puts values into a dialog's widgets, triggers a button or the method
// behind it, then reads the signals to see what changed. Loading replaces the signals of the view,
// so they are looked up by name again afterwards. Where a dialog deletes itself on close, its
// QPointer is checked after settle(). Messages are answered by a scripted prompt and logged errors
// counted by a capture, both set up before the action they watch.
const double nan = std::numeric_limits<double>::quiet_NaN();

Transitions transitions(const orv::model::SignalPtr& s) {
    return std::static_pointer_cast<Bsig>(s)->get_data();
}

// Copies the samples out, so a result taken before an action can be compared with one taken after
// it. The signal must be an Asig, as the cast is unchecked.
std::vector<double> samples(const orv::model::SignalPtr& s) {
    const auto d = std::static_pointer_cast<Asig>(s)->get_data();
    return {d.begin(), d.end()};
}

// The table is declared before the view and so destroyed after it; the view is given its address
// in SetUp.
class SignalDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        view.set_tablewidget(&table);
        load(SamplePeriod(50, "ms"));
    }

    // "ramp" 0 ... 10, "bits" (0, 0) (10, 1), "wave" 0, 1, 2, 3, 0, ..., "hidden" (hidden):
    // 11 steps.
    void load(const SamplePeriod& period, std::vector<double> ramp = {}) {
        // Without values of its own a test gets the plain ramp, where step n holds n, which makes
        // a shift easy to read off.
        if (ramp.empty()) {
            for (int i = 0; i <= 10; ++i) {
                ramp.push_back(i);
            }
        }
        orv::model::SignalContainer c;
        c.add_signal(Asig::create(std::nullopt, std::move(ramp), "ramp", "", period));
        c.add_signal(
            Bsig::create(11, Transitions{{0, Level(0)}, {10, Level(1)}}, "bits", "", period));
        c.add_signal(Asig::create(std::nullopt,
                                  std::vector<double>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}, "wave", "",
                                  period));
        // Created from a length alone and added last, which gives it index 3 in the container,
        // where the options dialog must still reach it.
        auto hidden = Asig::create(11, "hidden", "", period);
        hidden->set_hidden(true);
        c.add_signal(hidden);
        view.load_allsig(c);
    }

    // Looked up anew on each call, so after a load it gives the new signal and not the replaced
    // one.
    SignalPtr sig(const char* name) const { return view.get(name); }

    orv::widgets::Ctablewidget table;
    orv::view::SigView view;
};

// ---- threshold

using orv::dialogs::ThresholdDialog;

// Null when the signal has no threshold, and also when it has one of another type.
std::shared_ptr<orv::render::Threshold> threshold_of(const SignalPtr& s) {
    return std::dynamic_pointer_cast<orv::render::Threshold>(s->threshold());
}

// Opening the dialog already attaches a disabled threshold to the first signal; Ok enables it and
// fills in its data.
TEST_F(SignalDialogs, ThresholdOnARampShowsTheDefaultAndOkHighlightsAboveIt) {
    auto* dialog = new ThresholdDialog(nullptr, {sig("ramp"), sig("wave")}, &view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<ThresholdDialog> alive(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Set Threshold");
    EXPECT_EQ(dialog->label->text(), "ramp");
    EXPECT_EQ(dialog->lineEdit_treshold->text(), "9.0");
    EXPECT_EQ(dialog->comboBox_onoff->currentText(), "+ Higher ON");
    EXPECT_EQ(dialog->comboBox_onoff->count(), 2);
    for (QCheckBox* box :
         {dialog->checkBox_hightlight, dialog->checkBox_mark_horiz, dialog->checkBox_mark_verti}) {
        EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
        EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
    }
    ASSERT_NE(threshold_of(sig("ramp")), nullptr) << "made when the dialog opens";
    EXPECT_EQ(threshold_of(sig("wave")), nullptr) << "only the first signal";
    EXPECT_FALSE(threshold_of(sig("ramp"))->enabled());

    press(dialog->buttonBox, QDialogButtonBox::Ok);
    settle();
    EXPECT_TRUE(alive.isNull());
    const auto t = threshold_of(sig("ramp"));
    EXPECT_TRUE(t->enabled());
    // The comparison is strict: step 9 holds exactly 9 and stays at level 0, while step 10 holds
    // 10 and goes to level 3.
    EXPECT_EQ(t->data(), (Transitions{{0, Level(0)}, {10, Level(3)}}));
    EXPECT_FALSE(view.modified()) << "no data changed";
}

TEST_F(SignalDialogs, ThresholdPolarityDiscardAndReopen) {
    // Step 3 is the missing sample, placed among samples below the level to show that it causes no
    // transition of its own.
    load(SamplePeriod(50, "ms"), {0, 1, 2, nan, 4, 5, 6, 7, 8, 9, 10});
    {
        ThresholdDialog dialog(nullptr, {sig("ramp")}, &view);
        dialog.lineEdit_treshold->setText(QStringLiteral(" 4.5 "));
        dialog.comboBox_onoff->setCurrentIndex(1);
        // With a level of 4.5 and the second polarity, steps 0 to 4 form one active stretch at
        // level 3, and step 5, holding 5, ends it.
        press(dialog.buttonBox, QDialogButtonBox::Apply);
        // Every sample up to the level is active; the missing one too.
        EXPECT_EQ(threshold_of(sig("ramp"))->data(), (Transitions{{0, Level(3)}, {5, Level(0)}}));
        // Discard only switches the threshold off. Its level, polarity and data stay, and the next
        // dialog starts from them.
        press(dialog.buttonBox, QDialogButtonBox::Discard);
        EXPECT_FALSE(threshold_of(sig("ramp"))->enabled());
        EXPECT_TRUE(threshold_of(sig("ramp"))->data().has_value()) << "kept";
    }
    ThresholdDialog again(nullptr, {sig("ramp")}, &view);
    EXPECT_EQ(again.lineEdit_treshold->text(), "4.5");
    EXPECT_EQ(again.comboBox_onoff->currentIndex(), 1);
    // Cancel changes nothing.
    again.lineEdit_treshold->setText(QStringLiteral("1"));
    press(again.buttonBox, QDialogButtonBox::Cancel);
    EXPECT_EQ(threshold_of(sig("ramp"))->threshold, 4.5);
}

TEST_F(SignalDialogs, ThresholdBadLevelChangesNothingAndIsReported) {
    auto* dialog = new ThresholdDialog(nullptr, {sig("ramp")}, &view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<ThresholdDialog> alive(dialog);
    press(dialog->buttonBox, QDialogButtonBox::Apply);
    const Transitions applied = *threshold_of(sig("ramp"))->data();
    LogCapture logs;
    dialog->lineEdit_treshold->setText(QStringLiteral("nine"));
    // The polarity is changed together with the bad text: it is a valid choice, yet it must not be
    // taken over on its own.
    dialog->comboBox_onoff->setCurrentIndex(1);
    press(dialog->buttonBox, QDialogButtonBox::Ok);
    settle();
    // Ok closes the dialog once the values are accepted. As they are not, it stays open and the
    // test deletes it at the end.
    ASSERT_FALSE(alive.isNull()) << "stays open";
    const auto t = threshold_of(sig("ramp"));
    EXPECT_EQ(t->threshold, 9.0);
    EXPECT_EQ(t->polarity, 0);
    EXPECT_EQ(t->data(), applied);
    ASSERT_EQ(logs.messages(orv::log::Level::Error).size(), 1u);
    EXPECT_NE(logs.records().back().error.find("could not convert string to float: 'nine'"),
              std::string::npos);
    delete dialog;
}

TEST_F(SignalDialogs, ThresholdRefusesABinarySignal) {
    // The first signal decides, and the usable one after it does not help. The failed constructor
    // leaves no threshold attached.
    EXPECT_THROW(ThresholdDialog(nullptr, {sig("bits"), sig("ramp")}, &view), orv::ValueError);
    EXPECT_EQ(sig("bits")->threshold(), nullptr);
}

// ---- dialogs whose signal leaves the view

TEST_F(SignalDialogs, ReloadClosesTheOpenDialogs) {
    std::vector<QPointer<QDialog>> dialogs;
    const auto open = [&](QDialog* d) {
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->show();
        dialogs.emplace_back(d);
    };
    open(new ThresholdDialog(nullptr, {sig("ramp")}, &view));
    open(new orv::dialogs::SignalOptionsDialog(nullptr, &view, sig("wave")));
    open(new orv::dialogs::ShiftDialog(nullptr, {sig("bits")}, &view));
    // An empty selection means all signals of the view, so this dialog is tied to none of them and
    // outlives the reload. It stays out of the list, whose entries must all be gone.
    auto* all = new orv::dialogs::ShiftDialog(nullptr, {}, &view);
    all->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QDialog> shift_all(all);
    load(SamplePeriod(50, "ms"));
    settle();
    for (const auto& d : dialogs) {
        EXPECT_TRUE(d.isNull());
    }
    // Without a selection the shift works on whatever the view holds.
    ASSERT_FALSE(shift_all.isNull());
    // A locked view would make the shift ask for permission first, and no answer is scripted here.
    view.set_locked(false);
    all->lineEdit_nbsteps->setText(QStringLiteral("1"));
    EXPECT_TRUE(all->make());
    EXPECT_EQ(samples(sig("ramp")).at(1), 0.0);
    delete all;
}

// ---- signal options

using orv::dialogs::SignalOptionsDialog;

TEST_F(SignalDialogs, OptionsShowTheSignal) {
    auto ramp = std::static_pointer_cast<Asig>(sig("ramp"));
    ramp->info().set_note("speed");
    ramp->info().set_unit("V");
    ramp->info().line_thick = 3;
    ramp->info().straight_edges = false;
    // The range is computed from the data before the override is set, so that the two differ: 0 to
    // 10 against -1 to 1.
    ramp->get_min_and_max();
    ramp->minmax_override(-1, 1);
    SignalOptionsDialog dialog(nullptr, &view, ramp);
    EXPECT_EQ(dialog.windowTitle(), "Dialog");
    EXPECT_EQ(dialog.name->text(), "ramp");
    EXPECT_EQ(dialog.note->text(), "speed");
    EXPECT_EQ(dialog.unit->currentText(), "V");
    EXPECT_EQ(dialog.spinBox_line_width->value(), 3);
    EXPECT_FALSE(dialog.checkBox_edges->isChecked());
    EXPECT_FALSE(dialog.checkBox_hidden->isChecked());
    EXPECT_FALSE(dialog.groupBox->isHidden());
    // The range computed from the data, not the display range.
    EXPECT_EQ(dialog.lineEdit_max->text(), "10.0");
    EXPECT_EQ(dialog.lineEdit_min->text(), "0.0");
    EXPECT_EQ(dialog.plainTextEdit->toPlainText(), "None");
    EXPECT_EQ(dialog.unit->count(), 9);
    EXPECT_EQ(dialog.unit->itemText(7), "°C");

    // Stepping refills the form from the next signal. That one is binary and has no range, so the
    // range group is hidden, and the current row of the table moves along.
    dialog.next();
    EXPECT_EQ(dialog.name->text(), "bits");
    EXPECT_TRUE(dialog.groupBox->isHidden());
    EXPECT_EQ(table.currentItem(), table.get_item(sig("bits")));
}

TEST_F(SignalDialogs, OptionsStepThroughTheContainerWithinItsBounds) {
    SignalOptionsDialog first(nullptr, &view, sig("ramp"));
    // Emitting the button's signal directly acts as a press. Nothing comes before index 0, so the
    // dialog stays on ramp.
    first.pushButton_backward->pressed();
    EXPECT_EQ(first.name->text(), "ramp");
    EXPECT_EQ(first.sig_index(), 0);
    // The last name is listed twice: the fourth press happens at the end of the container and must
    // neither move on nor wrap around.
    for (const char* name : {"bits", "wave", "hidden", "hidden"}) {
        first.pushButton_forward->pressed();
        EXPECT_EQ(first.name->text(), name);
    }
    EXPECT_EQ(first.sig_index(), 3);
    EXPECT_TRUE(first.checkBox_hidden->isChecked());
    EXPECT_EQ(first.sig(), sig("hidden"));
    // Stepping drops what was typed.
    first.name->setText(QStringLiteral("typed"));
    first.prev();
    first.next();
    EXPECT_EQ(first.name->text(), "hidden");
    EXPECT_EQ(sig("hidden")->name(), "hidden");
}

// Both limits are checked before anything is written, so one bad number also holds back the name,
// note, unit and width, which are valid here.
TEST_F(SignalDialogs, OptionsWriteAllOrNothing) {
    auto wave = std::static_pointer_cast<Asig>(sig("wave"));
    struct Case {
        const char* max;
        const char* min;
        const char* message; // empty: accepted
    };
    // Conversion and finiteness are separate checks: inf and nan convert to numbers and are then
    // rejected, with the text quoted as typed. In the last case both fields fail and a single
    // message lists them, Max first.
    const Case cases[] = {
        {"abc", "-1", "Max: could not convert string to float: 'abc'\nNothing was changed."},
        {"5", "", "Min: could not convert string to float: ''\nNothing was changed."},
        {"inf", "0", "Max: inf is not a finite number.\nNothing was changed."},
        {"nan", "-Infinity",
         "Max: nan is not a finite number.\nMin: -Infinity is not a finite number.\nNothing was "
         "changed."},
    };
    for (const auto& c : cases) {
        SignalOptionsDialog dialog(nullptr, &view, wave);
        dialog.name->setText(QStringLiteral("renamed"));
        dialog.note->setText(QStringLiteral("noted"));
        dialog.unit->setCurrentText(QStringLiteral("°C"));
        dialog.spinBox_line_width->setValue(5);
        dialog.lineEdit_max->setText(QString::fromLatin1(c.max));
        dialog.lineEdit_min->setText(QString::fromLatin1(c.min));
        ScriptedPrompt prompts;
        prompts.answer(Button::Ok);
        EXPECT_FALSE(dialog.make()) << c.max;
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].text, c.message);
        EXPECT_EQ(wave->name(), "wave");
        EXPECT_EQ(wave->info().note(), "");
        EXPECT_EQ(wave->info().unit(), "");
        EXPECT_EQ(wave->info().line_thick, 2);
        EXPECT_FALSE(wave->get_minmax_override().has_value());
        EXPECT_FALSE(view.modified());
    }
}

TEST_F(SignalDialogs, OptionsApplyWritesTheFieldsAndTheNameCell) {
    auto wave = std::static_pointer_cast<Asig>(sig("wave"));
    SignalOptionsDialog dialog(nullptr, &view, wave);
    // The note alone is not saved: the window stays unmodified.
    dialog.note->setText(QStringLiteral("speed"));
    dialog.unit->setCurrentIndex(7);
    dialog.lineEdit_max->setText(QStringLiteral("10"));
    dialog.lineEdit_min->setText(QStringLiteral(" -10 "));
    dialog.checkBox_edges->setChecked(false);
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(wave->info().note(), "speed");
    EXPECT_EQ(wave->info().unit(), "°C");
    EXPECT_FALSE(wave->info().straight_edges);
    // The plain call gives the display range just typed in, while passing true gives the range of
    // the data, 0 to 3 for wave.
    EXPECT_EQ(wave->get_min_and_max(), (orv::model::MinMax{-10, 10}));
    EXPECT_EQ(wave->get_min_and_max(true), (orv::model::MinMax{0, 3}));
    EXPECT_EQ(table.get_item(wave)->text(), "wave\nspeed");
    EXPECT_FALSE(view.modified());

    // A rename reaches a saved file.
    dialog.name->setText(QStringLiteral("V1"));
    dialog.note->setText(QStringLiteral("  "));
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(wave->name(), "V1");
    EXPECT_EQ(table.get_item(wave)->text(), "V1\n  ") << "as a rebuilt table shows it";
    EXPECT_TRUE(view.modified());
    // A longer name widens the name column so that it is not elided.
    dialog.name->setText(QStringLiteral("velocity_of_the_conveyor_belt"));
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(table.get_item(wave)->text(), "velocity_of_the_conveyor_belt\n  ");
    EXPECT_EQ(table.get_item(wave)->toolTip(), "velocity_of_the_conveyor_belt\n  ");
    const int renamed_width = table.columnWidth(0);
    view.reset();
    EXPECT_GE(renamed_width, table.columnWidth(0)) << "at least as wide as a rebuild makes it";

    // Auto writes the range from the data, not the display range; the next data change drops
    // the display range.
    dialog.lineEdit_max->setText(QStringLiteral("99"));
    dialog.pushButton_auto->click();
    EXPECT_EQ(dialog.lineEdit_max->text(), "3.0");
    EXPECT_EQ(dialog.lineEdit_min->text(), "0.0");
    // The 7 replaces the 0 at step 0, but wave has further zeros, so the range becomes 0 to 7. The
    // display range of -10 to 10 applied earlier is gone.
    wave->set(0, 7.0);
    EXPECT_EQ(wave->get_min_and_max(), (orv::model::MinMax{0, 7}));
}

TEST_F(SignalDialogs, OptionsOkClosesCancelWritesNothing) {
    auto* dialog = new SignalOptionsDialog(nullptr, &view, sig("bits"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<SignalOptionsDialog> alive(dialog);
    dialog->note->setText(QStringLiteral("not kept"));
    press(dialog->buttonBox, QDialogButtonBox::Cancel);
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(sig("bits")->info().note(), "");

    dialog = new SignalOptionsDialog(nullptr, &view, sig("bits"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    alive = dialog;
    dialog->note->setText(QStringLiteral("kept"));
    // A binary signal has no range: the fields are not read.
    dialog->lineEdit_max->setText(QStringLiteral("junk"));
    press(dialog->buttonBox, QDialogButtonBox::Ok);
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(sig("bits")->info().note(), "kept");
}

// ---- shift

using orv::dialogs::ShiftDialog;

TEST_F(SignalDialogs, ShiftStepsFromTimeOrText) {
    struct Case {
        SamplePeriod period;
        int time; // Time tab, when `text` is null
        const char* unit;
        const char* text; // Steps tab
        std::optional<std::int64_t> steps;
    };
    // The time is divided by the period and comes out in whole steps: 120 ms over 50 ms is 2.4 and
    // gives 2, and 1 s over 300 ms gives 3. 999 h is 3596400 s, or about 3.6e18 ps, which still
    // fits 64 bits. A period of 0, a fraction typed as steps and a number of 20 digits give no
    // count, and shift_steps() throws.
    const Case cases[] = {
        {SamplePeriod(50, "ms"), 120, "ms", nullptr, 2},
        {SamplePeriod(50, "ms"), -120, "ms", nullptr, -2},
        {SamplePeriod(300, "ms"), 1, "s", nullptr, 3},
        {SamplePeriod(0.1, "ms"), 1, "ms", nullptr, 10},
        {SamplePeriod(1, "ps"), 999, "h", nullptr, 3596400000000000000},
        {SamplePeriod(50, "ms"), 0, "ms", nullptr, 0},
        {SamplePeriod(0, "ms"), 5, "ms", nullptr, std::nullopt},
        {SamplePeriod(50, "ms"), 0, "ms", "5", 5},
        {SamplePeriod(50, "ms"), 0, "ms", " -3 ", -3},
        {SamplePeriod(50, "ms"), 0, "ms", "abc", std::nullopt},
        {SamplePeriod(50, "ms"), 0, "ms", "1.5", std::nullopt},
        {SamplePeriod(50, "ms"), 0, "ms", "99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        load(c.period);
        ShiftDialog dialog(nullptr, {}, &view);
        EXPECT_EQ(dialog.tabWidget->currentWidget(), dialog.tab_2) << "Steps first";
        EXPECT_EQ(dialog.comboBox->currentText().toStdString(), c.period.unit());
        const std::string what = c.text != nullptr ? c.text : std::to_string(c.time) + c.unit;
        if (c.text != nullptr) {
            dialog.lineEdit_nbsteps->setText(QString::fromLatin1(c.text));
        } else {
            // The tab in front decides which input counts, so the time cases must switch from
            // Steps to Time.
            dialog.tabWidget->setCurrentWidget(dialog.tab);
            dialog.comboBox->setCurrentText(QString::fromLatin1(c.unit));
            dialog.spinBox->setValue(c.time);
            dialog.upd_values();
            EXPECT_EQ(dialog.label_2->text(),
                      "Steps: " + (c.steps ? QString::number(*c.steps) : QStringLiteral("–")))
                << what;
        }
        if (c.steps) {
            EXPECT_EQ(dialog.shift_steps(), *c.steps) << what;
        } else {
            EXPECT_THROW(dialog.shift_steps(), orv::Error) << what;
        }
    }
}

TEST_F(SignalDialogs, ShiftDialogForm) {
    ShiftDialog dialog(nullptr, {}, &view);
    EXPECT_EQ(dialog.windowTitle(), "Shift signal");
    EXPECT_EQ(dialog.maximumSize(), QSize(1, 1));
    EXPECT_EQ(dialog.label->text(), "Shift signal by");
    EXPECT_EQ(dialog.label_2->text(), "Steps:");
    EXPECT_EQ(dialog.tabWidget->tabText(0), "Time");
    EXPECT_EQ(dialog.tabWidget->tabText(1), "Steps");
    EXPECT_EQ(dialog.spinBox->minimum(), -999);
    EXPECT_EQ(dialog.spinBox->maximum(), 999);
    EXPECT_EQ(dialog.comboBox->count(), 6);
    EXPECT_TRUE(dialog.lineEdit_nbsteps->text().isEmpty());
    EXPECT_NE(dialog.buttonBox->button(QDialogButtonBox::Apply), nullptr);
    EXPECT_NE(dialog.buttonBox->button(QDialogButtonBox::Close), nullptr);
}

TEST_F(SignalDialogs, ShiftMovesTheSelectionAgainOnEveryApply) {
    view.set_locked(false);
    view.add_stepsmarker2(orv::model::Marker(4, "m"));
    ShiftDialog dialog(nullptr, {sig("wave"), sig("bits")}, &view);
    dialog.lineEdit_nbsteps->setText(QStringLiteral("1"));
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    // The samples move up one step: a 0 enters at the front and the last value, 2, falls off.
    EXPECT_EQ(samples(sig("wave")), (std::vector<double>{0, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));
    // Transitions keep their spacing and are not cut off: the one at 10 goes to 11, past the last
    // of the 11 steps, and on to 12 with the next Apply.
    EXPECT_EQ(transitions(sig("bits")), (Transitions{{1, Level(0)}, {11, Level(1)}}));
    // Apply shifts from the present position, not from the one at opening, so two presses give two
    // steps.
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(transitions(sig("bits")), (Transitions{{2, Level(0)}, {12, Level(1)}}));
    EXPECT_EQ(samples(sig("ramp")).at(1), 1.0) << "not selected";
    EXPECT_TRUE(view.modified());
    EXPECT_EQ(view.get_stepsmarkers2().at(0).step, 4) << "markers stay";

    // Back by -3: the freed steps at the end become 0, and the range follows the data.
    auto wave = std::static_pointer_cast<Asig>(sig("wave"));
    wave->set_data(std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Reading the range here has it computed before the shift, so a value left over from the old
    // data would be noticed below.
    ASSERT_EQ(wave->get_min_and_max(), (orv::model::MinMax{0, 10}));
    dialog.lineEdit_nbsteps->setText(QStringLiteral("-3"));
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(samples(wave), (std::vector<double>{3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0}));
    // The signal now ends in three zeros. Moving back by 8 more drops the values 3 to 10 and
    // leaves 0 throughout, so the range shrinks to 0 and 0.
    dialog.lineEdit_nbsteps->setText(QStringLiteral("-8"));
    press(dialog.buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(wave->get_min_and_max(), (orv::model::MinMax{0, 0})) << "no stale range";
}

TEST_F(SignalDialogs, ShiftWithoutSelectionMovesEverySignalHiddenOnesToo) {
    view.set_locked(false);
    std::static_pointer_cast<Asig>(sig("hidden"))->set(0, 5.0);
    ShiftDialog dialog(nullptr, {}, &view);
    dialog.tabWidget->setCurrentWidget(dialog.tab);
    // 100 ms at a period of 50 ms is a shift of 2 steps, so what was at step 0 is now found at
    // step 2.
    dialog.spinBox->setValue(100);
    dialog.comboBox->setCurrentText(QStringLiteral("ms"));
    ASSERT_TRUE(dialog.make());
    EXPECT_EQ(samples(sig("ramp")).at(2), 0.0);
    EXPECT_EQ(samples(sig("ramp")).at(3), 1.0);
    EXPECT_EQ(transitions(sig("bits")).at(0).step, 2);
    EXPECT_EQ(samples(sig("wave")).at(2), 0.0);
    EXPECT_EQ(samples(sig("hidden")).at(2), 5.0);
}

TEST_F(SignalDialogs, ShiftRefusals) {
    struct Case {
        const char* what;
        // Runs after the dialog is built and brings it and the view into the state to be refused;
        // it also queues the answer when one is needed.
        std::function<void(ShiftDialog&, ScriptedPrompt&)> arrange;
        bool error_logged;
    };
    const Case cases[] = {
        {"locked, unlock declined",
         [](ShiftDialog& d, ScriptedPrompt& p) {
             // The view is still locked at this point, so the shift asks first. Being declined is
             // the user's decision, not an error, hence no log entry.
             d.lineEdit_nbsteps->setText(QStringLiteral("2"));
             p.answer(Button::No);
         },
         false},
        {"not a whole number",
         [this](ShiftDialog& d, ScriptedPrompt&) {
             view.set_locked(false);
             d.lineEdit_nbsteps->setText(QStringLiteral("abc"));
         },
         true},
        {"a transition would leave the step range",
         [this](ShiftDialog& d, ScriptedPrompt&) {
             // The number itself fits 64 bits, whose signed maximum is 9223372036854775807, so it
             // is read as a step count. Added to the transition at step 10 it would pass that
             // maximum, and the shift is refused with ramp left unmoved too.
             view.set_locked(false);
             d.lineEdit_nbsteps->setText(QStringLiteral("9223372036854775800"));
         },
         true},
        {"a period of 0",
         [this](ShiftDialog& d, ScriptedPrompt&) {
             // The reload swaps the signals under the open dialog, which copes because it has no
             // selection. They carry the same values as before, so the comparisons with the
             // earlier copies still hold.
             load(SamplePeriod(0, "ms"));
             view.set_locked(false);
             d.tabWidget->setCurrentWidget(d.tab);
             d.spinBox->setValue(10);
         },
         true},
    };
    for (const auto& c : cases) {
        load(SamplePeriod(50, "ms"));
        ShiftDialog dialog(nullptr, {}, &view);
        const std::vector<double> ramp = samples(sig("ramp"));
        const Transitions bits = transitions(sig("bits"));
        ScriptedPrompt prompts;
        LogCapture logs;
        c.arrange(dialog, prompts);
        EXPECT_FALSE(dialog.make()) << c.what;
        EXPECT_EQ(samples(sig("ramp")), ramp) << c.what;
        EXPECT_EQ(transitions(sig("bits")), bits) << c.what;
        EXPECT_FALSE(view.modified()) << c.what;
        EXPECT_EQ(logs.messages(orv::log::Level::Error).size(), c.error_logged ? 1u : 0u) << c.what;
    }
}

TEST_F(SignalDialogs, ShiftRebuildsTheCompare) {
    view.set_locked(false);
    orv::model::SignalContainer other;
    other.add_signal(
        Bsig::create(11, Transitions{{0, Level(0)}, {10, Level(1)}}, "bits", "", view.period()));
    view.add_to_compare(other);
    const auto before = sig("bits")->compare();
    ASSERT_NE(before, nullptr);
    ShiftDialog dialog(nullptr, {sig("bits")}, &view);
    dialog.lineEdit_nbsteps->setText(QStringLiteral("2"));
    ASSERT_TRUE(dialog.make());
    // A compare made for the old position no longer fits the shifted signal, so a different object
    // must have taken its place.
    EXPECT_NE(sig("bits")->compare(), before);
}

} // namespace
