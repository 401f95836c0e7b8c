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
    // The program's own calls only, from the one that caught the error to the one that raised
    // it (or, for a foreign error, where it was caught), with paths relative to the source
    // tree; same layout as `trace`.
    std::string own_trace;

    // The report as it is logged:
    //   Traceback (most recent call last):
    //     File "...", line n, in ...
    //   ValueError: the message
    std::string text() const;
    // The short report for the user, the kind and message first:
    //   ValueError: the message
    //   Traceback (most recent call last):
    //     File "src/...", line n, in orv::...
    std::string brief_text() const;
};

// Describes an error. Errors of the application carry the trace of where they were made;
// for any other error `fallback` (typically the trace where it was caught) is used.
ErrorReport describe_error(const std::exception_ptr& error, const StackTrace& fallback = {});
ErrorReport describe_error(const std::exception& error, const StackTrace& fallback = {});

// Logs `message` at `level` with the error's report attached: every output writes the report
// below the message, and the message window shows both. With `brief`, the message window shows
// the short report (ErrorReport::brief_text()) instead: for errors that are not the program's
// fault, such as a file that cannot be read; the console and the log file keep the whole one.
namespace log {
void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception_ptr& error, bool brief = false);
void exception(const std::shared_ptr<spdlog::logger>& logger, Level level, std::string_view message,
               const std::exception& error, bool brief = false);
} // namespace log

// The handler of uncaught errors: logs "Uncaught exception <kind>: <message>" at CRITICAL on
// the root logger with the complete report.
void my_excepthook(const std::exception_ptr& error);

// Makes my_excepthook the process-wide handler of errors that escape everything (through
// std::set_terminate); after logging, the process ends as it would have.
void install_excepthook();

} // namespace orv
