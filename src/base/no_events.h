#pragma once
// Work inside which no event loop may run and nothing may be painted out of turn: a paint, an
// item model's reset, a rebuild of the signal table, a replacement of a view's signals. Events
// run there would paint, reset or rebuild again in the middle of it: a widget painted inside
// another paint (Qt's backing store loses the outer painter's device), a model read between the
// two halves of its reset, rows of signals that are being released. Code that runs events or
// paints at once (progress reports, wait observers) asks events_allowed() first and leaves its
// display for later inside such work; process_events() is the one way to run pending events,
// and it refuses there.

#include <QEventLoop>

namespace orv {

class NoEventsScope {
public:
    // `what` names the work for the log ("a paint"); it must outlive the scope (a literal).
    explicit NoEventsScope(const char* what);
    ~NoEventsScope();
    NoEventsScope(const NoEventsScope&) = delete;
    NoEventsScope& operator=(const NoEventsScope&) = delete;

private:
    const char* what_;
};

// False inside a NoEventsScope of the calling thread.
bool events_allowed();
// The work of the innermost NoEventsScope of the calling thread, or null outside them.
const char* events_held_by();

// Runs pending events as QCoreApplication::processEvents(flags, max_ms) does (max_ms 0: those
// pending now), unless inside a NoEventsScope: then nothing runs (logged at DEBUG, naming the
// work) and the answer is false.
bool process_events(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int max_ms = 0);

} // namespace orv
