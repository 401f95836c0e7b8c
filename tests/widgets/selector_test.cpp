/*
 * Selects ranges in signal cells and edits signals through the cells' context menu. A pull with
 * Shift, by keys or mouse, sets the two ends from the old cursor to the new one; menu entries then
 * work on that range or at the cursor, as far as the view's lock allows. Blocks pass between cells
 * through the shared CLIP buffer, which is emptied around each test. The menu opens modally, so a
 * choice has to be queued before the right click that opens it.
 */
#include <QAction>
#include <QMenu>
#include <QTimer>

#include "model/asig.h"
#include "model/bsig.h"
#include "widget_fixture.h"
#include "widgets/cell_commands.h"
#include "widgets/menu_signal.h"
#include "widgets/my_selector.h"
#include "widgets/range_edits.h"

namespace {

using namespace orv;
using widgets::CLIP;

class SelectorTest : public test::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        CLIP.clear();
    }
    void TearDown() override { CLIP.clear(); }

    // A click with Shift held at x (cell coordinates), as the mouse gives it.
    static void shift_click(QWidget* c, int x) {
        QTest::mousePress(c, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
        QTest::mouseRelease(c, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, 10));
    }
    // A mouse move without Shift: the pull notices that Shift is no longer held.
    static void plain_move(QWidget* c) {
        // QTest::mouseMove() cannot be told which modifiers are held, so the event is built by
        // hand and given straight to the cell.
        QMouseEvent move(QEvent::MouseMove, QPointF(130, 5), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        test::deliver(c, &move);
    }

    std::vector<QString> entries(QMenu& menu, bool enabled_only) {
        std::vector<QString> out;
        for (QAction* a : menu.actions()) {
            // Separators are listed even when only enabled entries are wanted, so "|" still
            // divides the groups in the expected lists.
            if (a->isSeparator()) {
                out.push_back("|");
            } else if (!enabled_only || a->isEnabled()) {
                out.push_back(a->text());
            }
        }
        return out;
    }

    // Runs the cell menu as a right click does and picks `choice` (empty: close it).
    void choose(widgets::QGraph* c, const QString& choice) {
        // Queued first, since the right click below does not return while the menu is open. By
        // then the menu's event loop runs the timer and finds the menu as the active popup.
        QTimer::singleShot(0, [choice] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Without closing the menu here the click would never return.
            if (choice.isEmpty()) {
                menu->close();
                return;
            }
            for (QAction* a : menu->actions()) {
                if (a->text() == choice) {
                    menu->setActiveAction(a);
                }
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // Once this returns the menu is closed and the entry carried out, so callers can check the
        // result at once.
        QTest::mouseClick(c, Qt::RightButton, {}, QPoint(300, 10));
    }
};

TEST_F(SelectorTest, ShiftWithArrowKeysSelectsFromTheOldToTheNewCursor) {
    load();
    widgets::QGraph* c = cell("ramp");
    // Key presses are handled by the cell, so it needs the focus first.
    focus(c);
    view.set_actualstep(10);
    for (int i = 0; i < 5; ++i) {
        test::held_key(c, Qt::Key_Right, Qt::ShiftModifier);
    }
    widgets::MySelector& sel = *c->selector();
    EXPECT_TRUE(sel.is_enabled());
    EXPECT_EQ(sel.s0(), 10);
    EXPECT_EQ(sel.s1(), 15);
    // Going back past the start: the ends are read in order.
    for (int i = 0; i < 8; ++i) {
        test::held_key(c, Qt::Key_Left, Qt::ShiftModifier);
    }
    // Eight steps back from 15 end at 7. The pull's start, 10, was the lower end and is now the
    // upper one, because s0() returns the smaller end and s1() the larger.
    EXPECT_EQ(sel.s0(), 7);
    EXPECT_EQ(sel.s1(), 10);
    // Moving without Shift ends the pull where the cursor was; the range stays.
    test::held_key(c, Qt::Key_Right);
    EXPECT_FALSE(sel.pulling());
    EXPECT_TRUE(sel.is_enabled());
    EXPECT_EQ(view.actualstep(), 8);
    // The cursor moved on to 8, but the range still begins at 7: a step without Shift does not
    // take the end along.
    EXPECT_EQ(sel.s0(), 7);
    EXPECT_EQ(sel.s1(), 10);
}

TEST_F(SelectorTest, ShiftClickSelectsFromTheOldCursorToTheClickedStep) {
    load();
    set_graph_width(500);
    view.set_zoom(0, 500); // 1 pixel per step
    widgets::QGraph* c = cell("ramp");
    // The graph area starts 125 pixels into the cell, so at 1 pixel per step this is step 100.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(125 + 100, 10));
    ASSERT_EQ(view.actualstep(), 100);
    shift_click(c, 125 + 300);
    EXPECT_EQ(view.actualstep(), 300);
    const widgets::MySelector& sel = *c->selector();
    EXPECT_EQ(sel.s0(), 100);
    EXPECT_EQ(sel.s1(), 300);
    EXPECT_EQ(c->cursor().shape(), Qt::SplitHCursor);
    plain_move(c);
    EXPECT_FALSE(sel.pulling());
    EXPECT_TRUE(sel.is_enabled());
    EXPECT_EQ(c->cursor().shape(), Qt::ArrowCursor);
    // The move was at x = 130, which is step 5; the range must not follow it once Shift is
    // released.
    EXPECT_EQ(sel.s1(), 300);
}

TEST_F(SelectorTest, EscapeHidesTheBandAndTheNextPullStartsAtTheCursor) {
    load();
    set_graph_width(500);
    view.set_zoom(0, 500);
    widgets::QGraph* c = cell("ramp");
    focus(c);
    view.set_actualstep(100);
    test::held_key(c, Qt::Key_Right, Qt::ShiftModifier);
    test::held_key(c, Qt::Key_Right, Qt::ShiftModifier);
    widgets::MySelector& sel = *c->selector();
    ASSERT_TRUE(sel.is_enabled());
    // The band shows in the cell.
    EXPECT_NE(c->grab().toImage().pixelColor(125 + 101, c->height() / 2), QColor(Qt::white));
    test::held_key(c, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(sel.is_enabled());
    EXPECT_FALSE(sel.pulling());
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_Escape})) << "Escape goes on to the window";
    // Escape only switches the range off. Code that reads the ends has to ask is_enabled() first.
    EXPECT_EQ(sel.s0(), 100) << "the ends stay";
    EXPECT_EQ(sel.s1(), 102);

    test::held_key(c, Qt::Key_Right); // Shift released
    test::held_key(c, Qt::Key_Right);
    test::held_key(c, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(sel.is_enabled());
    // Two steps without Shift took the cursor from 102 to 104. The new pull starts there and not
    // at the old end, 100.
    EXPECT_EQ(sel.s0(), 104);
    EXPECT_EQ(sel.s1(), 105);
}

TEST_F(SelectorTest, CallbackSetAndRemove) {
    load();
    widgets::MySelector& sel = *cell("ramp")->selector();
    int calls = 0;
    sel.register_([&] { ++calls; });
    EXPECT_EQ(calls, 1) << "called once when registered";
    sel.enable();
    sel.set_s0(40);
    sel.set_s1(20);
    // enable() and the two setters together bring only two more calls.
    EXPECT_EQ(calls, 3);
    // The ends were set as 40 and 20 but are read in order.
    EXPECT_EQ(sel.s0(), 20);
    EXPECT_EQ(sel.s1(), 40);
    sel.remove();
    // Removing the range calls back twice more, switches it off and puts both ends to 0, unlike
    // Escape, which keeps them.
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(sel.is_enabled());
    EXPECT_EQ(sel.s0(), 0);
    EXPECT_EQ(sel.s1(), 0);
    // A null callback unregisters; the change that follows must work without one.
    sel.register_(nullptr);
    sel.set_s0(3);
    EXPECT_EQ(calls, 5);
}

TEST_F(SelectorTest, MenuEntriesByKind) {
    load();
    auto analog = widgets::make_menu_signal(*cell("ramp"));
    EXPECT_EQ(entries(*analog, false),
              (std::vector<QString>{"Edit", "Copy block", "Cut", "Paste", "Insert", "Delete block",
                                    "|", "Marker global", "Marker local"}));
    auto binary = widgets::make_menu_signal(*cell("bits"));
    EXPECT_EQ(entries(*binary, false),
              (std::vector<QString>{"Add log1", "Add log0", "Remove edge", "|", "Edit",
                                    "Marker global", "Marker local"}));
    // The tips are found by position: entry 2 is "Cut" in the analog menu and "Remove edge" in the
    // binary one. A new entry before them moves the index.
    EXPECT_EQ(analog->actions().at(2)->statusTip(),
              "copy selected to clipboard and delete selected");
    EXPECT_EQ(binary->actions().at(2)->statusTip(), "Remove edge on cursor position");
}

TEST_F(SelectorTest, MenuEntriesDisabledByLockRangeAndBuffer) {
    load();
    widgets::QGraph* a = cell("ramp");
    widgets::QGraph* b = cell("bits");
    ASSERT_TRUE(view.locked());
    // Locked, no range, empty buffer.
    EXPECT_EQ(entries(*widgets::make_menu_signal(*a), true),
              (std::vector<QString>{"Edit", "|", "Marker global", "Marker local"}));
    EXPECT_EQ(entries(*widgets::make_menu_signal(*b), true),
              (std::vector<QString>{"|", "Edit", "Marker global", "Marker local"}));
    // A range: copying is allowed on a locked view.
    a->selector()->enable();
    b->selector()->enable();
    EXPECT_EQ(entries(*widgets::make_menu_signal(*a), true),
              (std::vector<QString>{"Edit", "Copy block", "|", "Marker global", "Marker local"}));
    EXPECT_EQ(entries(*widgets::make_menu_signal(*b), true),
              (std::vector<QString>{"|", "Edit", "Marker global", "Marker local"}));
    // Unlocked: everything but what needs the buffer.
    view.set_locked(false);
    EXPECT_EQ(entries(*widgets::make_menu_signal(*a), true),
              (std::vector<QString>{"Edit", "Copy block", "Cut", "Delete block", "|",
                                    "Marker global", "Marker local"}));
    EXPECT_EQ(entries(*widgets::make_menu_signal(*b), true),
              (std::vector<QString>{"Add log1", "Add log0", "Remove edge", "|", "Edit",
                                    "Marker global", "Marker local"}));
    // An empty copy fills the buffer: Paste and Insert become available.
    widgets::copy(static_cast<model::Asig&>(*sig("ramp")), 5, 5);
    // With the range off, Paste and Insert stay enabled: they need the buffer and an unlocked
    // view, while Copy block, Cut and Delete block need a range.
    a->selector()->enable(false);
    EXPECT_EQ(
        entries(*widgets::make_menu_signal(*a), true),
        (std::vector<QString>{"Edit", "Paste", "Insert", "|", "Marker global", "Marker local"}));
    // "Remove edge" disappears from the enabled entries too. It works at the cursor, yet it is
    // offered only while a range is enabled.
    b->selector()->enable(false);
    EXPECT_EQ(entries(*widgets::make_menu_signal(*b), true),
              (std::vector<QString>{"Add log1", "Add log0", "|", "Edit", "Marker global",
                                    "Marker local"}));
}

TEST_F(SelectorTest, CopyInOneCellPasteInAnother) {
    model::SignalContainer c = test::small_signals();
    // A constant that the ramp does not contain, so each pasted sample stands out.
    std::vector<double> other(1000, -1.0);
    c.add_signal(model::Asig::create(std::nullopt, std::move(other), "other"));
    load(c);
    view.set_locked(false);
    widgets::QGraph* a = cell("ramp");
    a->selector()->enable();
    a->selector()->set_s0(10);
    a->selector()->set_s1(20);
    choose(a, "Copy block");
    EXPECT_TRUE(a->selector()->is_enabled()) << "the range stays after a copy";
    ASSERT_EQ(CLIP.samples().size(), 10u);

    widgets::QGraph* b = cell("other");
    // The block goes to the cursor and not to where the menu was opened: the right click at x =
    // 300 leaves the cursor at 100.
    view.set_actualstep(100);
    choose(b, "Paste");
    const auto& o = static_cast<const model::Asig&>(*sig("other"));
    EXPECT_EQ(o.get(99), -1);
    EXPECT_EQ(o.get(100), 10);
    EXPECT_EQ(o.get(109), 19);
    EXPECT_EQ(o.get(110), -1);
}

TEST_F(SelectorTest, CutThroughTheMenuRemovesTheRange) {
    load();
    view.set_locked(false);
    widgets::QGraph* a = cell("ramp");
    a->selector()->enable();
    a->selector()->set_s0(20);
    // The ends are given in reverse, and the cut still removes 10 ... 19.
    a->selector()->set_s1(10);
    choose(a, "Cut");
    const auto& r = static_cast<const model::Asig&>(*sig("ramp"));
    EXPECT_EQ(r.len(), 1000);
    EXPECT_EQ(r.get(10), 20);
    EXPECT_EQ(r.get(999), 999);
    EXPECT_EQ(r.get(990), 999);
    EXPECT_FALSE(a->selector()->is_enabled());
    // A cut also removes the range, since its steps now hold other samples. After a copy it stays.
    EXPECT_EQ(a->selector()->s1(), 0);

    // Insert at the cursor puts the block back.
    view.set_actualstep(10);
    choose(a, "Insert");
    EXPECT_EQ(r.get(10), 10);
    EXPECT_EQ(r.get(20), 20);
    // The cut had padded 990 ... 999 with the value 999. The insert pushes out just those ten
    // copies, so the whole ramp is back as it was.
    EXPECT_EQ(r.get(999), 999);
}

TEST_F(SelectorTest, BinaryEntriesAndMarkers) {
    load();
    view.set_locked(false);
    widgets::QGraph* b = cell("bits");
    const auto& bits = static_cast<const model::Bsig&>(*sig("bits"));
    view.set_actualstep(250); // level 0 from 200
    choose(b, "Add log1");
    EXPECT_EQ(bits.get(250)->value(), 1);
    // The signal had four entries; the new edge at 250 is the fifth.
    EXPECT_EQ(bits.get_data().size(), 5u);
    choose(b, "Add log0");
    EXPECT_EQ(bits.get(250)->value(), 0);
    // The second entry at the same step replaces the first. It is kept although level 0 is already
    // in force from 200.
    EXPECT_EQ(bits.get_data().size(), 5u);
    // Only needed to have "Remove edge" enabled; the edge removed is the one at the cursor, 250.
    b->selector()->enable();
    choose(b, "Remove edge");
    EXPECT_EQ(bits.get_data().size(), 4u);
    EXPECT_EQ(bits.get(250)->value(), 0);
    // Adding the level in force changes nothing.
    view.set_actualstep(150);
    choose(b, "Add log1");
    EXPECT_EQ(bits.get_data().size(), 4u);

    view.set_actualstep(42);
    choose(b, "Marker global");
    ASSERT_EQ(view.get_stepsmarkers2().size(), 1u);
    EXPECT_EQ(view.get_stepsmarkers2()[0], model::Marker(42, ""));
    choose(b, "Marker local");
    ASSERT_EQ(sig("bits")->info().get_localcsigmarkers().size(), 1u);
    // The two kinds of marker are stored apart: a global one in the view without a text, a local
    // one with the signal and the text "x".
    EXPECT_EQ(sig("bits")->info().get_localcsigmarkers()[0], model::Marker(42, "x"));
    EXPECT_TRUE(view.get_stepsmarkers().empty()) << "file markers are not touched";
}

// Each entry carries out its own command whatever its label says: swapping the labels of
// "Add log1" and "Add log0" swaps nothing in what they do.
TEST_F(SelectorTest, EntriesDoNotDependOnTheirLabels) {
    load();
    view.set_locked(false);
    widgets::QGraph* b = cell("bits");
    const auto& bits = static_cast<const model::Bsig&>(*sig("bits"));
    view.set_actualstep(250); // level 0 from 200
    // Held for the whole test, because the menu owns the actions used below.
    const auto menu = widgets::make_menu_signal(*b);
    QAction* log1 = nullptr;
    QAction* log0 = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "Add log1") {
            log1 = a;
        } else if (a->text() == "Add log0") {
            log0 = a;
        }
    }
    ASSERT_NE(log1, nullptr);
    ASSERT_NE(log0, nullptr);
    // Both actions were looked up beforehand, so from here on text and command disagree on
    // purpose.
    log1->setText("Add log0");
    log0->setText("Add log1");
    widgets::carry_out_menu_signal(*b, log1);
    EXPECT_EQ(bits.get(250)->value(), 1);
    widgets::carry_out_menu_signal(*b, log0);
    EXPECT_EQ(bits.get(250)->value(), 0);
    // An action the menu did not make carries out nothing.
    QAction stranger(QStringLiteral("Add log1"));
    widgets::carry_out_menu_signal(*b, &stranger);
    EXPECT_EQ(bits.get(250)->value(), 0);
}

// Entries that change what a saved file holds mark the window modified, so closing it asks;
// copies and markers of the session do not. Deleting a value with a key does too.
TEST_F(SelectorTest, DataEditsMarkTheWindowModified) {
    struct Case {
        const char* cell;
        const char* entry;
        bool modified;
    };
    // The binary cases build on one another: "Add log1" puts an edge at 250, "Add log0" changes it
    // back, and "Remove edge" needs it to be there.
    const Case cases[] = {
        {"ramp", "Copy block", false},   {"ramp", "Cut", true},
        {"ramp", "Paste", true},         {"ramp", "Insert", true},
        {"ramp", "Delete block", true},  {"ramp", "Marker global", false},
        {"ramp", "Marker local", false}, {"ramp", "", false},
        {"bits", "Add log1", true},      {"bits", "Add log0", true},
        {"bits", "Remove edge", true},
    };
    load();
    view.set_locked(false);
    for (const auto& c : cases) {
        widgets::QGraph* g = cell(c.cell);
        // Set up again for each case, because a cut removes the range and replaces the buffer. A
        // range, a filled buffer and an unlocked view together enable every entry listed.
        g->selector()->enable();
        g->selector()->set_s0(200);
        g->selector()->set_s1(210);
        // Level 0 is in force at 250, so "Add log1" really changes something there. The
        // std::string makes this a comparison of text and not of pointers.
        view.set_actualstep(c.cell == std::string("bits") ? 250 : 300);
        widgets::copy(static_cast<model::Asig&>(*sig("ramp")), 5, 8);
        // Resets the modified mark as the last step before the menu opens, so that only the chosen
        // entry can set it.
        view.setfilename(std::nullopt, false);
        choose(g, c.entry);
        EXPECT_EQ(view.modified(), c.modified) << c.entry;
    }
    view.setfilename(std::nullopt, false);
    focus(cell("ramp"));
    QTest::keyClick(cell("ramp"), Qt::Key_Delete);
    EXPECT_TRUE(view.modified());
}

TEST_F(SelectorTest, ClosedMenuChangesNoDataButRepaints) {
    load();
    view.set_locked(false);
    widgets::QGraph* a = cell("ramp");
    // Working out the range clears the taint, so the taint found after closing must come from the
    // menu.
    sig("ramp")->get_min_and_max();
    ASSERT_FALSE(sig("ramp")->tainted());
    choose(a, "");
    EXPECT_TRUE(sig("ramp")->tainted());
    EXPECT_EQ(static_cast<const model::Asig&>(*sig("ramp")).get(500), 500);
}

// Counts jumps and keeps the signals of each edit request, in order.
struct RecordingCommands : widgets::CellCommands {
    int jumps = 0;
    std::vector<std::vector<model::SignalPtr>> edits;
    void dlg_jump_to() override { ++jumps; }
    void dlg_signal_editor(const std::vector<model::SignalPtr>& selected) override {
        edits.push_back(selected);
    }
    void dlg_screenshot(const std::vector<model::SignalPtr>&) override {}
};

TEST_F(SelectorTest, EditAndJumpGoToTheCommandLayer) {
    load();
    RecordingCommands commands;
    // The table keeps a pointer to this local object, so it has to be set before the menu or a key
    // asks for a command.
    table->set_commands(&commands);
    widgets::QGraph* a = cell("ramp");
    choose(a, "Edit");
    ASSERT_EQ(commands.edits.size(), 1u);
    EXPECT_EQ(commands.edits[0], (std::vector<model::SignalPtr>{sig("ramp")}));
    focus(a);
    QTest::keyClick(a, Qt::Key_J);
    EXPECT_EQ(commands.jumps, 1);
    // The cell uses up J itself; Escape, in contrast, goes on to the window.
    EXPECT_TRUE(host.keys.empty());
}

} // namespace
