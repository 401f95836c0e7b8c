/*
 * Passes Python log records on to the application's loggers. define_logging puts the _log_record
 * function and the handler class into the module's namespace, and route_python_logging later
 * attaches one handler to Python's root logger. From then on emit joins exception and stack text
 * into one report and calls log_record, which maps the level and writes the message.
 */
#include "scripting/python_logging.h"

#include <optional>
#include <string>

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include "base/log.h"
#include "scripting/bindings.h"

namespace orv::scripting {

namespace py = pybind11;

namespace {

constexpr const char* handler_source = R"py(
import logging as _logging


class _LogHandler(_logging.Handler):
    """Hands every record to the application's log outputs, with the exception and stack
    information of the record as its error report."""

    def emit(self, record):
        try:
            report = None
            if record.exc_info and record.exc_info[0] is not None:
                report = _logging.Formatter().formatException(record.exc_info)
            elif record.exc_text:
                report = record.exc_text
            if record.stack_info:
                report = record.stack_info if report is None else report + "\n" + record.stack_info
            _log_record(record.name, record.levelno, record.getMessage(), report)
        except Exception:
            self.handleError(record)
)py";

// Tests from the highest level down, so a custom level between two of the application's takes the
// lower one.
log::Level level_of(int levelno) {
    if (levelno >= static_cast<int>(log::Level::Critical)) {
        return log::Level::Critical;
    }
    if (levelno >= static_cast<int>(log::Level::Error)) {
        return log::Level::Error;
    }
    if (levelno >= static_cast<int>(log::Level::Warning)) {
        return log::Level::Warning;
    }
    if (levelno >= static_cast<int>(log::Level::Info)) {
        return log::Level::Info;
    }
    return log::Level::Debug;
}

void log_record(const std::string& name, int levelno, const std::string& message,
                const std::optional<std::string>& report) {
    // "root" is the name Python's logging gives its root logger.
    const auto logger = name == "root" ? log::root() : log::get(name);
    const auto level = log::to_spdlog(level_of(levelno));
    // Declared outside the `if` so that the attached report is still alive when the logger writes
    // below.
    std::optional<log::AttachedError> attached;
    if (report) {
        attached.emplace(*report);
    }
    logger->log(level, "{}", message);
}

} // namespace

void define_logging(py::module_& m) {
    m.def("_log_record", &log_record, py::arg("name"), py::arg("levelno"), py::arg("message"),
          py::arg("report") = py::none());
    // Runs in the module's own namespace because emit looks up `_log_record` as a global of the
    // place where the class was defined.
    py::exec(handler_source, m.attr("__dict__"));
}

void route_python_logging() {
    const py::object handler_class = py::module_::import("orvalis").attr("_LogHandler");
    const py::object root = py::module_::import("logging").attr("getLogger")();
    // A second handler would write each record twice, so a repeated call returns here and changes
    // nothing.
    for (const py::handle h : root.attr("handlers")) {
        if (py::isinstance(h, handler_class)) {
            return;
        }
    }
    root.attr("addHandler")(handler_class());
    root.attr("setLevel")(0); // NOTSET: the outputs filter
}

} // namespace orv::scripting
