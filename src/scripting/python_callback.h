#pragma once
// A Python callable as an action the GUI runs (a plug-in's entry of the signal context menu).
// Each call takes the GIL, runs under the script stop (so the user can stop a runaway call),
// and turns a Python exception into a C++ error of the matching kind that carries the Python
// traceback (python_error.h); the caller reports it. The callable is released with the GIL.

#include <functional>

#include <pybind11/pybind11.h>

namespace orv::scripting {

// Made with the GIL held; the action may be run and dropped without it.
std::function<void()> python_callback(const pybind11::object& callable);

} // namespace orv::scripting
