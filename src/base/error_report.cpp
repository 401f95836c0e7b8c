/*
 * Turns a caught error into an ErrorReport and hands it to the log. The describe_error() overloads
 * choose the trace: an Error that recorded one uses it, anything else gets the caller's fallback.
 * log::exception() and my_excepthook() attach the rendered report to the thread around one log
 * call, and the line formatter picks it up there. on_terminate() sends escaped errors down the
 * same path before the earlier terminate handler runs.
 */
#include "base/error_report.h"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

#include <boost/core/demangle.hpp>

#include "base/errors.h"

namespace orv {

std::string ErrorReport::text() const {
    std::string out = "Traceback (most recent call last):\n";
    out += trace.empty() ? std::string("  (no call trace available)\n") : trace;
    out += kind;
    out += ": ";
    out += message;
    return out;
}

std::string ErrorReport::brief_text() const {
    std::string out = kind + ": " + message;
    if (!own_trace.empty()) {
        out += "\nTraceback (most recent call last):\n";
        out += own_trace;
        // Drops one trailing line break, so the short report ends with its last call.
        if (out.back() == '\n') {
            out.pop_back();
        }
    }
    return out;
}

namespace {

std::string current_exception_kind() {
    // Asks the C++ runtime for the type, which also works for thrown values that are no
    // std::exception. It needs an exception being handled, so call it from a catch block only.
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? boost::core::demangle(type->name()) : std::string("unknown error");
}

ErrorReport own_error_report(const Error& e, const StackTrace& fallback) {
    if (e.trace().empty()) {
        return {e.kind(), e.what(), fallback.to_string(), fallback.innermost_own_frame()};
    }
    // The fallback goes in as well: own_frames() needs the place of the catch to show the calls
    // between it and the raise.
    return {e.kind(), e.what(), e.trace().to_string(), e.trace().own_frames(fallback)};
}

ErrorReport describe_current(const StackTrace& fallback) {
    try {
        // Rethrows the exception being handled, to sort it by type. Outside a catch block this
        // would end the program. Error must be caught before std::exception, its base, or its kind
        // and trace would be lost.
        throw;
    } catch (const Error& e) {
        return own_error_report(e, fallback);
    } catch (const std::exception& e) {
        return {current_exception_kind(), e.what(), fallback.to_string(),
                fallback.innermost_own_frame()};
    } catch (...) {
        return {current_exception_kind(), "", fallback.to_string(), fallback.innermost_own_frame()};
    }
}

} // namespace

ErrorReport describe_error(const std::exception_ptr& error, const StackTrace& fallback) {
    if (!error) {
        return {"unknown error", "", fallback.to_string(), fallback.innermost_own_frame()};
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return describe_current(fallback);
    }
}

ErrorReport describe_error(const std::exception& error, const StackTrace& fallback) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return own_error_report(*own, fallback);
    }
    // std::exception is polymorphic, so typeid gives the type actually thrown and not the base.
    return {boost::core::demangle(typeid(error).name()), error.what(), fallback.to_string(),
            fallback.innermost_own_frame()};
}

namespace log {

namespace {
void log_with_report(const std::shared_ptr<spdlog::logger>& logger, Level level,
                     std::string_view message, const ErrorReport& report, bool brief) {
    const std::string text = report.text();
    const std::string window_text = brief ? report.brief_text() : std::string();
    // AttachedError keeps only pointers, so both texts are declared before it and outlive it.
    const AttachedError attached(text, brief ? &window_text : nullptr);
    // The message is passed as an argument, so braces in it are not read as format fields.
    logger->log(to_spdlog(level), "{}", message);
}
} // namespace

void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception_ptr& error, bool brief) {
    log_with_report(logger, level, message, describe_error(error, StackTrace::capture(1)), brief);
}

void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception& error, bool brief) {
    log_with_report(logger, level, message, describe_error(error, StackTrace::capture(1)), brief);
}

} // namespace log

void my_excepthook(const std::exception_ptr& error) {
    const ErrorReport report = describe_error(error, StackTrace::capture(1));
    const std::string text = report.text();
    const log::AttachedError attached(text);
    log::root()->critical("Uncaught exception {}: {}", report.kind, report.message);
}

namespace {
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
    if (const auto error = std::current_exception()) {
        try {
            my_excepthook(error);
            // The process is about to end, and buffered output would be lost with it.
            log::root()->flush();
        } catch (...) {
            // Nothing more can be done on the way out.
        }
    }
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    // A terminate handler must not return.
    std::abort();
}
} // namespace

void install_excepthook() {
    std::terminate_handler old = std::set_terminate(on_terminate);
    // On a second call the old handler is on_terminate itself; storing it would make it call
    // itself without end.
    if (old != on_terminate) {
        previous_terminate = old;
    }
}

} // namespace orv
