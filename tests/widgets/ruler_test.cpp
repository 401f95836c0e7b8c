/*
 * Compares the ruler's picture, and the zoom window its mouse handling sets, with values worked
 * out by hand. Most tests put the graph area at x = 100 with a round width, so a step is expected
 * at 100 + (step - window start) x pixels per step. A zoom change marks the ruler's cached picture
 * as stale and the next repaint redraws it, so the tests grab a picture or process events before
 * they rely on the new window.
 */
#include <QPainter>
#include <QWheelEvent>

#include "widget_fixture.h"
#include "widgets/ruler_math.h"

namespace {

using namespace orv;

using Window = std::pair<std::int64_t, std::int64_t>;

class RulerTest : public test::WidgetFixture {
protected:
    // Puts the graph area at ruler x 100 and `w` pixels wide.
    void place(int w) {
        // set_size() takes the left edge in screen coordinates, hence the conversion. The two
        // checks guard the pixel positions the tests calculate from 100 and w.
        ruler->set_size(ruler->mapToGlobal(QPoint(100, 0)).x(), w);
        ASSERT_EQ(ruler->_start_offset, 100);
        ASSERT_EQ(ruler->_graphwidth, w);
    }
    QImage picture() { return ruler->grab().toImage(); }
    bool wheel(int x, QPoint angle, Qt::KeyboardModifiers mods) {
        return test::wheel(ruler, x, angle, mods);
    }
};

TEST_F(RulerTest, FollowsTheCellsGraphAreaAndTheZoom) {
    load();
    // The cells reported their graph area: it starts 125 pixels into the cell.
    widgets::QGraph* c = table->visible_graphs().at(0);
    // Cell and ruler have different origins, so both positions are brought into the host's
    // coordinates before they are subtracted.
    EXPECT_EQ(ruler->_start_offset,
              c->mapTo(&host, QPoint(125, 0)).x() - ruler->mapTo(&host, QPoint(0, 0)).x());
    EXPECT_EQ(ruler->_graphwidth, c->width() - 125);
    EXPECT_EQ(ruler->_zoom_start, 0);
    EXPECT_EQ(ruler->_zoom_stop, 999);
    view.set_zoom(100, 300);
    EXPECT_EQ(ruler->_zoom_start, 100);
    EXPECT_EQ(ruler->_zoom_stop, 300);
    EXPECT_TRUE(ruler->_taint_redraw);
    QApplication::processEvents();
    EXPECT_FALSE(ruler->_taint_redraw);
}

TEST_F(RulerTest, TicksMarkersAndCursor) {
    model::SignalContainer c = test::small_signals();
    c.add_stepsmarker(250, "a");
    c.add_stepsmarker(500, "b");
    c.add_stepsmarker(990, "outside");
    load(c);
    place(800);
    // The window already is 0 ... 999 after loading; going through 0 ... 900 makes the next call a
    // real change.
    view.set_zoom(0, 900);
    view.set_zoom(0, 999);
    ruler->set_zoom_ruler(0, 999);
    const QImage img = picture();
    // About 0.8 pixels per step: step 100 falls on x = 180, the marker at 250 on x = 300, and the
    // cursor at 500 on x = 500.
    const double pps = 800.0 / 999;
    // Tick at step 100 (time 1 s): a black mark at the top.
    const int tick = 100 + static_cast<int>(100 * pps);
    EXPECT_EQ(img.pixelColor(tick, 3), QColor(Qt::black));
    // Marker lines, dark red, from y = 18 down.
    const int m1 = 100 + static_cast<int>(250 * pps);
    EXPECT_EQ(img.pixelColor(m1, 20), QColor(100, 0, 0));
    EXPECT_NE(img.pixelColor(m1, 10), QColor(100, 0, 0));
    // The cursor: a blue line at step 0.
    EXPECT_EQ(img.pixelColor(100, 15), QColor(0, 0, 255));
    view.set_actualstep(500);
    EXPECT_FALSE(ruler->_taint_redraw) << "a cursor move keeps the cached picture";
    const QImage moved = picture();
    EXPECT_EQ(moved.pixelColor(100 + static_cast<int>(500 * pps), 5), QColor(0, 0, 255));
    // The cursor's old line must be gone although the cached picture was kept, so the cursor
    // cannot be part of that picture.
    EXPECT_NE(moved.pixelColor(100, 15), QColor(0, 0, 255));
}

TEST_F(RulerTest, MarkersOutsideTheWindowAreNotDrawn) {
    model::SignalContainer c = test::small_signals();
    c.add_stepsmarker(50, "before");
    c.add_stepsmarker(300, "inside");
    load(c);
    place(800);
    view.set_zoom(100, 500); // 2 pixels per step
    const QImage img = picture();
    // Step 300 is 200 steps into the window, so 400 pixels into the graph area. Step 50 would come
    // out at x = 0, left of that area.
    EXPECT_EQ(img.pixelColor(100 + 400, 20), QColor(100, 0, 0));
    for (int x = 100; x < 100 + 800; ++x) {
        if (x == 100 + 400) {
            continue;
        }
        ASSERT_NE(img.pixelColor(x, 25), QColor(100, 0, 0)) << x;
    }
}

TEST_F(RulerTest, MarkersAreLabelledFromTwoInListOrder) {
    load();
    place(800);
    view.set_zoom(0, 800); // 1 pixel per step
    const QImage plain = picture();
    auto& markers = view.allsig().get_stepsmarkers();
    // Deliberately not sorted by step: the numbers follow the list, so step 600 gets 2, step 100
    // gets 3 and step 350 gets 4. The list is changed directly, and set_zoom_ruler() then has the
    // ruler drawn again.
    markers = {{600, "c"}, {100, "a"}, {350, "b"}};
    ruler->set_zoom_ruler(0, 800);
    const QImage marked = picture();

    // What three markers labelled 2, 3 and 4 in list order look like over the plain ruler.
    QImage expected = plain;
    QPainter p(&expected);
    // Whole pictures are compared at the end, so the text hint, font, weight and pen must be the
    // same as the ruler's own.
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Arial"), 8);
    font.setWeight(QFont::Light);
    p.setFont(font);
    p.setPen(QColor(100, 0, 0));
    const int h = ruler->height();
    const int steps[] = {600, 100, 350};
    for (int i = 0; i < 3; ++i) {
        const int x = 100 + steps[i];
        p.drawLine(x, 18, x, h - 2);
        p.drawText(x + 1, h - 4, QString::number(i + 2));
    }
    p.end();
    EXPECT_EQ(marked, expected);
}

TEST_F(RulerTest, StepMarksWhenZoomedInFarEnough) {
    load();
    place(800);
    view.set_zoom(0, 200); // 4 pixels per step
    QImage img = picture();
    // (The cursor line covers step 0.)
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(img.pixelColor(100 + 4 * k, 1), QColor(Qt::black)) << k;
    }
    view.set_zoom(0, 201); // just under 4 pixels per step: no marks between the ticks
    img = picture();
    const double pps = 800.0 / 201;
    // 800 / 201 is about 3.98 pixels per step, so a mark for step 3 would be at x = 111.
    EXPECT_NE(img.pixelColor(100 + static_cast<int>(3 * pps), 1), QColor(Qt::black));
}

TEST_F(RulerTest, TintFromThePeriod) {
    load(); // 10 ms: hue 320
    place(800);
    ruler->set_zoom_ruler(view.zoom_start(), view.zoom_end());
    const QImage img = picture();
    // Column 37 is about step 46, clear of the cursor line at step 0.
    const QColor bottom = img.pixelColor(100 + 37, ruler->height() - 3);
    EXPECT_EQ(bottom.hsvHue(), widgets::ruler_hue(10)) << bottom.name().toStdString();
    EXPECT_EQ(widgets::ruler_hue(10), 320);
    // The hue of a nearly white pixel says little, so the saturation is checked instead.
    EXPECT_EQ(img.pixelColor(100 + 37, 0).hsvSaturation() < 10, true) << "near white at the top";
}

TEST_F(RulerTest, WheelZoomsByAQuarterAndShifts) {
    load(test::small_signals(10000));
    place(1000);
    view.set_zoom(1000, 2000); // 1 pixel per step
    QApplication::processEvents();
    // The step under the mouse: 1000 + (600 - 100).
    EXPECT_TRUE(wheel(600, {0, 120}, Qt::NoModifier));
    // The mouse is on step 1500 with 500 steps on each side. A quarter less leaves 375, so 1125
    // ... 1875; a quarter more gives 625, so 875 ... 2125.
    EXPECT_EQ(view.get_zoom(), (Window{1125, 1875}));
    view.set_zoom(1000, 2000);
    QApplication::processEvents();
    EXPECT_TRUE(wheel(600, {0, -120}, Qt::NoModifier));
    EXPECT_EQ(view.get_zoom(), (Window{875, 2125}));
    view.set_zoom(1000, 2000);
    EXPECT_TRUE(wheel(600, {120, 0}, Qt::NoModifier));
    // The window comes out a quarter wider and then moved by 12 % of its 1250 steps, which is 150.
    EXPECT_EQ(view.get_zoom(), (Window{875 + 150, 2125 + 150}));
    view.set_zoom(1000, 2000);
    EXPECT_TRUE(wheel(600, {0, 120}, Qt::AltModifier));
    // With Alt the width stays and the window moves by 12 % of its 1000 steps.
    EXPECT_EQ(view.get_zoom(), (Window{1120, 2120}));
    // Ctrl does nothing on the ruler, and the wheel is still taken.
    EXPECT_TRUE(wheel(600, {0, 120}, Qt::ControlModifier));
    EXPECT_EQ(view.get_zoom(), (Window{1120, 2120}));
}

TEST_F(RulerTest, DragSelectsAWindowClickDoesNotRightClickShowsAll) {
    load(test::small_signals(10000));
    place(1000);
    view.set_zoom(1000, 2000);
    QApplication::processEvents();
    // Dragged right to left: the ends are put in order.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(600, 5));
    QTest::mouseMove(ruler, QPoint(300, 5));
    EXPECT_TRUE(ruler->_pull_zoom);
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(300, 5));
    // x = 600 is step 1000 + 500 and x = 300 is step 1000 + 200, one pixel being one step.
    EXPECT_EQ(view.get_zoom(), (Window{1200, 1500}));
    EXPECT_FALSE(ruler->_pull_zoom);
    // A plain click spans no steps: the window stays.
    QApplication::processEvents();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(400, 5));
    EXPECT_EQ(view.get_zoom(), (Window{1200, 1500}));
    QTest::mouseClick(ruler, Qt::RightButton, {}, QPoint(400, 5));
    EXPECT_EQ(view.get_zoom(), (Window{0, 9999}));
}

TEST_F(RulerTest, ConversionsAreRelativeToTheGraphArea) {
    load();
    place(500);
    ruler->set_zoom_ruler(200, 450);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(ruler->_pixperstep_x, 2.0);
    // 500 pixels for 250 steps make 2 per step. Step 300 is 100 steps into the window, and the
    // result does not include the graph area's offset of 100.
    EXPECT_DOUBLE_EQ(ruler->_xfromstep(300), 200.0);
    // Counts steps from the start of the window, so 201 / 2 gives 100 and not step 300.
    EXPECT_EQ(ruler->_stepfromx(100 + 201), 100);
    EXPECT_EQ(ruler->_stepfromx(99), 0) << "truncated toward zero";
    // -3 / 2 is -1.5 and becomes -1; rounding down would give -2 here, and -1 for x = 99.
    EXPECT_EQ(ruler->_stepfromx(97), -1);
}

} // namespace
