#pragma once
// Waiting for a window's first paint, for the benchmarks that time opening something up to what
// the user sees: installed as the application's event filter, the watch notes paint events of
// the objects it counts (delivering the one waited for itself, to note when it ended), and wait()
// runs the event loop until one came.

#include <chrono>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

namespace orv::bench {

class PaintWatch : public QObject {
public:
    bool painted = false;
    // When the paint waited for ended (the window shows it then; whatever the event loop runs
    // after it, such as the first ticks of a background read, is not part of it).
    std::chrono::steady_clock::time_point painted_at;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || delivering_) {
            return false;
        }
        const bool before = painted;
        seen(object);
        if (before || !painted) {
            return false;
        }
        // The paint waited for is delivered here, so that the time of its end is known.
        delivering_ = true;
        object->event(event);
        delivering_ = false;
        painted_at = std::chrono::steady_clock::now();
        return true;
    }
    // Processes events until `painted` is set (at most a minute).
    void wait() {
        QElapsedTimer t;
        t.start();
        while (!painted && t.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

protected:
    // A paint event of `object`, before it is delivered: sets `painted` when it is one of the
    // objects waited for.
    virtual void seen(QObject* object) = 0;

private:
    bool delivering_ = false;
};

} // namespace orv::bench
