#include <QHeaderView>
#include <QSignalSpy>

#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"
#include "widget_fixture.h"
#include "widgets/cell_geometry.h"
#include "widgets/q_graph_analog.h"
#include "widgets/q_graph_digital.h"
#include "widgets/sig_name_table_widget_item.h"

namespace {

using namespace orv;
using orv::test::WidgetFixture;

using TableTest = WidgetFixture;

std::vector<std::string> names(const std::vector<model::SignalPtr>& signals) {
    std::vector<std::string> out;
    for (const auto& s : signals) {
        out.push_back(s->name());
    }
    return out;
}

// n analog signals "s0", "s1", ... with many changes (100-pixel rows).
model::SignalContainer wavy(int n) {
    model::SignalContainer c;
    for (int i = 0; i < n; ++i) {
        std::vector<double> v(200);
        std::iota(v.begin(), v.end(), 0.0);
        c.add_signal(model::Asig::create(std::nullopt, std::move(v), "s" + std::to_string(i)));
    }
    return c;
}

TEST_F(TableTest, RowsByKindWithNameCellsAndGraphCells) {
    load();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(names(table->get_signallist()), (std::vector<std::string>{"ramp", "bits", "flat"}));
    // Heights by kind: many changes, binary, constant.
    EXPECT_EQ(table->rowHeight(0), 100);
    EXPECT_EQ(table->rowHeight(1), 27);
    EXPECT_EQ(table->rowHeight(2), 60);
    EXPECT_GE(27, widgets::CELL_MIN_HEIGHT()) << "the default font makes 27 the binary height";

    EXPECT_NE(qobject_cast<widgets::QGraphAnalog*>(table->cellWidget(0, 1)), nullptr);
    EXPECT_NE(qobject_cast<widgets::QGraphDigital*>(table->cellWidget(1, 1)), nullptr);
    auto* item = table->get_item(sig("ramp"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "ramp\nrising");
    EXPECT_EQ(item->graphwidget, table->cellWidget(0, 1));
    EXPECT_EQ(item->font().pointSize(), 8);
    // A signal without a note: its name and an empty second line.
    EXPECT_EQ(table->get_item(sig("bits"))->text(), "bits\n");
    EXPECT_EQ(cell("ramp")->repr(), "Graph widget ramp ");
    EXPECT_EQ(cell("ramp")->statusTip(), "ramp \n  rising");
}

// The 27-pixel binary row has no room for an empty second line; the name must still show in
// full, exactly as a one-line text would, not elided to "bi…".
TEST_F(TableTest, NameWithoutNoteIsDrawnInFullInABinaryRow) {
    model::SignalContainer c = test::small_signals();
    c.get("bits")->info().set_name("enable_line");
    load(c);
    auto* item = table->get_item(sig("enable_line"));
    ASSERT_EQ(table->rowHeight(item->row()), 27);
    const auto cell_image = [&] {
        QApplication::processEvents();
        return table->viewport()->grab(table->visualItemRect(item)).toImage();
    };
    const QImage two_lines = cell_image();
    item->setText("enable_line");
    EXPECT_EQ(two_lines, cell_image());
}

// A rename (a plug-in's, followed by the view's update) shows in the name cell at once, drawn
// as a rebuilt table draws it: in full, not elided to "ram…" in a column sized for the old name.
TEST_F(TableTest, ARenamedCellIsDrawnAsARebuiltOne) {
    load();
    const auto ramp = sig("ramp");
    const auto cell_image = [&] {
        QApplication::processEvents();
        const auto* item = table->get_item(ramp);
        return table->viewport()->grab(table->visualItemRect(item)).toImage();
    };
    const int width_before = table->columnWidth(0);
    ramp->info().set_name("ramp_of_the_main_motor");
    ramp->info().set_note("rpm");
    view.update();
    EXPECT_EQ(table->get_item(ramp)->text(), "ramp_of_the_main_motor\nrpm");
    EXPECT_EQ(table->get_item(ramp)->toolTip(), "ramp_of_the_main_motor\nrpm");
    EXPECT_GT(table->columnWidth(0), width_before);
    const QImage renamed = cell_image();
    view.reset();
    EXPECT_EQ(renamed, cell_image());

    // A shorter name leaves the column as wide as it is.
    const int wide = table->columnWidth(0);
    ramp->info().set_name("r");
    view.update();
    EXPECT_EQ(table->get_item(ramp)->text(), "r\nrpm");
    EXPECT_EQ(table->columnWidth(0), wide);
}

TEST_F(TableTest, NameCellColoursComeFromTheMetadata) {
    model::SignalContainer c = test::small_signals();
    c.get("ramp")->info().sig_name_color = {10, 20, 30};
    c.get("ramp")->info().sig_name_font_color = {200, 100, 0};
    load(c);
    const auto* item = table->get_item(sig("ramp"));
    EXPECT_EQ(item->background().color(), QColor(10, 20, 30));
    EXPECT_EQ(item->foreground().color(), QColor(200, 100, 0));
    EXPECT_EQ(table->get_item(sig("flat"))->background().color(), QColor(Qt::white));
}

TEST_F(TableTest, BinaryRowDoublesWhenCompared) {
    load();
    model::SignalContainer other = test::small_signals();
    view.add_to_compare(other);
    QApplication::processEvents();
    EXPECT_EQ(table->rowHeight(1), 50);
    // A row made afterwards for a compared binary signal is 50 high from the start.
    EXPECT_EQ(widgets::row_height(*sig("bits"), widgets::CELL_MIN_HEIGHT()), 50);
}

TEST_F(TableTest, RemoveAndClearKeepNameCellsAndRowsTogether) {
    load();
    const auto bits = sig("bits");
    widgets::QGraph* bits_cell = cell("bits");
    view.hide({bits});
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->items().size(), 2u);
    EXPECT_EQ(table->get_item(bits), nullptr);
    // The removed cell let go of its signal and view.
    EXPECT_EQ(bits_cell->sigobj(), nullptr);
    EXPECT_EQ(bits_cell->view(), nullptr);

    test::LogCapture logs;
    table->remove_signal(bits);
    EXPECT_TRUE(logs.contains(log::Level::Warning, "remove_from_tablewidget() cannot remove bits"));
    EXPECT_EQ(table->rowCount(), 2);
    table->repaint_signal(bits);
    EXPECT_TRUE(logs.contains(log::Level::Info, "cannot repaintBsig(\"bits\")"));

    table->clear_tablewidget();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_TRUE(table->items().empty());
    EXPECT_TRUE(table->get_signallist().empty());
    // Adding a row clears the hidden flag.
    table->add_signal(bits);
    EXPECT_FALSE(bits->hidden());
}

TEST_F(TableTest, SelectionInRowOrderAndNavigation) {
    load();
    table->navigateto(sig("flat"));
    EXPECT_EQ(table->currentRow(), 2);
    table->item(0, 0)->setSelected(true);
    EXPECT_EQ(names(table->get_selected_signals()), (std::vector<std::string>{"ramp", "flat"}));
    EXPECT_EQ(names(view.twselected()), (std::vector<std::string>{"ramp", "flat"}));
}

TEST_F(TableTest, DraggedRowsGiveTheSignalListInScreenOrder) {
    load();
    // Dragging row 1's header below row 3.
    table->verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(names(table->get_signallist()), (std::vector<std::string>{"bits", "flat", "ramp"}));
    // The selection and the name cells come in the order on screen too.
    table->item(0, 0)->setSelected(true);
    table->item(2, 0)->setSelected(true);
    EXPECT_EQ(names(table->get_selected_signals()), (std::vector<std::string>{"flat", "ramp"}));
    EXPECT_EQ(names(view.twselected()), (std::vector<std::string>{"flat", "ramp"}));
    std::vector<std::string> cells;
    for (const widgets::SigNameTableWidgetItem* item : table->items_on_screen()) {
        cells.push_back(item->sig->name());
    }
    EXPECT_EQ(cells, (std::vector<std::string>{"bits", "flat", "ramp"}));
    EXPECT_TRUE(table->verticalHeader()->sectionsMovable());
}

TEST_F(TableTest, VisibleRowsAreTheRowsOnScreen) {
    load(wavy(12));
    const int viewport = table->viewport()->height();
    const std::set<int> rows = table->_visible_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(*rows.begin(), 0);
    // 100-pixel rows: as many as reach into the viewport.
    EXPECT_EQ(static_cast<int>(rows.size()), (viewport + 99) / 100);
    EXPECT_EQ(table->zoznam_visible().size(), rows.size());
    table->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(*table->_visible_rows().rbegin(), 11);
    EXPECT_EQ(table->_visible_rows().count(0), 0u);
}

TEST_F(TableTest, PageKeysScrollByTheRowsOnScreen) {
    load(wavy(12));
    // Three 100-pixel rows on screen.
    host.resize(host.width(), host.height() - table->viewport()->height() + 300);
    QApplication::processEvents();
    ASSERT_EQ(table->_visible_rows(), (std::set<int>{0, 1, 2}));

    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_EQ(table->rowAt(0), 1) << "the second-to-last row on screen goes to the top";
    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_EQ(table->rowAt(0), 2);
    QTest::keyClick(table, Qt::Key_PageUp);
    // Row 3 (the second on screen) becomes the bottom row.
    EXPECT_EQ(*table->_visible_rows().rbegin(), 3);
    // Every key goes on to the main window, the page keys too.
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}));
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(host.keys.back(), Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), -1) << "the table does not move its current cell itself";
}

TEST_F(TableTest, PageKeysWithoutRowsDoNothing) {
    load(wavy(0));
    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_PageDown}));
}

TEST_F(TableTest, ContextMenuOnlyForASelection) {
    load();
    int calls = 0;
    std::vector<model::SignalPtr> shown;
    table->set_signal_menu([&](QWidget* parent, view::SigView* v,
                               const std::vector<model::SignalPtr>& selected, const QPoint&) {
        ++calls;
        EXPECT_EQ(parent, table);
        EXPECT_EQ(v, &view);
        shown = selected;
    });
    Q_EMIT table->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(calls, 0);
    table->item(1, 0)->setSelected(true);
    Q_EMIT table->customContextMenuRequested(QPoint(10, 10));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(names(shown), (std::vector<std::string>{"bits"}));
}

TEST_F(TableTest, BatchedChangesShowTheTableAgain) {
    load();
    table->modif_start();
    EXPECT_FALSE(table->isVisible());
    EXPECT_FALSE(table->updatesEnabled());
    table->modif_end();
    EXPECT_TRUE(table->isVisible());
    EXPECT_TRUE(table->updatesEnabled());
    EXPECT_LE(table->horizontalHeader()->height(), 14);
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
}

// A load, a view restore or a hide rebuilds the table inside the view's work: events run there
// would paint the window (and whatever it shows of the signals) in the middle of it. They wait
// for the event loop, and the rows are painted then.
TEST_F(TableTest, ARebuildRunsNoEvents) {
    load();
    int ran = 0;
    QMetaObject::invokeMethod(
        table, [&] { ++ran; }, Qt::QueuedConnection);
    view.load_allsig(wavy(3));
    EXPECT_EQ(ran, 0) << "a load ran events";
    view.hide({view.get("s1")});
    EXPECT_EQ(ran, 0) << "a hide ran events";
    QApplication::processEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(names(table->get_signallist()), (std::vector<std::string>{"s0", "s2"}));
    ASSERT_EQ(table->visible_graphs().size(), 2u);
    EXPECT_FALSE(cell("s0")->visibleRegion().isEmpty());
}

} // namespace
