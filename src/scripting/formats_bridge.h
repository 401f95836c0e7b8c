#pragma once
// Python callables as readers, writers and progress callbacks of the file registry, and back.
// A Python exception raised inside one reaches the C++ caller as an error of the matching kind
// carrying the Python kind, message and traceback (python_error.h).

#include <pybind11/pybind11.h>

#include "formats/file_ext.h"
#include "formats/progress.h"

namespace orv::scripting {

namespace py = pybind11;

// A reader called as fun(filename, all_sig, f_update); its return value is ignored.
formats::Reader reader_from_python(const py::object& fun);
// A writer called as fun(allsig, filename).
formats::Writer writer_from_python(const py::object& fun);
// None gives no callback; otherwise fun(msg, current, total, processevents).
formats::Progress progress_from_python(const py::object& fun);
// The callback as a Python callable with the defaults (current 0, total 0, processevents False),
// or None.
py::object progress_to_python(const formats::Progress& f_update);

} // namespace orv::scripting
