#pragma once
// Reads the samples and transitions of a view's signals that are still to come from their files,
// in the background of the event loop: a slice of work per timer tick (the window keeps
// answering), the rows repainted as their data arrive, the progress announced for the window's
// status bar; a file whose reading shows that it has other signals than those shown gets them
// shown (SigView::show_loading_signals()). Stopping it leaves the signals as they are: what is
// missing is read when needed.

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "model/abstract_signal.h"

namespace orv::view {

class SigView;

class BackgroundLoad : public QObject {
    Q_OBJECT

public:
    // Works for `view` from the next turn of the event loop whenever its signals change.
    explicit BackgroundLoad(SigView* view, QObject* parent = nullptr);

    // Whether some signal of the view still waits for samples and the work goes on.
    bool running() const { return timer_.isActive(); }
    // Stops reading; the signals keep what they have (announced with stopped()).
    void stop();
    // Looks for signals with samples to come and starts reading them.
    void start();
    // Every signal of the view with samples to come, and their share already there (0 .. 1).
    double fraction() const;

    // Work per tick, in milliseconds (at least one unit of one signal is read per tick).
    static constexpr int TICK_MS = 25;

Q_SIGNALS:
    // The share of the samples there, while reading.
    void progress(double fraction);
    // Every sample of every signal is there.
    void finished();
    // stop() ended the reading with samples still to come.
    void stopped(double fraction);

private:
    void tick();
    // The view's signals (and compared ones) with samples to come.
    std::vector<model::SignalPtr> loading_signals() const;

    QPointer<SigView> view_;
    // The signals worked on since the work started, also those done since.
    std::vector<std::weak_ptr<model::AbstractSignal>> work_;
    // The signals read since the rows were last repainted (and the same as addresses, to tell
    // them apart quickly: only compared, never followed).
    std::vector<std::weak_ptr<model::AbstractSignal>> unpainted_;
    std::set<const model::AbstractSignal*> unpainted_seen_;
    QTimer timer_;
    QElapsedTimer since_repaint_;
    QElapsedTimer since_tick_;
    bool repainted_ = false; // the last tick asked for repaints
    qint64 paint_cost_ms_ = 0;
};

} // namespace orv::view
