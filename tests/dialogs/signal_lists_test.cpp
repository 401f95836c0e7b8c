// The signal list, the data view and adding signals (new ones, or appended from another
// file through the selection list), on a view with a table as the command layer opens them.
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>

#include "dialogs/add_signal_dialog.h"
#include "dialogs/data_view_dialog.h"
#include "dialogs/signal_list_dialog.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "support/log_capture.h"
#include "support/scripted_prompt.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/rmenu.h"

#include "dialog_test_helpers.h"

#include <gtest/gtest.h>

namespace {

using orv::Button;
using orv::dialogs::AddSignalDialog;
using orv::dialogs::DataViewDialog;
using orv::dialogs::SignalListDialog;
using orv::dialogs::SignalSelectDialog;
using orv::dialogs::test::press;
using orv::dialogs::test::settle;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::Level;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;
using orv::model::SignalPtr;
using orv::model::Transitions;
using orv::test::LogCapture;
using orv::test::ScriptedPrompt;

const double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> names_of(const std::vector<SignalPtr>& signals) {
    std::vector<std::string> out;
    for (const SignalPtr& s : signals) {
        out.push_back(s->name());
    }
    return out;
}

// The names the proxy shows, top to bottom.
std::vector<std::string> shown(const SignalListDialog& dialog) {
    std::vector<std::string> out;
    for (int r = 0; r < dialog.proxy()->rowCount(); ++r) {
        // Column 1 holds the name; column 0 is the check box and has no text.
        out.push_back(dialog.proxy()->index(r, 1).data().toString().toStdString());
    }
    return out;
}

// Reads the flags from the signals themselves, in container order, so the result does not depend
// on how a list is sorted or on whether the table was rebuilt.
std::vector<std::string> hidden_names(const orv::view::SigView& view) {
    std::vector<std::string> out;
    for (const SignalPtr& s : view.signals()) {
        if (s->hidden()) {
            out.push_back(s->name());
        }
    }
    return out;
}

// Ten steps of `value` per step index.
std::vector<double> ramp(int n, double scale = 1.0) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        // Index i gets i * scale: ramp(11, 0.5) runs from 0.0 to 5.0, with 1.5 at index 3.
        out.push_back(i * scale);
    }
    return out;
}

class SignalLists : public ::testing::Test {
protected:
    void SetUp() override {
        // The table is attached before the first load, so that rows() has the loaded signals to
        // report.
        view.set_tablewidget(&table);
        load();
    }

    // 11 steps at 50 ms: "speed" (a ramp), "spare" (one transition), "aspect" (constant),
    // "gaps" (constant with a NaN), "bits" (two transitions, note "spi clock"), "old" (hidden).
    void load() {
        // Tests that loop over cases call this again to replace the signals changed by the case
        // before. With 50 ms a step, the 11 steps lie at 0.0 s to 0.5 s.
        const SamplePeriod p(50, "ms");
        SignalContainer c;
        auto speed = Asig::create(std::nullopt, ramp(11), "speed", "", p);
        speed->info().set_unit("m/s");
        speed->set_origin("run.csv", "csv");
        c.add_signal(speed);
        c.add_signal(Bsig::create(11, Transitions{{0, Level(0)}}, "spare", "", p));
        c.add_signal(Asig::create(std::nullopt, std::vector<double>(11, 2.0), "aspect", "", p));
        std::vector<double> gaps(11, 1.0);
        // A single NaN among equal samples is enough for the signal to count as one with changes.
        gaps[4] = nan;
        c.add_signal(Asig::create(std::nullopt, std::move(gaps), "gaps", "", p));
        c.add_signal(
            Bsig::create(11, Transitions{{0, Level(0)}, {10, Level(1)}}, "bits", "spi clock", p));
        auto old = Asig::create(11, "old", "", p);
        // Starts out hidden: the signal list shows it unchecked, and the main table has no row for
        // it.
        old->set_hidden(true);
        c.add_signal(old);
        view.load_allsig(c);
    }

    // A look-up by name. It gives null when two signals share the name, so a test that adds a
    // second "speed" can't use it for that one.
    SignalPtr sig(const char* name) const { return view.get(name); }
    std::vector<std::string> rows() const { return names_of(table.get_signallist()); }

    SignalListDialog* open_list() {
        // The list shows itself, so there is no show() here. It has no parent and frees itself on
        // close, which is why the tests end by closing it.
        auto* dialog = new SignalListDialog(nullptr, &view, {});
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }

    orv::widgets::Ctablewidget table;
    orv::view::SigView view;
};

// ---- the signal list

TEST_F(SignalLists, ListShowsEveryColumnOfEverySignal) {
    QPointer<SignalListDialog> dialog(open_list());
    EXPECT_EQ(dialog->windowTitle(), "Signal list");
    EXPECT_EQ(dialog->label->text(), "search & show");
    EXPECT_TRUE(dialog->isVisible());
    const auto* model = dialog->model();
    // Six rows, although the main table has five: the list includes the hidden "old", as it is the
    // place to show it again.
    ASSERT_EQ(model->rowCount(), 6);
    ASSERT_EQ(model->columnCount(), 6);
    const char* headers[] = {"", "Name", "Note", "unit", "dtyp", "file"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
    }
    struct Row {
        int row;
        Qt::CheckState check;
        std::vector<QString> texts; // columns 1 ... 5
    };
    // The row numbers are container order. An analog signal reads "float64" and a digital one
    // "list" in the dtyp column; "old" is unchecked because it is hidden.
    const Row cases[] = {
        {0, Qt::Checked, {"speed", "", "m/s", "float64", "run.csv"}},
        {1, Qt::Checked, {"spare", "", "", "list", ""}},
        {4, Qt::Checked, {"bits", "spi clock", "", "list", ""}},
        {5, Qt::Unchecked, {"old", "", "", "float64", ""}},
    };
    for (const Row& r : cases) {
        EXPECT_EQ(model->index(r.row, 0).data(Qt::CheckStateRole).toInt(), r.check) << r.row;
        EXPECT_FALSE(model->index(r.row, 0).data().isValid()) << "column 0 has no text";
        for (int c = 1; c <= 5; ++c) {
            // Column 0 is the check box, so column c is compared with texts[c - 1].
            EXPECT_EQ(model->index(r.row, c).data().toString(), r.texts[c - 1])
                << r.row << "," << c;
        }
    }
    EXPECT_EQ(model->index(0, 0).data(Qt::ToolTipRole).toString(), "m/s");
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model->index(6, 1).data().isValid()) << "past the last row: nothing";
    dialog->close();
}

TEST_F(SignalLists, CheckBoxSetsHiddenAtOnceAndApplyRebuildsTheTable) {
    QPointer<SignalListDialog> dialog(open_list());
    auto* model = dialog->model();
    // The check box is the inverse of the hidden flag: unchecking row 0 hides "speed", checking
    // row 5 shows "old".
    EXPECT_TRUE(model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(sig("speed")->hidden());
    EXPECT_TRUE(model->setData(model->index(5, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(sig("old")->hidden());
    EXPECT_EQ(rows(), (std::vector<std::string>{"speed", "spare", "aspect", "gaps", "bits"}))
        << "the main table waits for Apply";
    press(dialog->buttonBox, QDialogButtonBox::Apply);
    // Apply rebuilds the rows from the flags in container order, so "speed" drops out and "old"
    // comes last.
    EXPECT_EQ(rows(), (std::vector<std::string>{"spare", "aspect", "gaps", "bits", "old"}));
    ASSERT_FALSE(dialog.isNull()) << "Apply keeps the list open";
    press(dialog->buttonBox, QDialogButtonBox::Ok);
    settle();
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(SignalLists, WildcardFilterOverAllColumnsThenUnsetHidesOnlyThoseRows) {
    QPointer<SignalListDialog> dialog(open_list());
    dialog->lineEdit->setText("sp*");
    // Qt's wildcard filter finds the pattern anywhere in a cell, in any column: "aspect" by its
    // name and "bits" by its note "spi clock".
    EXPECT_EQ(shown(*dialog), (std::vector<std::string>{"speed", "spare", "aspect", "bits"}));
    // Emits the button's pressed signal directly, which runs the connected slot without a mouse
    // event.
    dialog->Button_uncheckall->pressed();
    // "old" was hidden from the start. "gaps" is filtered out of the list and so keeps its flag.
    EXPECT_EQ(hidden_names(view),
              (std::vector<std::string>{"speed", "spare", "aspect", "bits", "old"}));
    // The question mark stands for exactly one character. "old" is found although it is hidden,
    // since the filter looks at the texts and not at the flag.
    dialog->lineEdit->setText("?ld");
    EXPECT_EQ(shown(*dialog), (std::vector<std::string>{"old"}));
    dialog->lineEdit->clear();
    EXPECT_EQ(shown(*dialog).size(), 6u);
    dialog->close();
}

TEST_F(SignalLists, SortedRowsAreTheOnesSetAndNavigated) {
    QPointer<SignalListDialog> dialog(open_list());
    for (const SignalPtr& s : view.signals()) {
        // With everything hidden first, the signals shown after "Set" are exactly the ones it
        // reached.
        s->set_hidden(true);
    }
    dialog->tableView->sortByColumn(1, Qt::AscendingOrder);
    EXPECT_EQ(shown(*dialog),
              (std::vector<std::string>{"aspect", "bits", "gaps", "old", "spare", "speed"}));
    // "Set" over the filtered, sorted rows: "aspect" and "speed" are rows 0 and 5 of the sorted
    // list ("speed" and "old" in container order).
    dialog->lineEdit->setText("spe");
    // "aspect" matches as well, having "spe" in its middle.
    EXPECT_EQ(shown(*dialog), (std::vector<std::string>{"aspect", "speed"}));
    dialog->Button_checkall->pressed();
    // The two visible rows are container rows 2 and 0. Had their positions 0 and 1 been used on
    // the container unmapped, "spare" would have been shown instead of "aspect".
    EXPECT_EQ(hidden_names(view), (std::vector<std::string>{"spare", "gaps", "bits", "old"}));
    dialog->lineEdit->clear();
    press(dialog->buttonBox, QDialogButtonBox::Apply);
    // Sorting belongs to the list alone: the main table keeps container order, with "speed" before
    // "aspect".
    EXPECT_EQ(rows(), (std::vector<std::string>{"speed", "aspect"}));

    for (const SignalPtr& s : view.signals()) {
        s->set_hidden(false);
    }
    press(dialog->buttonBox, QDialogButtonBox::Apply);
    // Row 1 of the sorted list is "bits" (row 4 in container order).
    dialog->tableView->selectRow(1);
    EXPECT_EQ(names_of(dialog->selected_signals()), (std::vector<std::string>{"bits"}));
    // The index comes from the proxy, so row 1 means the second row as sorted. The double click
    // selects that signal's row in the main table.
    dialog->doubleclick(dialog->proxy()->index(1, 1));
    EXPECT_EQ(names_of(view.twselected()), (std::vector<std::string>{"bits"}));
    dialog->close();
}

TEST_F(SignalLists, OnlyWithChangesChecksSignalsWithChanges) {
    QPointer<SignalListDialog> dialog(open_list());
    dialog->pushButton_interesting->pressed();
    // "speed" rises, "gaps" has a NaN and "bits" has a second transition. "spare" has only its
    // transition at step 0 and "aspect" is constant, so both get hidden although they were shown
    // before.
    const std::map<std::string, bool> expect_hidden = {
        {"speed", false}, {"spare", true}, {"aspect", true},
        {"gaps", false},  {"bits", false}, {"old", true},
    };
    for (const auto& [name, hidden] : expect_hidden) {
        EXPECT_EQ(view.get(name)->hidden(), hidden) << name;
    }
    dialog->close();
}

TEST_F(SignalLists, CancelAndCloseRestoreTheFlags) {
    enum class End { Cancel, Close };
    for (End end : {End::Cancel, End::Close}) {
        // Each way of ending starts from freshly loaded flags, because the first pass leaves
        // "spare" hidden.
        load();
        QPointer<SignalListDialog> dialog(open_list());
        auto* model = dialog->model();
        // Applied: "spare" hidden. Not applied: "speed" hidden, "old" shown.
        model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        // Apply moves the point that Cancel goes back to: from here on "spare" stays hidden
        // whatever happens to the later changes.
        press(dialog->buttonBox, QDialogButtonBox::Apply);
        model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
        model->setData(model->index(5, 0), Qt::Checked, Qt::CheckStateRole);
        if (end == End::Cancel) {
            press(dialog->buttonBox, QDialogButtonBox::Cancel);
        } else {
            dialog->close();
        }
        settle();
        EXPECT_TRUE(dialog.isNull());
        // The flags are those of the last Apply, not those from when the list opened: "spare"
        // remains hidden, "speed" is shown again and "old" hidden again.
        EXPECT_EQ(hidden_names(view), (std::vector<std::string>{"spare", "old"}))
            << (end == End::Cancel ? "Cancel" : "close");
        // Here view is the SigView itself, so this is its own reset(), which rebuilds the rows
        // from the flags; it does not destroy the view.
        view.reset();
        EXPECT_EQ(rows(), (std::vector<std::string>{"speed", "aspect", "gaps", "bits"}))
            << "a later rebuild shows what was applied";
    }
}

TEST_F(SignalLists, ListFollowsLoadsAndAddedSignals) {
    QPointer<SignalListDialog> dialog(open_list());
    SignalContainer other;
    other.add_signal(Asig::create(std::nullopt, ramp(5), "new1", "", SamplePeriod(1, "ms")));
    // A load replaces the container while the list is open. The list stays and takes over the new
    // signals instead of keeping rows for the old ones.
    view.load_allsig(other);
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(shown(*dialog), (std::vector<std::string>{"new1"}));
    view.add_signal(Asig::create(5, "new2", "", SamplePeriod(1, "ms")));
    EXPECT_EQ(shown(*dialog), (std::vector<std::string>{"new1", "new2"}));
    // Signals that came in after the list opened are put back as they arrived, too.
    dialog->model()->setData(dialog->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    dialog->close();
    // "new2" was not there when the list opened, so the flag to restore is the one it had on
    // arrival: shown.
    EXPECT_FALSE(view.get("new2")->hidden());
}

// ---- the data view

class DataView : public SignalLists {
protected:
    DataViewDialog* open_view(const char* name) {
        auto* dialog = new DataViewDialog(nullptr, &view, sig(name));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Unlike the signal list, the data view is shown by its caller.
        dialog->show();
        return dialog;
    }
    static QString text(const DataViewDialog& d, std::int64_t row, int column,
                        int role = Qt::DisplayRole) {
        // Goes through cell(), which takes the row as a 64-bit number, rather than through a model
        // index.
        return d.model()->cell(row, column, role).toString();
    }
};

TEST_F(DataView, BinaryRowsAreTransitionsWithTimesAndTodoForTheCompare) {
    SignalContainer other;
    other.add_signal(Bsig::create(11, Transitions{{0, Level(0)}, {3, Level(1)}}, "bits", "",
                                  SamplePeriod(50, "ms")));
    // The compare signal is matched by name: the loaded "bits" gets the other container's "bits"
    // as its compare, which adds the fourth column.
    view.add_to_compare(other);
    ASSERT_NE(sig("bits")->compare(), nullptr);
    QPointer<DataViewDialog> dialog(open_view("bits"));
    EXPECT_EQ(dialog->windowTitle(), "Data view");
    EXPECT_EQ(dialog->label->text(), "bits");
    const auto* model = dialog->model();
    // A digital signal has one row for each transition, here 2, and not one for each of its 11
    // steps.
    EXPECT_EQ(model->total_rows(), 2);
    ASSERT_EQ(model->columnCount(), 4);
    const char* headers[] = {"step", "time[s]", "value", "value (compare)"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), headers[c]);
    }
    const std::vector<std::vector<QString>> expect = {{"0", "0.0", "0", "todo"},
                                                      {"10", "0.5", "1", "todo"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(model->index(r, c).data().toString(), expect[r][c]) << r << "," << c;
        }
    }
    // The edit role gives the whole transition as step and level, while the display role gives the
    // level alone.
    EXPECT_EQ(text(*dialog, 1, 2, Qt::EditRole), "[10, 1]");
    // Only the value can be edited; the time follows from the step.
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    dialog->close();
}

// Levels show as 0 and 1 whatever their kind (an edit stores a boolean), no level as x.
TEST_F(DataView, BinaryLevelsShowAsZeroOneOrX) {
    // The cast holds because load() makes "bits" a Bsig. The reference stays valid after the
    // temporary pointer is gone, as the view still owns the signal.
    auto& bits = static_cast<Bsig&>(*sig("bits"));
    // One transition for each kind a level can have: boolean, none, floating point and integer.
    // The display must not let the kind show, so 1.0 reads "1" and false reads "0".
    bits.set_data(Transitions{
        {0, Level(false)}, {2, Level(true)}, {4, Level::nan()}, {6, Level(1.0)}, {8, Level(0)}});
    QPointer<DataViewDialog> dialog(open_view("bits"));
    const char* const shown[] = {"0", "1", "x", "1", "0"};
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(text(*dialog, r, 2), shown[r]) << r;
    }
    EXPECT_EQ(text(*dialog, 2, 2, Qt::EditRole), "[4, x]");
    EXPECT_EQ(text(*dialog, 0, 2, Qt::EditRole), "[0, 0]");
    dialog->close();
}

TEST_F(DataView, AnalogRowsAreSamplesWithTheComparedSamples) {
    SignalContainer other;
    // Half the slope of the loaded "speed", so that a mix-up of the two value columns would show.
    other.add_signal(
        Asig::create(std::nullopt, ramp(11, 0.5), "speed", "", SamplePeriod(50, "ms")));
    view.add_to_compare(other);
    QPointer<DataViewDialog> dialog(open_view("speed"));
    ASSERT_EQ(dialog->model()->columnCount(), 4);
    EXPECT_EQ(text(*dialog, 3, 0), "3");
    // Row 3 is step 3: 3 * 50 ms is 0.15 s, the sample is 3.0 and the compared one 3 * 0.5 = 1.5.
    EXPECT_EQ(text(*dialog, 3, 1), "0.15");
    EXPECT_EQ(text(*dialog, 3, 2), "3.0");
    EXPECT_EQ(text(*dialog, 3, 3), "1.5");
    EXPECT_EQ(text(*dialog, 3, 2, Qt::ToolTipRole), "3.0");
    EXPECT_EQ(text(*dialog, 3, 2, Qt::EditRole), "3.0");
    dialog->close();

    QPointer<DataViewDialog> plain(open_view("aspect"));
    EXPECT_EQ(plain->model()->columnCount(), 3) << "no compare, no fourth column";
    plain->close();
}

TEST_F(DataView, EditsAreParsedStoredTaintedAndMarkModified) {
    struct Case {
        const char* signal;
        int row;
        const char* typed;
        bool accepted;
        const char* shown; // the cell afterwards
    };
    // A refused text leaves the cell as it was, 2.0 for sample 2 of the ramp. Spaces around a
    // number are accepted, and so is "nan" for an analog signal. A digital level must be a whole
    // number: 2.5 is refused, while 2 is taken and shows as 1, like any level that isn't zero.
    const Case cases[] = {
        {"speed", 2, "abc", false, "2.0"},
        {"speed", 2, "0.5", true, "0.5"},
        {"speed", 2, " -1e3 ", true, "-1000.0"},
        {"speed", 2, "nan", true, "nan"},
        {"bits", 1, "abc", false, "1"},
        {"bits", 1, "2.5", false, "1"},
        {"bits", 1, "2", true, "1"},
        {"bits", 1, "0", true, "0"},
    };
    for (const Case& c : cases) {
        load();
        // Each case must start unmodified; otherwise a refused edit after an accepted one would
        // find the mark of the earlier case.
        view.setfilename(std::nullopt, false);
        QPointer<DataViewDialog> dialog(open_view(c.signal));
        auto* model = dialog->model();
        // The extremes are worked out before the edit, so that a taint found afterwards comes from
        // the edit.
        sig(c.signal)->get_min_and_max();
        const bool accepted = model->setData(model->index(c.row, 2), QString(c.typed));
        EXPECT_EQ(accepted, c.accepted) << c.signal << " " << c.typed;
        EXPECT_EQ(model->index(c.row, 2).data().toString(), c.shown) << c.signal << " " << c.typed;
        // One flag covers all the effects: an accepted edit marks the view as modified and taints
        // the signal, a refused one does neither.
        EXPECT_EQ(view.modified(), c.accepted) << c.signal << " " << c.typed;
        EXPECT_EQ(sig(c.signal)->tainted(), c.accepted) << c.signal << " " << c.typed;
        dialog->close();
        settle();
    }
    // The last case typed "0" into the transition at step 10, and nothing was loaded since, so the
    // signal still holds that edit.
    EXPECT_FALSE(std::static_pointer_cast<Bsig>(sig("bits"))->get_data()[1].value.value() != 0.0)
        << "the last edit stored false";
}

TEST_F(DataView, ShortenedOrDestroyedSignalShowsNothingAndRefusesEdits) {
    QPointer<DataViewDialog> dialog(open_view("speed"));
    auto* model = dialog->model();
    ASSERT_EQ(model->total_rows(), 11);
    dialog->go_to_row(10, 2);
    // Shortened elsewhere while the table still counts 11 rows.
    sig("speed")->expand_or_shrink(4);
    sig("speed")->taint();
    // The limit is the data's present length: with 4 samples left, rows 4 and 10 give nothing and
    // row 3 is the last with a value.
    EXPECT_FALSE(model->cell(10, 2).isValid());
    EXPECT_FALSE(model->cell(4, 0).isValid());
    EXPECT_EQ(model->cell(3, 2).toString(), "3.0");
    EXPECT_FALSE(model->set_cell(10, "1"));
    // Reads each cell the model still counts, as a repaint would. Nothing is compared; the point
    // is that rows beyond the data can be asked for without reading past its end.
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < model->columnCount(); ++c) {
            (void)model->index(r, c).data();
        }
    }
    dialog->refresh();
    EXPECT_EQ(model->total_rows(), 4);
    // The current row was 10 and only rows 0 to 3 remain; -1 stands for no current row.
    EXPECT_EQ(dialog->current_row(), -1) << "the current row is gone";
    dialog->close();

    const SignalPtr alone = Asig::create(std::nullopt, ramp(3), "alone", "", SamplePeriod(1, "ms"));
    orv::dialogs::data_view::MyTableModel kept(alone, nullptr);
    // A window of 10 rows over 3 samples yields 3 rows: the window is cut to the data.
    kept.set_window(0, 10);
    ASSERT_EQ(kept.rowCount(), 3);
    // The shared pointer held here keeps the object itself in memory, so the model meets a signal
    // that is destroyed but still there.
    alone->destroy();
    EXPECT_FALSE(kept.index(0, 2).data().isValid());
    EXPECT_FALSE(kept.setData(kept.index(0, 2), QString("1")));
}

TEST_F(DataView, RowsFollowTheDataNotTheContainerAndJumpToTheLast) {
    SignalContainer c;
    c.add_signal(Asig::create(std::nullopt, ramp(20), "short", "", SamplePeriod(1, "ms")));
    c.add_signal(Asig::create(std::nullopt, ramp(1000), "long", "", SamplePeriod(1, "ms")));
    // Brings the container to 2000 steps; "long" is then cut back on its own to 1000. The view's
    // step count and the signal's length now differ, and the table must go by the latter.
    c.expand_or_shrink(2000);
    view.load_allsig(c);
    sig("long")->expand_or_shrink(1000);
    ASSERT_EQ(view.nbsteps(), 2000);
    QPointer<DataViewDialog> dialog(open_view("long"));
    auto* model = dialog->model();
    EXPECT_EQ(model->total_rows(), 1000);
    // The model exposes only a window of rows, so a model row is not a data row once the table has
    // scrolled.
    EXPECT_LT(model->rowCount(), 1000) << "a window of rows, not one per sample";
    // The last of 1000 rows, counted from 0. The window has to move before that row can become
    // current.
    dialog->go_to_row(999, 2);
    EXPECT_EQ(dialog->current_row(), 999);
    EXPECT_EQ(dialog->tableView->currentIndex().data().toString(), "999.0");
    // The vertical header counts from 1, so data row 999 is labelled 1000. It is asked for by the
    // row within the window.
    EXPECT_EQ(model->headerData(dialog->tableView->currentIndex().row(), Qt::Vertical).toString(),
              "1000");
    EXPECT_EQ(dialog->scrollBar->value(), dialog->scrollBar->maximum());
    // Moving the scroll bar moves the window: its first row is step 0 again.
    dialog->scrollBar->setValue(0);
    EXPECT_EQ(model->index(0, 0).data().toString(), "0");
    dialog->close();
}

// ---- adding signals

TEST_F(SignalLists, AddSignalMakesOneOfTheViewsLengthAndPeriod) {
    struct Case {
        const char* kind;
        QDialogButtonBox::StandardButton button;
        bool closes;
    };
    // Ok adds the signal and closes the dialog, Apply adds it and leaves the dialog open for
    // another.
    const Case cases[] = {{"digital", QDialogButtonBox::Ok, true},
                          {"analog", QDialogButtonBox::Apply, false}};
    for (const Case& c : cases) {
        load();
        view.setfilename(std::nullopt, false);
        auto* dialog = new AddSignalDialog(nullptr, &view, {});
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<AddSignalDialog> alive(dialog);
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), "Add New Signal");
        EXPECT_EQ(dialog->comboBox->currentText(), "analog");
        dialog->lineEdit_name->setText("x");
        dialog->lineEdit_note->setText("y");
        dialog->comboBox->setCurrentText(c.kind);
        press(dialog->buttonBox, c.button);
        settle();
        EXPECT_EQ(alive.isNull(), c.closes) << c.kind;
        ASSERT_EQ(view.size(), 7u) << c.kind;
        const SignalPtr added = view.signals().back();
        EXPECT_EQ(added->name(), "x");
        EXPECT_EQ(added->info().note(), "y");
        EXPECT_EQ(added->isdigital(), std::string(c.kind) == "digital");
        // The dialog asks for neither length nor period; both come from the view, 11 steps of 50
        // ms.
        EXPECT_EQ(added->nbsteps(), 11);
        EXPECT_EQ(added->period(), SamplePeriod(50, "ms"));
        EXPECT_FALSE(added->is_interesting()) << "constant";
        if (added->isdigital()) {
            // A new digital signal is a single false level at step 0, which holds for its whole
            // length; an analog one has a sample for each step.
            EXPECT_EQ(std::static_pointer_cast<Bsig>(added)->get_data(),
                      (Transitions{{0, Level(false)}}));
        } else {
            EXPECT_EQ(std::static_pointer_cast<Asig>(added)->get_data().size(), 11u);
        }
        EXPECT_EQ(rows().back(), "x");
        EXPECT_TRUE(view.modified());
        // After Ok the dialog is gone and the QPointer is null; only the one left open by Apply
        // needs closing.
        if (!alive.isNull()) {
            alive->close();
        }
    }
}

TEST_F(SignalLists, AddSignalRefusesAnEmptyNameAndWarnsAboutATakenOne) {
    auto* dialog = new AddSignalDialog(nullptr, &view, {});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AddSignalDialog> alive(dialog);
    dialog->show();
    {
        ScriptedPrompt prompts;
        prompts.answer(Button::Ok);
        // A name of spaces alone counts as empty.
        dialog->lineEdit_name->setText("  ");
        press(dialog->buttonBox, QDialogButtonBox::Ok);
        ASSERT_EQ(prompts.calls().size(), 1u);
        EXPECT_EQ(prompts.calls()[0].text, "A new signal needs a name.");
    }
    settle();
    ASSERT_FALSE(alive.isNull()) << "stays open to take a name";
    EXPECT_EQ(view.size(), 6u);

    // Set up just before the second attempt, so the warning looked for belongs to the taken name.
    LogCapture log;
    dialog->lineEdit_name->setText("speed");
    press(dialog->buttonBox, QDialogButtonBox::Apply);
    EXPECT_EQ(view.size(), 7u) << "a taken name is allowed";
    EXPECT_FALSE(log.messages(orv::log::Level::Warning).empty());
    EXPECT_EQ(view.get("speed"), nullptr) << "two of that name: a look-up finds none";
    dialog->close();
}

TEST_F(SignalLists, SelectionAppendsOnlyTheCheckedSignals) {
    auto file = std::make_shared<SignalContainer>();
    const SamplePeriod p(50, "ms");
    for (const char* name : {"a", "b", "c"}) {
        file->add_signal(Asig::create(std::nullopt, ramp(11), name, "", p));
    }
    // Hidden on purpose, to see that the selection dialog clears the flag: what was hidden in the
    // other file is still offered for appending.
    file->signals()[1]->set_hidden(true);
    auto* dialog = new SignalSelectDialog(nullptr, &view, file, {});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(dialog->label->text(), "Select signals to append");
    // Ok and Cancel style use only: there are two buttons, and Apply is not one of them.
    EXPECT_EQ(dialog->buttonBox->buttons().size(), 2);
    EXPECT_EQ(dialog->buttonBox->button(QDialogButtonBox::Apply), nullptr);
    EXPECT_FALSE(file->signals()[1]->hidden()) << "every signal starts checked";
    // Row 1 is "b", the one signal that must not arrive in the view.
    dialog->model()->setData(dialog->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    press(dialog->buttonBox, QDialogButtonBox::Ok);
    settle();
    // The checked signals go behind the existing ones, in the order of their file.
    EXPECT_EQ(
        names_of(view.signals()),
        (std::vector<std::string>{"speed", "spare", "aspect", "gaps", "bits", "old", "a", "c"}));
    EXPECT_EQ(rows().back(), "c");
    EXPECT_TRUE(view.modified());
}

// The signals to append have no rows yet: the tip box tells what the list does instead of
// promising a double click that navigates, and a double click leaves everything as it was.
TEST_F(SignalLists, SelectionTipSaysWhatTheListIsFor) {
    auto file = std::make_shared<SignalContainer>();
    file->add_signal(Asig::create(std::nullopt, ramp(11), "a", "", SamplePeriod(50, "ms")));
    auto* dialog = new SignalSelectDialog(nullptr, &view, file, {});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(dialog->label_2->text(), "<b>Tip:</b> Only the checked signals are appended. "
                                       "Search, then Set or Unset, to check many at once.");
    dialog->tableView->selectRow(0);
    // The same call selects a row in the main table when made on the view's own list; here it has
    // no row to go to.
    dialog->doubleclick(dialog->proxy()->index(0, 1));
    EXPECT_TRUE(view.twselected().empty());
    EXPECT_FALSE(file->signals()[0]->hidden());
    // The view's own list keeps its tip: there a double click does navigate.
    QPointer<SignalListDialog> list(open_list());
    EXPECT_TRUE(list->label_2->text().contains("Double click on signal row navigates"));
    list->close();
    dialog->close();
}

TEST_F(SignalLists, AppendedSignalsTakeTheViewsPeriodAndLength) {
    struct Case {
        SamplePeriod period;
        int samples;
        std::int64_t steps; // of every signal afterwards
        bool logged;
    };
    // The view's 50 ms always wins. Signals of another period are converted to it, and the longer
    // of the two lengths then applies to all signals.
    const Case cases[] = {
        {SamplePeriod(50, "ms"), 11, 11, false},
        // 22 steps of 25 ms are the view's 11 steps of 50 ms.
        {SamplePeriod(25, "ms"), 22, 11, true},
        // 10 steps of 100 ms are 20 steps of 50 ms: the view grows to them.
        {SamplePeriod(100, "ms"), 10, 20, true},
        // A shorter file of the same period is padded.
        {SamplePeriod(50, "ms"), 5, 11, true},
    };
    for (const Case& c : cases) {
        load();
        SignalContainer file;
        file.add_signal(Asig::create(std::nullopt, ramp(c.samples), "more", "", c.period));
        file.add_signal(Bsig::create(c.samples, Transitions{{0, Level(0)}, {2, Level(1)}}, "edge",
                                     "", c.period));
        LogCapture log;
        // The return value is the number of signals appended, here "more" and "edge".
        EXPECT_EQ(orv::dialogs::append_signals(view, file), 2u);
        EXPECT_EQ(view.period(), SamplePeriod(50, "ms")) << c.period.repr();
        EXPECT_EQ(view.nbsteps(), c.steps) << c.period.repr();
        // Covers the signals that were there before as well: in the 100 ms case they too must grow
        // from 11 to 20 steps.
        for (const SignalPtr& s : view.signals()) {
            EXPECT_EQ(s->period(), SamplePeriod(50, "ms")) << s->name() << " " << c.period.repr();
            EXPECT_EQ(s->nbsteps(), c.steps) << s->name() << " " << c.period.repr();
        }
        EXPECT_EQ(std::static_pointer_cast<Asig>(view.get("speed"))->get_data().size(),
                  static_cast<std::size_t>(c.steps));
        // The transition at 2 steps of the file's period is at the same time in the view.
        const double edge_time = view.time_from_step(
            std::static_pointer_cast<Bsig>(view.get("edge"))->get_data()[1].step);
        // The step number changes so that the time does not: step 2 at 25 ms is 0.05 s, step 1 in
        // the view, and step 2 at 100 ms is 0.2 s, step 4 in the view.
        EXPECT_DOUBLE_EQ(edge_time, c.period.time_from_step(std::int64_t{2})) << c.period.repr();
        // A warning is due whenever the period or the length had to be adapted, so only the first
        // case stays silent.
        EXPECT_EQ(!log.messages(orv::log::Level::Warning).empty(), c.logged) << c.period.repr();
    }
}

TEST_F(SignalLists, SelectionMenuOffersNothingThatChangesSignals) {
    auto file = std::make_shared<SignalContainer>();
    file->add_signal(Asig::create(std::nullopt, ramp(11), "a", "", SamplePeriod(50, "ms")));
    auto* dialog = new SignalSelectDialog(nullptr, &view, file, {});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->tableView->selectRow(0);
    ASSERT_EQ(names_of(dialog->selected_signals()), (std::vector<std::string>{"a"}));
    orv::widgets::Rmenu menu(dialog, &view, dialog->selected_signals(), {});
    // The signals belong to the other file's container and not to the view, and the menu disables
    // its changing actions on that ground.
    EXPECT_FALSE(menu.in_view());
    int changing = 0;
    for (QAction* action : menu.actions()) {
        const QString label = action->text();
        // The ampersands are Qt's shortcut marks and part of the action text, so the labels must
        // be compared with them.
        if (label == "&Hide" || label == "&Delete" || label == "&Edit" || label == "Data &View" ||
            label == "Shift" || label == "Properties" || label == "SigColor" ||
            label == "BackColor") {
            ++changing;
            EXPECT_FALSE(action->isEnabled()) << label.toStdString();
        }
    }
    // Without the count, a renamed action would slip past the comparison above and the test would
    // pass without checking it.
    EXPECT_EQ(changing, 8);
    dialog->close();
}

TEST_F(SignalLists, OpenInAddSignalReadsAFileIntoTheSelection) {
    QTemporaryDir dir;
    const QString path = dir.filePath("more.csv");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Rows 0.05 s apart match the view's 50 ms period. The time column gives the axis and does not
    // become a signal, so "volts" and "valve" are the two to select.
    out.write("time,volts,valve\n0.0,0.0,0\n0.05,1.5,1\n0.1,9,1\n");
    // Closing flushes the text to disk before the dialog reads the file.
    out.close();
    auto* dialog = new AddSignalDialog(nullptr, &view, {});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AddSignalDialog> alive(dialog);
    dialog->show();
    QPointer<SignalSelectDialog> select;
    {
        ScriptedPrompt prompts;
        // The path is queued before the click, since the file prompt is answered while the click
        // is being handled.
        prompts.answer_open(path);
        dialog->pushButton_open->click();
        // The add dialog opens the selection itself and hands out no pointer to it, so it is
        // searched for among the application's top-level windows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<SignalSelectDialog*>(w); found && found->isVisible()) {
                select = found;
            }
        }
    }
    settle();
    // Either state will do: already deleted, or closed and waiting for its deletion.
    EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << "the add dialog closes first";
    ASSERT_FALSE(select.isNull());
    EXPECT_TRUE(select->isVisible());
    std::vector<std::string> listed;
    for (int r = 0; r < select->model()->rowCount(); ++r) {
        listed.push_back(select->model()->index(r, 1).data().toString().toStdString());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"volts", "valve"}));
    press(select->buttonBox, QDialogButtonBox::Ok);
    EXPECT_EQ(names_of(view.signals()).back(), "valve");
    // Lets the closed selection dialog be deleted while the view it was given still exists.
    settle();
}

} // namespace
