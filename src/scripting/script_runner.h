#pragma once
// Running source text typed by the user: the editor's Python page and the waveform scripts.
// Every run holds the GIL, is watched for stop requests (ScriptStopWatch) and reports a failure
// by logging it with the Python traceback, so it reaches the message window.

#include <optional>
#include <string>
#include <string_view>

#include <pybind11/pybind11.h>

#include "base/log.h"
#include "scripting/script_stop.h"

namespace orv::scripting {

namespace py = pybind11;

// The text with every tab replaced by four blanks.
std::string replace_tabs(std::string_view text);

// A global namespace that holds only the built-in names.
py::dict builtins_namespace();

// Compiles `text` (called `filename` in tracebacks) and runs it as a top-level program in the
// given namespaces. A Python exception (KeyboardInterrupt for a stopped script included) is
// thrown as a C++ error (see python_error.h).
void run_source(const std::string& text, const py::dict& globals, const py::object& locals,
                const char* filename = "<script>");

// run_source, with a failure logged instead of thrown: the text at `text_level` when one is
// given, then "<kind> <message>" and the traceback at ERROR, both to the logger `logger`. A
// KeyboardInterrupt while `stop_asked` says the user asked to stop is the user's stop, not a
// failure: it is logged at INFO only ("script stopped by the user").
// Returns whether the text ran to its end.
bool run_and_report(const std::string& text, const py::dict& globals, const py::object& locals,
                    const std::string& logger, std::optional<log::Level> text_level = {},
                    const char* filename = "<script>", const StopAsked& stop_asked = {});

// The editor's Python page: every tab in `text` becomes four blanks (in place: the editor
// shows the result), the text is logged at INFO to `logger` and run with `waveform` and the
// built-in names in the global namespace and an empty local namespace. A failure is logged at
// ERROR with its traceback to `logger`, a stop as run_and_report says. Returns whether the text
// ran to its end.
bool run_python_page(std::string& text, const py::object& waveform, const std::string& logger,
                     const StopAsked& stop_asked = {});

} // namespace orv::scripting
