#pragma once
// Reports of errors for the log: the error's kind, its message and the calls that led to it.
// Use orv::log::exception(...) wherever an error is "logged with its traceback".

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

#include "base/log.h"
#include "base/stack_trace.h"

namespace orv {

struct ErrorReport {
    std::string kind;    // e.g. "ValueError", or the C++ type of a foreign error
    std::string message; // the error's own text
    std::string trace;   // one line per call, outermost first; empty when unknown

    // The report as it is logged:
    //   Traceback (most recent call last):
    //     File "...", line n, in ...
    //   ValueError: the message
    std::string text() const;
};

// Describes an error. Errors of the application carry the trace of where they were made;
// for any other error `fallback` (typically the trace where it was caught) is used.
ErrorReport describe_error(const std::exception_ptr& error, const StackTrace& fallback = {});
ErrorReport describe_error(const std::exception& error, const StackTrace& fallback = {});

// Logs `message` at `level` with the error's report attached: every output writes the report
// below the message, and the message window shows both.
namespace log {
void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception_ptr& error);
void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception& error);
} // namespace log

// The handler of uncaught errors: logs "Uncaught exception <kind>: <message>" at CRITICAL on
// the root logger with the complete report.
void my_excepthook(const std::exception_ptr& error);

// Makes my_excepthook the process-wide handler of errors that escape everything (through
// std::set_terminate); after logging, the process ends as it would have.
void install_excepthook();

} // namespace orv
