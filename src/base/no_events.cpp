#include "base/no_events.h"

#include <algorithm>
#include <vector>

#include <QCoreApplication>

#include "base/log.h"

namespace orv {

namespace {

// The works in progress on this thread, innermost last. A scope takes its own entry out when
// it ends, so scopes held by different objects may end in any order.
std::vector<const char*>& held() {
    thread_local std::vector<const char*> works;
    return works;
}

} // namespace

NoEventsScope::NoEventsScope(const char* what)
    : what_(what) {
    held().push_back(what_);
}

NoEventsScope::~NoEventsScope() {
    std::vector<const char*>& works = held();
    const auto it = std::find(works.rbegin(), works.rend(), what_);
    if (it != works.rend()) {
        works.erase(std::next(it).base());
    }
}

bool events_allowed() {
    return held().empty();
}

const char* events_held_by() {
    return held().empty() ? nullptr : held().back();
}

bool process_events(QEventLoop::ProcessEventsFlags flags, int max_ms) {
    if (!events_allowed()) {
        log::get("events")->debug("events not run inside {}", events_held_by());
        return false;
    }
    if (max_ms > 0) {
        QCoreApplication::processEvents(flags, max_ms);
    } else {
        QCoreApplication::processEvents(flags);
    }
    return true;
}

} // namespace orv
