#pragma once
// Errors must not cross Qt's event loop: event handlers run their work through guarded(),
// which logs an error (shown in the message window) instead of letting it escape.

#include <exception>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/log.h"

namespace orv::widgets {

template <class F>
void guarded(const char* what, F&& work) {
    try {
        std::forward<F>(work)();
    } catch (const Error& e) {
        log::get("widgets")->error("{}: {}", what, e.kind_and_message());
    } catch (const std::exception& e) {
        log::get("widgets")->error("{}: {}", what, e.what());
    }
}

} // namespace orv::widgets
