/*
 * Runs Python source in layers. run_source compiles and evaluates the text and throws any Python
 * failure as a C++ error. run_and_report turns that outcome into log entries and a bool, and
 * run_python_page first prepares the editor's text and its namespace. Taking the GIL nests, so a
 * caller may already hold it.
 */
#include "scripting/script_runner.h"

#include "scripting/python_error.h"
#include "scripting/script_stop.h"

namespace orv::scripting {

std::string replace_tabs(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\t') {
            out += "    ";
        } else {
            out += c;
        }
    }
    return out;
}

py::dict builtins_namespace() {
    py::gil_scoped_acquire gil;
    py::dict globals;
    globals["__builtins__"] = py::module_::import("builtins");
    return globals;
}

void run_source(const std::string& text, const py::dict& globals, const py::object& locals,
                const char* filename) {
    py::gil_scoped_acquire gil;
    try {
        const py::object code = py::reinterpret_steal<py::object>(
            Py_CompileString(text.c_str(), filename, Py_file_input));
        // A null code object means the text did not compile; error_already_set picks up the
        // pending SyntaxError.
        if (!code) {
            throw py::error_already_set();
        }
        // Made after compiling, so the grace time covers only the run. It is destroyed before the
        // handler below converts the exception, which therefore runs without the stop's trace
        // function.
        ScriptStopWatch watch;
        const py::object result = py::reinterpret_steal<py::object>(
            PyEval_EvalCode(code.ptr(), globals.ptr(), locals.ptr()));
        if (!result) {
            throw py::error_already_set();
        }
    } catch (py::error_already_set& e) {
        throw_as_error(e);
    }
}

bool run_and_report(const std::string& text, const py::dict& globals, const py::object& locals,
                    const std::string& logger, std::optional<log::Level> text_level,
                    const char* filename, const StopAsked& stop_asked) {
    try {
        run_source(text, globals, locals, filename);
        return true;
    } catch (const PythonError& e) {
        auto out = log::get(logger);
        // A script can raise KeyboardInterrupt by itself, so the kind alone does not prove a stop
        // by the user.
        if (e.python_kind() == "KeyboardInterrupt" && stop_asked && stop_asked()) {
            out->info("script stopped by the user");
            return false;
        }
        if (text_level) {
            out->log(log::to_spdlog(*text_level), "{}", text);
        }
        out->error("{}", error_report(e));
    }
    return false;
}

bool run_python_page(std::string& text, const py::object& waveform, const std::string& logger,
                     const StopAsked& stop_asked) {
    py::gil_scoped_acquire gil;
    text = replace_tabs(text);
    log::get(logger)->info("{}", text);
    py::dict globals = builtins_namespace();
    globals["waveform"] = waveform;
    // Top-level assignments land in the fresh local dict and vanish after the run. Functions
    // defined in the script do not see them as globals.
    return run_and_report(text, globals, py::dict(), logger, {}, "<script>", stop_asked);
}

} // namespace orv::scripting
