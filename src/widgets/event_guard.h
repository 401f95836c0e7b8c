#pragma once
// Errors must not cross Qt's event loop: event handlers, slots and other Qt callbacks run their
// work through guarded(), which logs any error with its traceback (the message window shows it)
// instead of letting it escape.

#include <exception>
#include <utility>

#include "base/error_report.h"
#include "base/log.h"

namespace orv::widgets {

// Runs `work`; true when it ended without an error. `what` names the work in the log.
template <class F>
bool guarded(const char* what, F&& work) noexcept {
    try {
        std::forward<F>(work)();
        return true;
    } catch (...) {
        try {
            log::exception(log::get("widgets"), log::Level::Error, what, std::current_exception());
        } catch (...) {
            // Nothing is left to report with; the work has ended either way.
        }
    }
    return false;
}

} // namespace orv::widgets
