/*
 * Finds the plug-in folder, runs the package's initialisation through a small Python function, and
 * keeps the resulting module for later calls. Both load_plugin() and call_plugin_main() test the
 * folder before taking the GIL and then go through load_package(), which does the work at most
 * once as long as it succeeds. Python exceptions are turned into the program's own errors on the
 * way out, and python_traceback() gets the Python part back from them.
 */
#include "plugin/plugin_loader.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <pybind11/eval.h>

#include "base/errors.h"
#include "base/log.h"
#include "plugin/view_api.h"
#include "scripting/python_error.h"
#include "scripting/python_keep.h"
#include "scripting/script_stop.h"

namespace orv::plugin {

namespace py = pybind11;

namespace {

QString& directory_override() {
    static QString directory;
    return directory;
}

// The loaded package; released with the other kept objects before the interpreter ends.
std::shared_ptr<py::object>& loaded_package() {
    // Empty until a load has succeeded, and again after forget_loaded_package().
    static std::shared_ptr<py::object> package;
    return package;
}

// Loads the package from the file of its folder, under the name "plugins": a package of that
// name elsewhere on the module path is never the one run. A failed load leaves no half-made
// package in sys.modules.
constexpr const char* loader_source = R"(
def _load_package(name, directory):
    import importlib.util
    import os
    import sys
    found = importlib.util.spec_from_file_location(
        name, os.path.join(directory, "__init__.py"), submodule_search_locations=[directory])
    module = importlib.util.module_from_spec(found)
    previous = sys.modules.get(name)
    sys.modules[name] = module
    try:
        found.loader.exec_module(module)
    except BaseException:
        if previous is None:
            sys.modules.pop(name, None)
        else:
            sys.modules[name] = previous
        raise
    return module
)";

// Appends to the live sys.path, so modules found earlier on the path take precedence over those in
// this folder. The test keeps repeated loads from adding the folder again.
void add_to_path(const QString& directory) {
    py::list path = py::module_::import("sys").attr("path");
    const py::str entry(directory.toStdString());
    if (!path.contains(entry)) {
        path.append(entry);
    }
}

// With the GIL held: the loaded package, or none when the folder is missing.
std::optional<py::object> load_package(const QString& name) {
    const QString directory = plugin_directory(name);
    if (!QFileInfo(directory).isDir()) {
        log::get("plugin")->warn("plugin directory does not exists: \"{}\"",
                                 directory.toStdString());
        return std::nullopt;
    }
    add_to_path(program_directory());
    add_to_path(directory);
    // The initialisation must not run twice, as it may register things. A failed load stores
    // nothing, so the next call tries again.
    if (loaded_package()) {
        return *loaded_package();
    }
    try {
        // Must come before the package runs: its initialisation may already use the types this
        // adds to the "orvalis" module.
        install_view_api();
        // A dictionary of its own keeps the helper function out of Python's main module. The
        // module is entered in sys.modules before its code runs, so imports of the package from
        // within itself find it.
        py::dict scope;
        scope["__builtins__"] = py::module_::import("builtins");
        py::exec(loader_source, scope);
        const QString package_dir = QDir::cleanPath(program_directory() + "/" + package_name);
        py::object package = scope["_load_package"](package_name, package_dir.toStdString());
        loaded_package() = scripting::keep_python(package);
        return package;
    } catch (py::error_already_set& e) {
        // Converts first, then catches the converted error to add the "Cannot load plugin" text
        // while keeping the Python traceback. An error of another type thrown by the conversion
        // passes on unchanged.
        try {
            scripting::throw_as_error(e);
        } catch (const scripting::PythonError& python) {
            throw scripting::PythonErrorOf<SignalError>(
                "SignalError",
                "Cannot load plugin, " + python.python_kind() + ": " + python.python_message(),
                python.traceback(), nullptr);
        }
        throw;
    }
}

} // namespace

void set_program_directory(const QString& directory) {
    directory_override() = directory;
}

QString program_directory() {
    return directory_override().isEmpty() ? QCoreApplication::applicationDirPath()
                                          : directory_override();
}

QString plugin_directory(const QString& name) {
    return QDir::cleanPath(program_directory() + "/" + name);
}

bool load_plugin(const QString& name) {
    if (!QFileInfo(plugin_directory(name)).isDir()) {
        // The warning alone: no interpreter is needed to tell.
        log::get("plugin")->warn("plugin directory does not exists: \"{}\"",
                                 plugin_directory(name).toStdString());
        return false;
    }
    py::gil_scoped_acquire gil;
    return load_package(name).has_value();
}

// The order of the locals matters. `refresh` is declared before the GIL is taken, so it is
// destroyed last: the Python objects go while the GIL is held, the GIL is given back, and only
// then is the view updated, also when an error is passing through.
std::optional<QString> call_plugin_main(const QString& name, view::SigView& view,
                                        const WindowHooks& hooks) {
    // The view is refreshed however the entry ends.
    struct Refresh {
        view::SigView& view;
        ~Refresh() { view.update(); }
    } refresh{view};
    if (!QFileInfo(plugin_directory(name)).isDir()) {
        log::get("plugin")->warn("plugin directory does not exists: \"{}\"",
                                 plugin_directory(name).toStdString());
        return std::nullopt;
    }
    py::gil_scoped_acquire gil;
    const std::optional<py::object> package = load_package(name);
    if (!package) {
        return std::nullopt;
    }
    try {
        const scripting::ScriptStopWatch watch;
        const py::object result = package->attr("plugin_main")(make_view(&view, hooks));
        // The truth test can run Python code and fail, which gives -1 with an error set; that
        // error is thrown and converted like one from the entry itself. None, "" and 0 give no
        // text, while 42 gives "42".
        if (PyObject_IsTrue(result.ptr()) != 1) {
            if (PyErr_Occurred() != nullptr) {
                throw py::error_already_set();
            }
            return std::nullopt;
        }
        return QString::fromStdString(py::str(result).cast<std::string>());
    } catch (py::error_already_set& e) {
        scripting::throw_as_error(e);
    }
}

std::string python_traceback(const std::exception& error) {
    // Looks at the dynamic type, so an error caught as another class still yields its traceback if
    // it also derives from PythonError.
    const auto* python = dynamic_cast<const scripting::PythonError*>(&error);
    return python != nullptr ? python->traceback() : std::string();
}

// The GIL is needed because dropping the kept reference can destroy Python objects. The None
// default makes the pop do nothing when the package is not listed.
void forget_loaded_package() {
    py::gil_scoped_acquire gil;
    loaded_package().reset();
    py::module_::import("sys").attr("modules").attr("pop")(package_name, py::none());
}

} // namespace orv::plugin
