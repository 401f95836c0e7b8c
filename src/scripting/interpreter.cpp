#include "scripting/interpreter.h"

#include <atomic>
#include <memory>

#include <pybind11/embed.h>

#include "base/errors.h"
#include "scripting/module.h"
#include "scripting/python_keep.h"
#include "scripting/python_logging.h"

PYBIND11_EMBEDDED_MODULE(orvalis, module) {
    orv::scripting::define_module(module);
}

namespace orv::scripting {

namespace {

std::atomic<bool> started{false};
PyThreadState* gui_thread_state = nullptr;

} // namespace

Interpreter::Interpreter() {
    if (Py_IsInitialized() != 0 || started.exchange(true)) {
        throw Error("the Python interpreter can only be started once");
    }
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    const char* argv[] = {""};
    pybind11::initialize_interpreter(&config, 1, argv, false);
    // Importing the module installs the translation of C++ errors into Python exceptions.
    pybind11::module_::import("orvalis");
    route_python_logging();
    // The GUI thread runs without the GIL; entries into Python take it.
    gui_thread_state = PyEval_SaveThread();
}

Interpreter::~Interpreter() {
    if (PyGILState_Check() == 0) {
        PyEval_RestoreThread(gui_thread_state);
    }
    gui_thread_state = nullptr;
    // Callables and objects that C++ singletons hold go while Python can still finalise them.
    release_kept_python();
    pybind11::finalize_interpreter();
}

bool Interpreter::running() {
    return Py_IsInitialized() != 0;
}

void Interpreter::ensure() {
    if (running()) {
        return;
    }
    static const std::unique_ptr<Interpreter> process_interpreter = std::make_unique<Interpreter>();
}

} // namespace orv::scripting
