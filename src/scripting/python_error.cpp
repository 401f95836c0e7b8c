/*
 * Carries errors across the Python boundary in both directions. throw_as_error takes a Python
 * exception apart and throws a C++ type that joins the matching error kind with PythonError.
 * translate, registered by define_errors, does the reverse: it raises the kept exception object
 * again if there is one, and otherwise picks a Python class by C++ type. Both directions share two
 * class pointers that are null until define_errors has run, so both check for null before using
 * them.
 */
#include "scripting/python_error.h"

#include "scripting/python_keep.h"

#include <string_view>

#include <pybind11/eval.h>

namespace orv::scripting {

namespace {

// The two Python classes of the module; made once per process by define_errors and kept for
// the life of the process (the interpreter is never restarted).
PyObject* signal_error_class = nullptr;
PyObject* time_sequence_error_class = nullptr;

constexpr const char* error_classes_source = R"(
class SignalError(Exception):
    """The application's own error: one message for the user.

    Its text form is "SignalError: <message>"."""

    def __init__(self, message=""):
        super().__init__(message)
        self.message = message

    def __str__(self):
        return "SignalError: %s" % (self.message,)


class TimeSequenceError(Exception):
    """A time column whose values are not strictly increasing at equal steps."""
)";

// A null class counts as no match, so this can be called before define_errors has run. A check
// that fails (-1) also counts as no match.
bool is_instance(const py::handle& value, PyObject* cls) {
    return cls != nullptr && PyObject_IsInstance(value.ptr(), cls) == 1;
}

// One function per kind, all with the same signature, so that throw_as_error can keep them in a
// table of function pointers.
template <class Kind>
[[noreturn]] void throw_kind(const std::string& kind, const std::string& message,
                             const std::string& traceback, std::shared_ptr<py::object> exc) {
    throw PythonErrorOf<Kind>(kind, message, traceback, std::move(exc));
}

std::string strip_trailing_newlines(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The list from format_exception holds strings that bring their own line feeds, hence the empty
// separator. If formatting itself raises, the result is empty and error_report leaves the
// traceback out, so the original error still gets through.
std::string format_traceback(const py::object& type, const py::object& value,
                             const py::object& trace) {
    try {
        const py::object lines =
            py::module_::import("traceback").attr("format_exception")(type, value, trace);
        return strip_trailing_newlines(py::str("").attr("join")(lines).cast<std::string>());
    } catch (const py::error_already_set&) {
        return {};
    }
}

// The message as Python text. Bytes that are not UTF-8 (quoted from a damaged file) become
// U+FFFD: a message that failed to decode would reach Python as a bare exception with no text.
py::object message_text(std::string_view message) {
    PyObject* text =
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
    // The Python error must be cleared here, because the caller is about to set another one.
    if (text == nullptr) {
        PyErr_Clear();
        return py::str("<message not readable>");
    }
    return py::reinterpret_steal<py::object>(text);
}

// PyErr_SetObject takes its own reference to the value, so the temporary text may die at the end
// of the statement.
void raise_python(PyObject* type, std::string_view message) {
    PyErr_SetObject(type, message_text(message).ptr());
}

// PythonError has to be caught first: a PythonErrorOf<ValueError> is also a ValueError, and that
// clause would raise a new exception without the original object and its traceback. A C++
// exception that matches no clause leaves this function, and pybind11 offers it to the next
// translator.
void translate(std::exception_ptr pending) {
    try {
        if (pending) {
            std::rethrow_exception(pending);
        }
    } catch (const PythonError& e) {
        if (e.exception() && *e.exception()) {
            py::object value = *e.exception();
            py::object type = py::reinterpret_borrow<py::object>((PyObject*)Py_TYPE(value.ptr()));
            py::object trace = py::getattr(value, "__traceback__", py::none());
            // PyErr_Restore steals its three references, hence the release() calls on local
            // copies; the C++ error keeps its own reference. A missing traceback must be passed as
            // null, not as None.
            PyErr_Restore(type.release().ptr(), value.release().ptr(),
                          trace.is_none() ? nullptr : trace.release().ptr());
        } else {
            raise_python(PyExc_RuntimeError, e.python_kind() + " " + e.python_message());
        }
    } catch (const SignalError& e) {
        raise_python(signal_error_class != nullptr ? signal_error_class : PyExc_RuntimeError,
                     e.what());
    } catch (const TimeSequenceError& e) {
        raise_python(time_sequence_error_class != nullptr ? time_sequence_error_class
                                                          : PyExc_RuntimeError,
                     e.what());
    } catch (const KeyError& e) {
        raise_python(PyExc_KeyError, e.what());
    } catch (const LookupError& e) {
        raise_python(PyExc_LookupError, e.what());
    } catch (const IndexError& e) {
        raise_python(PyExc_IndexError, e.what());
    } catch (const ValueError& e) {
        raise_python(PyExc_ValueError, e.what());
    } catch (const TypeError& e) {
        raise_python(PyExc_TypeError, e.what());
    } catch (const NotImplementedError& e) {
        raise_python(PyExc_NotImplementedError, e.what());
    } catch (const ZeroDivisionError& e) {
        raise_python(PyExc_ZeroDivisionError, e.what());
    } catch (const OSError& e) {
        raise_python(PyExc_OSError, e.what());
    } catch (const Error& e) {
        // The base class comes last because it would also catch the kinds above. A kind without a
        // clause of its own ends here as RuntimeError.
        raise_python(PyExc_RuntimeError, e.what());
    }
}

} // namespace

PythonError::PythonError(std::string kind, std::string message, std::string traceback,
                         std::shared_ptr<py::object> exception)
    : kind_(std::move(kind))
    , message_(std::move(message))
    , traceback_(std::move(traceback))
    , exception_(std::move(exception)) {}

// For int("x") the kind is "ValueError" and the message "invalid literal for int() with base 10:
// 'x'".
void throw_as_error(py::error_already_set& error) {
    const py::object type = error.type();
    const py::object value = error.value();
    // An exception can have no traceback, for example a syntax error found while compiling. None
    // stands for that case, since format_exception accepts it.
    const py::object trace = error.trace() ? error.trace() : py::none();
    const std::string kind = py::getattr(type, "__name__", py::str("Error")).cast<std::string>();
    std::string message;
    try {
        // str() of a SignalError already starts with the class name, which error_report would then
        // show twice, so the bare message attribute is read instead.
        message = is_instance(value, signal_error_class)
                      ? py::str(value.attr("message")).cast<std::string>()
                      : py::str(value).cast<std::string>();
    } catch (const py::error_already_set&) {
        // A __str__ that raises must not hide the error being converted, so a text such as
        // "<unprintable ValueError>" takes its place.
        message = "<unprintable " + kind + ">";
    }
    const std::string traceback = format_traceback(type, value, trace);
    // Keep the traceback with the exception, so raising it again in Python shows where it came
    // from.
    if (!trace.is_none()) {
        PyException_SetTraceback(value.ptr(), trace.ptr());
    }
    auto kept = keep_python(value);

    // Most specific kind first: KeyError is a LookupError, ZeroDivisionError an ArithmeticError.
    if (is_instance(value, signal_error_class)) {
        throw_kind<SignalError>(kind, message, traceback, kept);
    }
    if (is_instance(value, time_sequence_error_class)) {
        throw_kind<TimeSequenceError>(kind, message, traceback, kept);
    }
    const std::pair<PyObject*, void (*)(const std::string&, const std::string&, const std::string&,
                                        std::shared_ptr<py::object>)>
        kinds[] = {
            {PyExc_KeyError, &throw_kind<KeyError>},
            {PyExc_IndexError, &throw_kind<IndexError>},
            {PyExc_LookupError, &throw_kind<LookupError>},
            {PyExc_ValueError, &throw_kind<ValueError>},
            {PyExc_TypeError, &throw_kind<TypeError>},
            {PyExc_NotImplementedError, &throw_kind<NotImplementedError>},
            {PyExc_ZeroDivisionError, &throw_kind<ZeroDivisionError>},
            {PyExc_OSError, &throw_kind<OSError>},
        };
    // The first match throws and so ends the loop. Subclasses match too: FileNotFoundError becomes
    // an OSError whose python_kind() is still "FileNotFoundError".
    for (const auto& [cls, thrower] : kinds) {
        if (is_instance(value, cls)) {
            thrower(kind, message, traceback, kept);
        }
    }
    // Everything else, such as AttributeError or KeyboardInterrupt, becomes a plain Error.
    // run_and_report recognises a stopped script by the kind name kept here.
    throw_kind<Error>(kind, message, traceback, kept);
}

std::string error_report(const PythonError& error) {
    std::string report = error.python_kind() + " " + error.python_message();
    if (!error.traceback().empty()) {
        report += "\n" + error.traceback();
    }
    return report;
}

void define_errors(py::module_& module) {
    py::dict scope;
    // Python takes a class's __module__ from __name__ in the executing namespace, so the classes
    // belong to the module and not to this temporary dict.
    scope["__name__"] = module.attr("__name__");
    scope["__builtins__"] = py::module_::import("builtins");
    py::exec(error_classes_source, scope);
    for (const char* name : {"SignalError", "TimeSequenceError"}) {
        module.attr(name) = scope[name];
    }
    signal_error_class = scope["SignalError"].ptr();
    // ptr() only borrows. The extra reference keeps the class alive when `scope` goes, even if a
    // script deletes the module attribute.
    Py_INCREF(signal_error_class);
    time_sequence_error_class = scope["TimeSequenceError"].ptr();
    Py_INCREF(time_sequence_error_class);
    py::register_exception_translator(&translate);
}

} // namespace orv::scripting
