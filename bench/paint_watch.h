#pragma once
// Waiting for a window's first paint, for the benchmarks that time opening something up to what
// the user sees: installed as the application's event filter, the watch notes paint events of
// the objects it counts, and wait() runs the event loop until one came.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

namespace orv::bench {

class PaintWatch : public QObject {
public:
    bool painted = false;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            seen(object);
        }
        return false;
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
    // A paint event of `object`: sets `painted` when it is one of the objects waited for.
    virtual void seen(QObject* object) = 0;
};

} // namespace orv::bench
