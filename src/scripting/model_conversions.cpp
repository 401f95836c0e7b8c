/*
 * Converts between model values and Python objects, and turns input of the wrong kind into a
 * ValueError or TypeError. Numbers go through type tests whose order matters, since Python's
 * number types overlap. Sample memory can be shared in both directions, with one side holding a
 * reference for the other; input that cannot be shared is copied through values_from_python. These
 * functions touch Python objects, so the caller must hold the GIL.
 */
#include "scripting/model_conversions.h"

#include <cmath>
#include <limits>

#include "base/errors.h"
#include "scripting/python_keep.h"

namespace orv::scripting {

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// Goes by the dtype's kind letter, so numpy's booleans are recognised without naming their class.
bool is_numpy_bool(const py::handle& value) {
    return py::hasattr(value, "dtype") && py::hasattr(value.attr("dtype"), "kind") &&
           py::str(value.attr("dtype").attr("kind")).cast<std::string>() == "b";
}

double number_from_python(const py::handle& value) {
    if (value.is_none()) {
        return nan_value;
    }
    // Converts as Python's float() does, so an object with __float__ is accepted too.
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

} // namespace

std::string text_of(const py::handle& value) {
    return py::str(value).cast<std::string>();
}

std::string type_name(const py::handle& value) {
    return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

std::int64_t step_from_python(const py::handle& value) {
    // Whole numbers are handled apart from floats because a double cannot hold every 64-bit
    // integer exactly. Python's bool is a subclass of int, so True counts as step 1.
    if (PyLong_Check(value.ptr()) || (PyIndex_Check(value.ptr()) && !PyFloat_Check(value.ptr()))) {
        const py::int_ whole(py::reinterpret_borrow<py::object>(value));
        int overflow = 0;
        // Reports a number that is too large through the flag, without raising a Python exception,
        // so the error can name the step.
        const long long step = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
        if (overflow != 0) {
            throw ValueError("step " + text_of(whole) + " is outside the step range");
        }
        return step;
    }
    if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
        return model::truncated_step(number_from_python(value));
    }
    throw TypeError("a step must be a number, not " + type_name(value));
}

py::object level_to_python(const model::Level& level) {
    switch (level.kind()) {
    case model::Level::Kind::Bool:
        return py::bool_(level.value() != 0.0);
    case model::Level::Kind::Int:
        return py::int_(static_cast<std::int64_t>(level.value()));
    case model::Level::Kind::Float:
        break;
    }
    return py::float_(level.value());
}

py::object level_to_python(const std::optional<model::Level>& level) {
    return level ? level_to_python(*level) : py::none();
}

std::optional<model::Level> level_from_python(const py::handle& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    // Booleans must be tested first: Python's True also passes PyLong_Check and would otherwise
    // become the whole number 1.
    if (PyBool_Check(value.ptr()) || is_numpy_bool(value)) {
        return model::Level(PyObject_IsTrue(value.ptr()) == 1);
    }
    if (PyLong_Check(value.ptr()) || (PyIndex_Check(value.ptr()) && !PyFloat_Check(value.ptr()))) {
        return model::Level(
            py::int_(py::reinterpret_borrow<py::object>(value)).cast<std::int64_t>());
    }
    if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
        return model::Level(number_from_python(value));
    }
    throw TypeError("a level must be a number, True, False or None, not " + type_name(value));
}

model::SamplePeriod period_from_python(const py::handle& value) {
    if (py::isinstance<model::SamplePeriod>(value)) {
        return value.cast<model::SamplePeriod>();
    }
    // A bool is refused although it is an int, so True does not become 1 ms. A numpy float64
    // passes the float test below as a subclass of float, but numpy's integer scalars end in the
    // TypeError.
    if (PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr())) {
        return model::SamplePeriod::milliseconds(value.cast<std::int64_t>());
    }
    if (PyFloat_Check(value.ptr())) {
        return model::SamplePeriod::milliseconds(value.cast<double>());
    }
    throw TypeError("a period must be a SamplePeriod or a number of milliseconds, not " +
                    type_name(value));
}

py::array samples_array(const model::SampleBufferPtr& buffer) {
    // The capsule owns a shared pointer of its own to the buffer and deletes it when the last
    // array or view based on it is gone. Without a base object, pybind11 would copy the samples
    // into the new array.
    auto* holder = new model::SampleBufferPtr(buffer);
    py::capsule base(holder, [](void* p) { delete static_cast<model::SampleBufferPtr*>(p); });
    return py::array_t<double>({static_cast<py::ssize_t>(buffer->size())},
                               {static_cast<py::ssize_t>(sizeof(double))}, buffer->data(), base);
}

model::SampleBufferPtr buffer_from_python(const py::handle& data) {
    if (py::isinstance<py::array>(data)) {
        auto array = py::reinterpret_borrow<py::array>(data);
        const bool contiguous = (array.flags() & py::array::c_style) != 0;
        // The dtype is compared by identity and the memory must be contiguous, because the buffer
        // takes a bare pointer and a count. An array that fails a test, such as float32 or a view
        // of every second sample, is converted and copied at the end.
        if (array.ndim() == 1 && array.dtype().is(py::dtype::of<double>()) && contiguous &&
            array.writeable()) {
            // The buffer will point into the array's memory, so it is given this keeper to hold
            // the array for as long as it needs it.
            std::shared_ptr<py::object> keeper = keep_python(array);
            return model::SampleBuffer::adopt(static_cast<double*>(array.mutable_data()),
                                              static_cast<std::size_t>(array.shape(0)), keeper);
        }
    }
    if (PyList_Check(data.ptr())) {
        auto list = py::reinterpret_borrow<py::list>(data);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].is_none()) {
                // Writes into the caller's own list, so the script sees NaN there afterwards; the
                // copy made below would read None as NaN in either case.
                list[i] = py::float_(nan_value);
            }
        }
    }
    return model::SampleBuffer::from_vector(values_from_python(data));
}

std::vector<double> values_from_python(const py::handle& data) {
    std::vector<double> values;
    if (py::isinstance<py::array>(data)) {
        // Converts other number types and gathers strided data into one contiguous block, which
        // the pointer range below needs. On failure ensure() clears the Python error and returns
        // an empty handle, so the ValueError takes its place.
        auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(data);
        if (!array || array.ndim() != 1) {
            throw ValueError("samples must be a one-dimensional array of numbers");
        }
        values.assign(array.data(), array.data() + array.shape(0));
        return values;
    }
    for (const py::handle item : py::iter(data)) {
        values.push_back(number_from_python(item));
    }
    return values;
}

py::tuple color_to_python(const model::Color& c) {
    if (c.a == 255) {
        return py::make_tuple(c.r, c.g, c.b);
    }
    return py::make_tuple(c.r, c.g, c.b, c.a);
}

model::Color color_from_python(const py::handle& value) {
    // Text is a sequence as well, and "red" would pass the length test with its three characters.
    if (py::isinstance<py::sequence>(value) && !py::isinstance<py::str>(value)) {
        const auto seq = py::reinterpret_borrow<py::sequence>(value);
        if (seq.size() == 3 || seq.size() == 4) {
            model::Color c{seq[0].cast<int>(), seq[1].cast<int>(), seq[2].cast<int>()};
            if (seq.size() == 4) {
                c.a = seq[3].cast<int>();
            }
            return c;
        }
    }
    throw TypeError("a colour is a triple (r, g, b) or (r, g, b, a), not " + text_of(value));
}

py::list transitions_to_python(const model::Transitions& transitions) {
    // The list starts with unfilled slots, so each one must be set before Python gets to see it.
    py::list out(transitions.size());
    for (std::size_t i = 0; i < transitions.size(); ++i) {
        py::list pair(2);
        pair[0] = py::int_(transitions[i].step);
        pair[1] = level_to_python(transitions[i].value);
        out[i] = pair;
    }
    return out;
}

std::vector<model::RawTransition> transitions_from_python(const py::handle& data) {
    std::vector<model::RawTransition> raw;
    for (const py::handle item : py::iter(data)) {
        const auto pair = py::reinterpret_borrow<py::sequence>(item);
        if (py::len(pair) != 2) {
            throw ValueError("a transition is a pair [step, level], not " + text_of(item));
        }
        const py::object level = pair[1];
        // Only a pair that is itself a list can be changed in place; a tuple stays as it is.
        // `level` was fetched before the write, so the raw transition still gets no level while
        // the caller's list shows NaN.
        if (level.is_none() && PyList_Check(item.ptr())) {
            py::reinterpret_borrow<py::list>(item)[1] = py::float_(nan_value);
        }
        raw.push_back({step_from_python(pair[0]), level_from_python(level)});
    }
    return raw;
}

} // namespace orv::scripting
