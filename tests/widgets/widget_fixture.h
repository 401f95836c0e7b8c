#pragma once
// A view wired to a real table and ruler inside a host window that stands in for the main
// window (it records the keys that reach it), shown offscreen, with a few small signals.

#include <cstdint>
#include <numeric>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/signal_container.h"
#include "view/sig_view.h"
#include "widgets/ctablewidget.h"
#include "widgets/q_graph.h"
#include "widgets/ruler_widget.h"

namespace orv::test {

// The main window's place: keys the cells and the table pass on end here.
class KeyHost : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// 1000 steps of 10 ms: "ramp" (sample i is i), "bits" (0 from 0, 1 from 100, 0 from 200,
// 1 from 300) and "flat" (constant 5).
inline model::SignalContainer small_signals(std::int64_t steps = 1000) {
    model::SignalContainer c;
    std::vector<double> ramp(static_cast<std::size_t>(steps));
    std::iota(ramp.begin(), ramp.end(), 0.0);
    auto a = model::Asig::create(steps, std::move(ramp), "ramp", "rising",
                                 model::SamplePeriod(10, "ms"));
    a->info().set_unit("V");
    c.add_signal(a);
    c.add_signal(model::Bsig::create(steps,
                                     model::Transitions{{0, model::Level(0)},
                                                        {100, model::Level(1)},
                                                        {200, model::Level(0)},
                                                        {300, model::Level(1)}},
                                     "bits", "", model::SamplePeriod(10, "ms")));
    c.add_signal(model::Asig::create(steps,
                                     std::vector<double>(static_cast<std::size_t>(steps), 5.0),
                                     "flat", "", model::SamplePeriod(10, "ms")));
    return c;
}

// Delivers an event as the window system does: it updates the keyboard modifiers the
// application reports and propagates to the parents when ignored.
inline bool deliver(QWidget* w, QEvent* e) {
    QSpontaneKeyEvent::setSpontaneous(e);
    return qApp->notify(w, e);
}

// A wheel event at x (widget coordinates), delivered to the widget alone; true when taken.
inline bool wheel(QWidget* w, int x, QPoint angle, Qt::KeyboardModifiers mods) {
    const QPointF pos(x, 10);
    QWheelEvent ev(pos, w->mapToGlobal(pos.toPoint()), QPoint(), angle, Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    ev.ignore();
    QApplication::sendEvent(w, &ev);
    return ev.isAccepted();
}

// A key pressed and released while the modifiers are held already (QTest's keyClick presses
// and releases the modifier keys around every key, which ends a Shift pull each time).
inline void held_key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::simulateEvent(w, true, key, mods, QString(), false);
    QTest::simulateEvent(w, false, key, mods, QString(), false);
}

class WidgetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ruler = new widgets::RulerWidget;
        table = new widgets::Ctablewidget;
        auto* layout = new QVBoxLayout(&host);
        auto* ruler_row = new QHBoxLayout;
        ruler_row->addWidget(ruler);
        layout->addLayout(ruler_row);
        layout->addWidget(table);
        view.set_ruler(ruler);
        view.set_tablewidget(table);
        host.resize(900, 600);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QApplication::setActiveWindow(&host);
    }

    void load(const model::SignalContainer& c = small_signals()) {
        view.load_allsig(c);
        QApplication::processEvents();
    }

    model::SignalPtr sig(const char* name) const { return view.get(name); }
    widgets::QGraph* cell(const char* name) const { return table->get_graphwidget(sig(name)); }

    // Resizes the host so that graph cells get a graph area of exactly `w` pixels.
    void set_graph_width(int w) {
        widgets::QGraph* c = table->visible_graphs().at(0);
        for (int i = 0; i < 5 && c->width() != 125 + w; ++i) {
            host.resize(host.width() + 125 + w - c->width(), host.height());
            QApplication::processEvents();
        }
        ASSERT_EQ(c->width(), 125 + w);
    }

    // Focus on a cell, as a click gives it.
    void focus(widgets::QGraph* c) {
        QApplication::setActiveWindow(&host);
        c->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(c->hasFocus());
    }

    // Declared first: the host (and the widgets that point at the view) goes first.
    view::SigView view;
    KeyHost host;
    widgets::RulerWidget* ruler = nullptr;
    widgets::Ctablewidget* table = nullptr;
};

} // namespace orv::test
