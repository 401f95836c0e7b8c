/*
 * Wraps a Python callable in a copyable action whose copies share one kept reference, and converts
 * a Python exception while the GIL is still held.
 */
#include "scripting/python_callback.h"

#include "scripting/python_error.h"
#include "scripting/python_keep.h"
#include "scripting/script_stop.h"

namespace orv::scripting {

std::function<void()> python_callback(const pybind11::object& callable) {
    return [kept = keep_python(callable)] {
        pybind11::gil_scoped_acquire gil;
        try {
            ScriptStopWatch watch;
            (*kept)();
        } catch (pybind11::error_already_set& e) {
            throw_as_error(e);
        }
    };
}

} // namespace orv::scripting
