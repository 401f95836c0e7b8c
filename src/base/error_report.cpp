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

namespace {

std::string current_exception_kind() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? boost::core::demangle(type->name()) : std::string("unknown error");
}

ErrorReport describe_current(const StackTrace& fallback) {
    try {
        throw;
    } catch (const Error& e) {
        return {e.kind(), e.what(),
                e.trace().empty() ? fallback.to_string() : e.trace().to_string()};
    } catch (const std::exception& e) {
        return {current_exception_kind(), e.what(), fallback.to_string()};
    } catch (...) {
        return {current_exception_kind(), "", fallback.to_string()};
    }
}

} // namespace

ErrorReport describe_error(const std::exception_ptr& error, const StackTrace& fallback) {
    if (!error) {
        return {"unknown error", "", fallback.to_string()};
    }
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return describe_current(fallback);
    }
}

ErrorReport describe_error(const std::exception& error, const StackTrace& fallback) {
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return {own->kind(), own->what(),
                own->trace().empty() ? fallback.to_string() : own->trace().to_string()};
    }
    return {boost::core::demangle(typeid(error).name()), error.what(), fallback.to_string()};
}

namespace log {

namespace {
void log_with_report(const std::shared_ptr<spdlog::logger>& logger, Level level,
                     std::string_view message, const ErrorReport& report) {
    const std::string text = report.text();
    const AttachedError attached(text);
    logger->log(to_spdlog(level), "{}", message);
}
} // namespace

void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception_ptr& error) {
    log_with_report(logger, level, message, describe_error(error, StackTrace::capture(1)));
}

void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception& error) {
    log_with_report(logger, level, message, describe_error(error, StackTrace::capture(1)));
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
            log::root()->flush();
        } catch (...) {
            // Nothing more can be done on the way out.
        }
    }
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    std::abort();
}
} // namespace

void install_excepthook() {
    std::terminate_handler old = std::set_terminate(on_terminate);
    if (old != on_terminate) {
        previous_terminate = old;
    }
}

} // namespace orv
