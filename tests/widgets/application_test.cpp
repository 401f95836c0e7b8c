/*
 * Checks how the application class treats event handlers: an exception leaving one is logged as
 * critical and the loop goes on, and a paint holds back queued events. The factory makes the
 * QApplication of this binary, so throws and paints pass through that class. Each test runs events
 * itself, then looks at the log or at recorded flags.
 */
#include "widgets/application.h"

#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "base/errors.h"
#include "base/no_events.h"
#include "support/application_factory.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

// This test binary runs with the application's own class.
std::unique_ptr<QApplication> orv::test::make_application(int& argc, char** argv) {
    // QApplication keeps the reference to argc, so the caller's variable must outlive the returned
    // object.
    return std::make_unique<orv::widgets::Application>(argc, argv);
}

namespace {

// Must stay a real call: the test looks for this function's name in the logged error, and an
// inlined function may have no stack frame of its own.
[[gnu::noinline]] void failing_slot() {
    throw orv::ValueError("broken slot");
}

TEST(Application, ErrorInASlotIsLoggedCriticalAndTheLoopGoesOn) {
    ASSERT_NE(qobject_cast<orv::widgets::Application*>(QCoreApplication::instance()), nullptr);
    orv::test::LogCapture log;
    QTimer source;
    source.setSingleShot(true);
    QObject::connect(&source, &QTimer::timeout, &source, [] { failing_slot(); });
    bool later_event_ran = false;
    QEventLoop loop;
    source.start(0);
    // Comes due on the same loop after the throwing slot, so it shows that the loop survived, and
    // it also ends it.
    QTimer::singleShot(20, &loop, [&] {
        later_event_ran = true;
        loop.quit();
    });
    loop.exec();

    EXPECT_TRUE(later_event_ran);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, orv::log::Level::Critical);
    EXPECT_EQ(records[0].message, "Uncaught exception ValueError: broken slot");
    EXPECT_NE(records[0].error.find("failing_slot"), std::string::npos) << records[0].error;
    EXPECT_TRUE(records[0].error.ends_with("ValueError: broken slot"));
}

TEST(Application, ForeignErrorIsReportedWithItsType) {
    orv::test::LogCapture log;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [] { throw std::runtime_error("from a library"); });
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(log.contains(orv::log::Level::Critical,
                             "Uncaught exception std::runtime_error: from a library"));
}

// A widget that notes what it may do while it paints.
class PaintProbe : public QWidget {
public:
    bool painted = false;
    bool events_allowed_in_paint = true;
    bool events_run_in_paint = false;

protected:
    void paintEvent(QPaintEvent*) override {
        painted = true;
        events_allowed_in_paint = orv::events_allowed();
        events_run_in_paint = orv::process_events();
    }
};

// Every paint holds the events: whatever it calls that would run them (a progress report, a
// wait for samples) leaves them for later, so nothing is painted inside the paint.
TEST(Application, NoEventsRunInsideAPaint) {
    PaintProbe probe;
    probe.resize(50, 50);
    probe.show();
    // Gives the window at most 100 rounds of up to 10 ms to be exposed, because repaint needs a
    // visible window.
    for (int i = 0; i < 100 && !(probe.windowHandle() && probe.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    probe.painted = false;
    int ran = 0;
    // Queued, so it runs only when events are processed: ran would already be 1 after the repaint
    // if process_events in paintEvent had delivered it.
    QMetaObject::invokeMethod(
        &probe, [&] { ++ran; }, Qt::QueuedConnection);
    probe.repaint();
    EXPECT_TRUE(probe.painted);
    EXPECT_FALSE(probe.events_allowed_in_paint);
    EXPECT_FALSE(probe.events_run_in_paint);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(orv::events_allowed());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 1);
}

} // namespace
