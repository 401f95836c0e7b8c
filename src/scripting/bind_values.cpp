// SamplePeriod, TIME_UNITS, Marker, MyAnn, Cinfo, ExpectedResult and the colour constants.
#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include "base/errors.h"
#include "base/num_text.h"
#include "model/abstract_signal.h"
#include "model/marker.h"
#include "model/meta_info.h"
#include "model/sample_period.h"
#include "model/signal_container.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"

namespace orv::scripting {

namespace {

// Binds the model's small value types, its time units and its colour constants to Python.
// Constructors and setters turn script arguments into model fields, and getters turn them back,
// with private helpers for decimals and for the other operand of a period comparison. Annotations
// and expected results have a shared_ptr holder, so script and model can own one object together,
// while the other types use pybind11's default holder. define_values registers everything in one
// call and converts units and colours once, at that moment.
py::object decimal_to_python(const model::Decimal& value) {
    // The number travels as text because Python's Decimal takes a string digit by digit. Built
    // from a float, 0.1 would carry its binary rounding error along.
    return py::module_::import("decimal").attr("Decimal")(value.to_string());
}

// Throws a TypeError for a foreign type, so even `period == 3` raises instead of giving False. The
// returned reference points into the Python object and is valid only while that object lives,
// which the comparison lambdas ensure by holding it as their argument.
const model::SamplePeriod& other_period(const py::handle& other) {
    if (!py::isinstance<model::SamplePeriod>(other)) {
        throw TypeError("cannot compare a SamplePeriod with " +
                        text_of(py::type::handle_of(other).attr("__name__")));
    }
    return other.cast<const model::SamplePeriod&>();
}

} // namespace

void define_values(py::module_& m) {
    // Scripts get a separate dict, so changing it does not affect the model's own table.
    py::dict units;
    for (const auto& unit : model::TIME_UNITS) {
        units[py::str(std::string(unit.key))] = unit.multiplier;
    }
    m.attr("TIME_UNITS") = units;

    // The integer constructor is registered before the floating-point one, so 10 is kept as an
    // integer, while 0.5 is refused by the first and taken by the second. Setting __hash__ to None
    // makes periods unhashable, so they cannot be dict keys or set members. It ends the chain
    // because attr() does not return the class.
    py::class_<model::SamplePeriod>(m, "SamplePeriod", "The duration of one step.")
        .def(py::init<std::int64_t, std::string>(), py::arg("value"), py::arg("unit"))
        .def(py::init<double, std::string>(), py::arg("value"), py::arg("unit"))
        .def_property_readonly("value",
                               [](const model::SamplePeriod& p) -> py::object {
                                   // Gives back an int where the model holds an integer, so that a
                                   // period made with 10 shows 10 and not 10.0.
                                   if (p.value_is_integer()) {
                                       return py::int_(p.int_value());
                                   }
                                   return py::float_(p.value());
                               })
        .def_property_readonly("unit", &model::SamplePeriod::unit)
        .def_property_readonly("multiplier", &model::SamplePeriod::multiplier)
        .def("period", [](const model::SamplePeriod& p) { return decimal_to_python(p.period()); })
        .def("samples_per_second", &model::SamplePeriod::samples_per_second)
        .def("step_from_time", &model::SamplePeriod::step_from_time, py::arg("seconds"))
        .def("time_from_step",
             py::overload_cast<std::int64_t>(&model::SamplePeriod::time_from_step, py::const_),
             py::arg("step"))
        .def("__str__", &model::SamplePeriod::repr)
        .def("__repr__", &model::SamplePeriod::repr)
        .def("__eq__",
             [](const model::SamplePeriod& a, const py::object& b) { return a == other_period(b); })
        .def("__ne__",
             [](const model::SamplePeriod& a, const py::object& b) { return a != other_period(b); })
        .def("__lt__",
             [](const model::SamplePeriod& a, const py::object& b) { return a < other_period(b); })
        .def("__gt__",
             [](const model::SamplePeriod& a, const py::object& b) { return a > other_period(b); })
        .attr("__hash__") = py::none();

    // The constructor and the step setter use the same conversion, so a step is accepted or
    // refused alike in both places.
    py::class_<model::Marker>(m, "Marker", "A step and a note text.")
        .def(py::init([](const py::object& step, std::string txt) {
                 return model::Marker(step_from_python(step), std::move(txt));
             }),
             py::arg("step"), py::arg("txt") = "")
        .def_property(
            "step", [](const model::Marker& mk) { return mk.step; },
            [](model::Marker& mk, const py::object& step) { mk.step = step_from_python(step); })
        .def_readwrite("txt", &model::Marker::txt)
        .def("__eq__",
             [](const model::Marker& a, const py::object& b) -> py::object {
                 // For another type Python gets NotImplemented, tries the other operand and
                 // finally compares identity, so `marker == 3` is False and does not raise, unlike
                 // for SamplePeriod. The constant is a borrowed reference, so it has to be wrapped
                 // with reinterpret_borrow to keep its count right.
                 if (!py::isinstance<model::Marker>(b)) {
                     return py::reinterpret_borrow<py::object>(Py_NotImplemented);
                 }
                 return py::bool_(a == b.cast<model::Marker>());
             })
        .def("__repr__", [](const model::Marker& mk) {
            return "Marker(" + std::to_string(mk.step) + ", " + repr_str(mk.txt) + ")";
        });

    py::class_<model::MyAnn, std::shared_ptr<model::MyAnn>>(m, "MyAnn",
                                                            "A text drawn inside a signal's graph.")
        .def(py::init([](double x_offset, double y_offset, std::string text) {
                 return model::MyAnn{x_offset, y_offset, std::move(text)};
             }),
             py::arg("x_offset") = 0.0, py::arg("y_offset") = 0.0, py::arg("text") = "")
        .def_readwrite("x_offset", &model::MyAnn::x_offset)
        .def_readwrite("y_offset", &model::MyAnn::y_offset)
        .def_readwrite("text", &model::MyAnn::text);

    py::class_<model::Cinfo>(m, "Cinfo", "File information: format, file name, size.")
        .def(py::init<>())
        .def_readwrite("dat_format", &model::Cinfo::dat_format)
        .def_readwrite("filename", &model::Cinfo::filename)
        .def_readwrite("filesize", &model::Cinfo::filesize)
        .def("__str__", &model::Cinfo::repr)
        .def("__repr__", &model::Cinfo::repr);

    // result is optional: None in Python is an empty optional in C++ and differs from 0.0. The
    // order of the two steps is not checked here, neither in the constructor nor when the fields
    // are written.
    py::class_<model::ExpectedResult, std::shared_ptr<model::ExpectedResult>>(
        m, "ExpectedResult", "An expected-result interval.")
        .def(py::init([](std::int64_t step_start, std::int64_t step_end,
                         std::optional<double> result, std::string text_expected,
                         std::string text_observed) {
                 return model::ExpectedResult{step_start, step_end, result,
                                              std::move(text_expected), std::move(text_observed)};
             }),
             py::arg("step_start") = 0, py::arg("step_end") = 0, py::arg("result") = py::none(),
             py::arg("text_expected") = "", py::arg("text_observed") = "")
        .def_readwrite("step_start", &model::ExpectedResult::step_start)
        .def_readwrite("step_end", &model::ExpectedResult::step_end)
        .def_readwrite("result", &model::ExpectedResult::result)
        .def_readwrite("text_expected", &model::ExpectedResult::text_expected)
        .def_readwrite("text_observed", &model::ExpectedResult::text_observed);

    // The colours are converted once and stored as module attributes. Rebinding one in a script
    // does not change the constant that the model uses.
    m.attr("COLOR_DARKRED") = color_to_python(model::COLOR_DARKRED);
    m.attr("COLOR_BLACK") = color_to_python(model::COLOR_BLACK);
    m.attr("COLOR_WHITE") = color_to_python(model::COLOR_WHITE);
    m.attr("COLOR_DARKBLUE") = color_to_python(model::COLOR_DARKBLUE);
    m.attr("COLOR_LIGHTGRAY") = color_to_python(model::COLOR_LIGHTGRAY);
}

} // namespace orv::scripting
