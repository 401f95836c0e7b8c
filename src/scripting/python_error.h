#pragma once
// The meeting point of C++ errors and Python exceptions.
//
// C++ to Python: every orv::Error that crosses into Python becomes the Python exception of the
// same kind (orv::ValueError -> ValueError, orv::KeyError -> KeyError, orv::SignalError ->
// orvalis.SignalError, ...). Python to C++: a Python exception that reaches C++ code (a Python
// reader called by the file registry, a plug-in) becomes a C++ error of the matching kind that
// also carries the Python kind name, the message and the formatted traceback; when it crosses
// back into Python the original exception object is raised again.

#include <memory>
#include <string>

#include <pybind11/pybind11.h>

#include "base/errors.h"

namespace orv::scripting {

namespace py = pybind11;

// What every error made from a Python exception carries, whatever its C++ kind.
class PythonError {
public:
    PythonError(std::string kind, std::string message, std::string traceback,
                std::shared_ptr<py::object> exception);
    virtual ~PythonError() = default;

    // The Python class name, e.g. "ValueError", "AttributeError", "KeyboardInterrupt".
    const std::string& python_kind() const { return kind_; }
    const std::string& python_message() const { return message_; }
    // "Traceback (most recent call last): ..." as Python prints it, ending with the kind and
    // message line; no trailing line feed.
    const std::string& traceback() const { return traceback_; }
    // The exception object itself (kept for raising it again in Python); may be empty.
    const std::shared_ptr<py::object>& exception() const { return exception_; }

private:
    std::string kind_;
    std::string message_;
    std::string traceback_;
    std::shared_ptr<py::object> exception_;
};

// A Python exception as a C++ error of kind Kind (catchable as Kind, as orv::Error and as
// PythonError). kind() names the Python class.
template <class Kind>
class PythonErrorOf : public Kind, public PythonError {
public:
    PythonErrorOf(const std::string& kind, const std::string& message, const std::string& traceback,
                  std::shared_ptr<py::object> exception)
        : Kind(message)
        , PythonError(kind, message, traceback, std::move(exception)) {}
    const char* kind() const noexcept override { return python_kind().c_str(); }
};

// Turns the Python exception in `error` into a C++ error (see above) and throws it. Needs the
// GIL.
[[noreturn]] void throw_as_error(py::error_already_set& error);

// The text logged for a failed script or callable: "<kind> <message>" followed by a line feed
// and the traceback.
std::string error_report(const PythonError& error);

// Installs the C++ -> Python translation and defines the Python classes SignalError and
// TimeSequenceError in `module`.
void define_errors(py::module_& module);

} // namespace orv::scripting
