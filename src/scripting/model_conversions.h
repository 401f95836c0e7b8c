#pragma once
// Conversions between model values and Python objects, shared by the model bindings, the file
// registry bindings and the editor's script entry points.

#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "base/errors.h"
#include "model/meta_info.h"
#include "model/sample_buffer.h"
#include "model/sample_period.h"
#include "model/transitions.h"

namespace orv::scripting {

namespace py = pybind11;

// A level as Python has it: a bool, an int or a float.
py::object level_to_python(const model::Level& level);
py::object level_to_python(const std::optional<model::Level>& level);
// None is no level; bools (also numpy's) stay booleans, whole numbers whole, other numbers are
// floats. Anything else is a TypeError.
std::optional<model::Level> level_from_python(const py::handle& value);

// A SamplePeriod as it is, or a plain number as that many milliseconds; anything else is a
// TypeError.
model::SamplePeriod period_from_python(const py::handle& value);

// A writeable numpy array over the samples of `buffer`, without copying. The array holds a
// reference to the buffer, so it stays valid when the signal later gets another buffer or is
// destroyed.
py::array samples_array(const model::SampleBufferPtr& buffer);
// Samples given from Python: a writeable 1-D float64 numpy array is taken over without
// copying; a list is normalised in place (None becomes NaN) and copied; any other sequence of
// numbers is copied.
model::SampleBufferPtr buffer_from_python(const py::handle& data);
// A value or a sequence of values for a range of samples; None is NaN.
std::vector<double> values_from_python(const py::handle& data);

// Transitions as a list of [step, level] lists, and back (steps as step_from_python takes them,
// None levels become NaN; the pairs of a Python list are normalised in place).
py::list transitions_to_python(const model::Transitions& transitions);
std::vector<model::RawTransition> transitions_from_python(const py::handle& data);

// A colour as (r, g, b), or (r, g, b, a) when not opaque; and back from a sequence of 3 or 4
// whole numbers (anything else is a TypeError).
py::tuple color_to_python(const model::Color& color);
model::Color color_from_python(const py::handle& value);

// A step given from Python: a whole number (also numpy's) as it is, a float (or anything with
// __float__) truncated toward zero. NaN, the infinities and numbers beyond the 64-bit step range
// are a ValueError; anything else is a TypeError.
std::int64_t step_from_python(const py::handle& value);

// Text form of any Python object (str()).
std::string text_of(const py::handle& value);
// The name of the object's Python class.
std::string type_name(const py::handle& value);

// A record of the bound class T that C++ holds by shared pointer: the object itself, not a copy.
// Anything else is a TypeError naming `kind` ("a MyAnn").
template <class T>
std::shared_ptr<T> shared_record_from_python(const py::handle& item, const char* kind) {
    if (!py::isinstance<T>(item)) {
        throw TypeError(std::string("an item must be ") + kind + ", not " + type_name(item));
    }
    return item.cast<std::shared_ptr<T>>();
}

} // namespace orv::scripting
