#include <cmath>

#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>

#include "model/asig.h"
#include "model/bsig.h"
#include "widget_fixture.h"
#include "widgets/my_selector.h"
#include "widgets/q_graph_digital.h"

namespace {

using namespace orv;
using orv::test::WidgetFixture;

using GraphCellTest = WidgetFixture;

using test::wheel;

QImage picture(QWidget* w) {
    return w->grab().toImage();
}

TEST_F(GraphCellTest, ClicksPutTheCursorOnTheStepUnderTheMouse) {
    load(test::small_signals(3000));
    set_graph_width(500);
    widgets::QGraph* c = cell("ramp");
    // 1000 visible steps on 500 pixels.
    view.set_zoom(300, 1300);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(125 + 250, 10));
    EXPECT_EQ(view.actualstep(), 800);
    EXPECT_EQ(c->_mousex, 250);
    // A click in the value area: the window's first step.
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(view.actualstep(), 300);
    EXPECT_EQ(c->_mousex, 0);

    // 250 steps on 500 pixels: odd pixels fall half-way and round to the even step.
    view.set_zoom(300, 550);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(125 + 1, 10));
    EXPECT_EQ(view.actualstep(), 300);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(125 + 3, 10));
    EXPECT_EQ(view.actualstep(), 302);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(125 + 5, 10));
    EXPECT_EQ(view.actualstep(), 302);

    // Dragging with the left button moves the cursor along.
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(125 + 100, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(125 + 200, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(c, &move);
    EXPECT_EQ(view.actualstep(), 400);
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(125 + 200, 10));
}

TEST_F(GraphCellTest, WheelZoomsWithCtrlShiftsSidewaysAndOtherwiseScrollsTheTable) {
    load(test::small_signals(10000));
    set_graph_width(500);
    widgets::QGraph* c = cell("ramp");
    view.set_zoom(1000, 2000); // 2 steps per pixel
    // Ctrl + wheel up at the step under the mouse (1500): 5 % in.
    EXPECT_TRUE(wheel(c, 125 + 250, {0, 120}, Qt::ControlModifier));
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{1025, 1975}));
    // Ctrl + wheel down: 5 % out around the step under the mouse.
    EXPECT_TRUE(wheel(c, 125 + 250, {0, -120}, Qt::ControlModifier));
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{1001, 1998}));

    // A horizontal notch shifts by 12 % of the visible steps.
    view.set_zoom(1000, 2000);
    EXPECT_TRUE(wheel(c, 300, {120, 0}, Qt::NoModifier));
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{1120, 2120}));
    // Alt turns the vertical wheel into a shift.
    EXPECT_TRUE(wheel(c, 300, {0, -120}, Qt::AltModifier));
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{1000, 2000}));
    // Ctrl with a purely horizontal movement: zoom out by 5 % and shift.
    EXPECT_TRUE(wheel(c, 125 + 250, {120, 0}, Qt::ControlModifier));
    // 975 ... 2025, then 12 % of 1050 steps.
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{1101, 2151}));
    // A plain vertical wheel is left to the table.
    const auto before = view.get_zoom();
    EXPECT_FALSE(wheel(c, 300, {0, 120}, Qt::NoModifier));
    EXPECT_EQ(view.get_zoom(), before);
    EXPECT_FALSE(wheel(c, 300, {0, 120}, Qt::ShiftModifier));
}

TEST_F(GraphCellTest, PlainWheelScrollsTheTable) {
    model::SignalContainer many;
    for (int i = 0; i < 15; ++i) {
        std::vector<double> v(500);
        std::iota(v.begin(), v.end(), 0.0);
        many.add_signal(model::Asig::create(std::nullopt, std::move(v), "s" + std::to_string(i)));
    }
    load(many);
    widgets::QGraph* c = table->visible_graphs().front();
    const int before = table->verticalScrollBar()->value();
    const QPointF pos(300, 10);
    QWheelEvent ev(pos, c->mapToGlobal(pos.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    test::deliver(c, &ev);
    EXPECT_GT(table->verticalScrollBar()->value(), before);
}

struct KeyCase {
    int key;
    Qt::KeyboardModifiers mods;
    std::int64_t cursor;
};

TEST_F(GraphCellTest, CursorKeys) {
    load(test::small_signals(5000)); // 10 ms: one second is 100 steps
    widgets::QGraph* c = cell("ramp");
    focus(c);
    view.set_actualstep(2000);
    const KeyCase cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 2001}, {Qt::Key_Left, Qt::NoModifier, 2000},
        {Qt::Key_Up, Qt::NoModifier, 2100},    {Qt::Key_Down, Qt::NoModifier, 2000},
        {Qt::Key_Up, Qt::AltModifier, 3000},   {Qt::Key_Down, Qt::AltModifier, 2000},
        {Qt::Key_End, Qt::NoModifier, 4999},   {Qt::Key_Home, Qt::NoModifier, 0},
    };
    for (const auto& k : cases) {
        test::held_key(c, static_cast<Qt::Key>(k.key), k.mods);
        EXPECT_EQ(view.actualstep(), k.cursor) << k.key;
    }
    EXPECT_TRUE(host.keys.empty()) << "taken keys stay in the cell";
    QTest::keyClick(c, Qt::Key_F5);
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_F5}));
}

TEST_F(GraphCellTest, ZoomKeys) {
    load(test::small_signals(1000));
    widgets::QGraph* c = cell("ramp");
    focus(c);
    view.set_actualstep(500);
    QTest::keyClick(c, Qt::Key_Plus);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{50, 949}));
    QTest::keyClick(c, Qt::Key_Minus);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{5, 993}));
    QTest::keyClick(c, Qt::Key_Asterisk);
    EXPECT_EQ(view.get_zoom(), (std::pair<std::int64_t, std::int64_t>{0, 999}));
    EXPECT_TRUE(host.keys.empty());
}

TEST_F(GraphCellTest, DeleteAndBackspaceFollowTheLock) {
    load();
    widgets::QGraph* c = cell("ramp");
    focus(c);
    auto ramp = std::static_pointer_cast<model::Asig>(sig("ramp"));
    view.set_actualstep(10);
    ASSERT_TRUE(view.locked());
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_EQ(ramp->get(10), 10);
    EXPECT_EQ(view.actualstep(), 10);
    EXPECT_EQ(host.keys, (std::vector<int>{Qt::Key_Delete})) << "passed on when locked";

    view.set_locked(false);
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_TRUE(std::isnan(ramp->get(10)));
    EXPECT_EQ(view.actualstep(), 11);
    QTest::keyClick(c, Qt::Key_Backspace);
    EXPECT_TRUE(std::isnan(ramp->get(11)));
    EXPECT_EQ(view.actualstep(), 10);
    EXPECT_EQ(host.keys.size(), 1u);

    // Backspace at step 0 clears step 0 and the cursor stays there.
    view.set_actualstep(0);
    QTest::keyClick(c, Qt::Key_Backspace);
    EXPECT_TRUE(std::isnan(ramp->get(0)));
    EXPECT_EQ(view.actualstep(), 0);

    // On a binary signal only a transition exactly at the cursor goes.
    auto bits = std::static_pointer_cast<model::Bsig>(sig("bits"));
    focus(cell("bits"));
    view.set_actualstep(150);
    QTest::keyClick(cell("bits"), Qt::Key_Delete);
    EXPECT_EQ(bits->get_data().size(), 4u);
    view.set_actualstep(100);
    QTest::keyClick(cell("bits"), Qt::Key_Delete);
    EXPECT_EQ(bits->get_data().size(), 3u);
    EXPECT_EQ(bits->get(150)->value(), 0);
}

TEST_F(GraphCellTest, BinaryEdgeDotOnTheLevel) {
    load();
    set_graph_width(500);
    widgets::QGraph* c = cell("bits");
    view.set_zoom(50, 550); // 1 pixel per step: step 100 at x = 175
    view.set_actualstep(100);
    QImage img = picture(c);
    const int h = c->height();
    // On the rising edge: a green dot on the high level.
    EXPECT_EQ(img.pixelColor(175, h - 18), QColor(0, 230, 0));
    view.set_actualstep(101);
    img = picture(c);
    EXPECT_NE(img.pixelColor(176, h - 18), QColor(0, 230, 0));
    EXPECT_NE(img.pixelColor(175, h - 18), QColor(0, 230, 0));
    // On the falling edge at 200 the dot sits on the low level.
    view.set_actualstep(200);
    img = picture(c);
    const int thick = sig("bits")->info().line_thick;
    EXPECT_EQ(img.pixelColor(275, h - thick - 1), QColor(0, 230, 0));
}

// The level at the cursor is 0 or 1 whatever its kind, and x where there is none: before the
// first transition of a signal shifted later, and a NaN level; the compared signal's too.
TEST_F(GraphCellTest, BinaryValueAtTheCursorIsZeroOneOrX) {
    load();
    const auto bits = std::static_pointer_cast<model::Bsig>(sig("bits"));
    bits->set_data(model::Transitions{{0, model::Level(false)},
                                      {100, model::Level(true)},
                                      {200, model::Level::nan()},
                                      {300, model::Level(1.0)}});
    bits->shift(50);
    model::SignalContainer other;
    other.add_signal(model::Bsig::create(1000, model::Transitions{{600, model::Level(0)}}, "bits",
                                         "", model::SamplePeriod(10, "ms")));
    view.add_to_compare(other);
    const auto* c = qobject_cast<widgets::QGraphDigital*>(cell("bits"));
    ASSERT_NE(c, nullptr);
    const struct {
        std::int64_t step;
        QStringList shown;
    } cases[] = {{10, {"x", "x"}},  {60, {"0", "x"}},  {160, {"1", "x"}},
                 {260, {"x", "x"}}, {400, {"1", "x"}}, {700, {"1", "0"}}};
    for (const auto& k : cases) {
        view.set_actualstep(k.step);
        EXPECT_EQ(c->value_texts(), k.shown) << k.step;
    }
}

TEST_F(GraphCellTest, AnalogCursorLineAndDotFollowTheFocus) {
    load();
    set_graph_width(500);
    widgets::QGraph* c = cell("ramp");
    view.set_zoom(0, 500); // 1 pixel per step
    view.set_actualstep(250);
    const int x = 125 + 250;
    const int h = c->height();
    // Value 250 of 0 ... 999 on h - 21 pixels.
    const int y = static_cast<int>(h - 11 - 250 * (h - 21) / 999.0);
    QImage img = picture(c);
    EXPECT_EQ(img.pixelColor(x, 2), QColor(Qt::black)) << "unfocused: black line";
    EXPECT_NE(img.pixelColor(x, y), QColor(Qt::green)) << "unfocused: no dot";

    focus(c);
    img = picture(c);
    EXPECT_EQ(img.pixelColor(x, 2), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(x - 1, y), QColor(Qt::green));
    // A missing value: no dot.
    std::static_pointer_cast<model::Asig>(sig("ramp"))->set(250, std::nullopt);
    img = picture(c);
    EXPECT_NE(img.pixelColor(x - 1, y), QColor(Qt::green));
}

TEST_F(GraphCellTest, ConstantSignalDotAtMidHeight) {
    load();
    set_graph_width(500);
    widgets::QGraph* c = cell("flat");
    view.set_zoom(0, 500);
    view.set_actualstep(100);
    focus(c);
    const QImage img = picture(c);
    EXPECT_EQ(img.pixelColor(125 + 99, c->height() / 2), QColor(Qt::green));
}

TEST_F(GraphCellTest, CursorMoveRepaintsOnlyTheStrips) {
    load();
    set_graph_width(500);
    view.set_zoom(0, 500);
    view.set_actualstep(100);
    QApplication::processEvents();
    widgets::QGraph* c = cell("ramp");
    // Paint rectangles reaching the cell after a cursor move.
    struct Spy : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                region += static_cast<QPaintEvent*>(e)->region();
            }
            return false;
        }
    } spy;
    c->installEventFilter(&spy);
    view.set_actualstep(300);
    QApplication::processEvents();
    c->removeEventFilter(&spy);
    const QRegion expected = QRegion(0, 0, 125, c->height()) +
                             QRegion(125 + 100 - 3, 0, 6, c->height()) +
                             QRegion(125 + 300 - 3, 0, 6, c->height());
    EXPECT_EQ(spy.region, expected);
    EXPECT_EQ(c->_last_actualstep, 300);
}

TEST_F(GraphCellTest, ReleasedCellIgnoresInput) {
    load();
    widgets::QGraph* c = cell("ramp");
    c->delete_();
    EXPECT_EQ(c->selector(), nullptr);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(view.actualstep(), 0);
    // Painting a released cell is harmless.
    EXPECT_FALSE(picture(c).isNull());
}

} // namespace
