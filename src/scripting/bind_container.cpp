// SignalContainer: the signals of one file with their common period, length and markers.
#include <pybind11/stl.h>

#include "base/errors.h"
#include "model/signal_container.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"

namespace orv::scripting {

namespace {

using model::SignalContainer;

// Instances of bound subclasses pass too; None does not, so it ends in the callers' bad_item
// error.
bool is_signal(const py::handle& item) {
    return py::isinstance<model::AbstractSignal>(item);
}

// A step count from Python: a float is refused with the container's "must be integer" error.
template <class Apply>
void with_count(const py::object& stps, Apply apply) {
    // apply is a generic callable, instantiated once for double and once for std::int64_t, so the
    // type passed here selects the container's overload. The float test comes first because
    // pybind11 refuses to cast a float to an integer and would raise its own cast error instead of
    // the container's.
    if (PyFloat_Check(stps.ptr())) {
        apply(stps.cast<double>());
    } else {
        apply(stps.cast<std::int64_t>());
    }
}

} // namespace

// The shared_ptr holder lets Python and C++ own the same container together, so either side may
// drop it first.
void define_container(py::module_& m) {
    py::class_<SignalContainer, std::shared_ptr<SignalContainer>>(
        m, "SignalContainer", "The signals of one file, in display order.")
        .def(py::init<>())
        // Over a snapshot of the signal list: a loop may add or remove signals as it goes.
        .def("__iter__", [](const SignalContainer& c) { return py::iter(py::cast(c.signals())); })
        .def("__len__", &SignalContainer::len)
        .def(
            "index",
            [](const SignalContainer& c, const model::AbstractSignal& sig) { return c.index(sig); },
            py::arg("sig"))
        .def("__contains__",
             [](const SignalContainer& c, const py::object& item) {
                 if (py::isinstance<py::str>(item)) {
                     return c.contains(item.cast<std::string>());
                 }
                 if (is_signal(item)) {
                     return c.contains(item.cast<const model::AbstractSignal&>());
                 }
                 // Any other type raises instead of answering False, so `3 in container` is an
                 // error, unlike with a Python list.
                 throw SignalContainer::bad_item(text_of(item));
             })
        .def("__getitem__",
             [](const SignalContainer& c, const py::object& item) -> model::SignalPtr {
                 if (py::isinstance<py::str>(item)) {
                     return c.get(item.cast<std::string>());
                 }
                 // bool is a subclass of int in Python; without the second test container[True]
                 // would be read as container[1]. Negative indices go to at() unchanged.
                 if (PyLong_Check(item.ptr()) && !PyBool_Check(item.ptr())) {
                     return c.at(item.cast<std::int64_t>());
                 }
                 throw SignalContainer::bad_item(text_of(item));
             })
        // The container's own record (kept alive with it): changes through it stay.
        .def_property(
            "fileinfo", [](SignalContainer& c) -> model::Cinfo& { return c.fileinfo(); },
            &SignalContainer::set_fileinfo)
        .def(
            "get_sim_info", [](SignalContainer& c) -> model::Cinfo& { return c.fileinfo(); },
            py::return_value_policy::reference_internal)
        .def_property("locked", &SignalContainer::get_locked, &SignalContainer::set_locked)
        .def("get_locked", &SignalContainer::get_locked)
        .def("set_locked", &SignalContainer::set_locked, py::arg("flag"))
        .def_property(
            "period", [](const SignalContainer& c) { return c.get_period(); },
            [](SignalContainer& c, const py::object& p) {
                // A SamplePeriod is taken as it is, a float goes to the double overload, and the
                // rest must convert to a 64-bit integer. A float needs its own branch because the
                // integer cast would refuse it. set_period assigns to this property, so both
                // spellings follow the same path.
                if (py::isinstance<model::SamplePeriod>(p)) {
                    c.set_period(p.cast<model::SamplePeriod>());
                } else if (PyFloat_Check(p.ptr())) {
                    c.set_period(p.cast<double>());
                } else {
                    c.set_period(p.cast<std::int64_t>());
                }
            })
        .def("get_period", [](const SignalContainer& c) { return c.get_period(); })
        .def(
            "set_period", [](py::object self, const py::object& p) { self.attr("period") = p; },
            py::arg("period"))
        .def("time_from_step", &SignalContainer::time_from_step, py::arg("step"))
        .def("step_from_time", &SignalContainer::step_from_time, py::arg("seconds"))
        .def("get_nbsteps", &SignalContainer::get_nbsteps)
        .def_property_readonly("nbsteps", &SignalContainer::get_nbsteps)
        .def(
            "expand_or_shrink",
            [](SignalContainer& c, const py::object& stps) {
                // Capturing c by reference is enough, since with_count calls the lambda before it
                // returns.
                with_count(stps, [&c](auto n) { c.expand_or_shrink(n); });
            },
            py::arg("stps"))
        .def(
            "set_nbsteps",
            [](SignalContainer& c, const py::object& stps) {
                with_count(stps, [&c](auto n) { c.set_nbsteps(n); });
            },
            py::arg("stps"))
        .def("get_lenght", &SignalContainer::get_lenght)
        .def("set_lenght", &SignalContainer::set_lenght, py::arg("steps") = py::none(),
             py::arg("seconds") = py::none())
        .def("add_signal", &SignalContainer::add_signal, py::arg("sig"))
        .def("remove_signal", &SignalContainer::remove_signal, py::arg("sig"))
        .def("get_stepsmarkers",
             [m](const py::object& self) {
                 // self is taken as a Python object because the list wrapper works on its owner
                 // through it. _RecordList is looked up at each call, so it only has to be in the
                 // module by the time a script asks for markers, not when this class is defined.
                 return m.attr("_RecordList")(self, record_list::file_markers);
             })
        .def("get_stepsmarkers2",
             [m](const py::object& self) {
                 return m.attr("_RecordList")(self, record_list::session_markers);
             })
        .def(
            "set_marker",
            [](SignalContainer& c, const py::object& mark) {
                // The argument is a plain object and tested by hand, so a wrong type raises
                // ValueError with the item's text rather than pybind11's argument TypeError.
                if (!py::isinstance<model::Marker>(mark)) {
                    throw ValueError(text_of(mark));
                }
                c.set_marker(mark.cast<model::Marker>());
            },
            py::arg("mark"))
        .def(
            "add_stepsmarker",
            [](SignalContainer& c, const py::object& step, std::string note) {
                // Builds the marker here and stores it through set_marker, so both ways of adding
                // one obey the same container rules.
                c.set_marker(model::Marker(step_from_python(step), std::move(note)));
            },
            py::arg("step"), py::arg("note") = "-?-")
        .def("add_stepsmarker2", &SignalContainer::add_stepsmarker2, py::arg("marker"))
        .def("reset_variables", &SignalContainer::reset_variables)
        .def(
            "resample",
            [](SignalContainer& c, const py::object& p) { c.resample(period_from_python(p)); },
            py::arg("newperiod"))
        .def("unload_allsig", [](const SignalContainer& c) {
            // The result goes into a new shared container to match the holder type of the class;
            // Python then owns it independently of c.
            return std::make_shared<SignalContainer>(c.unload_allsig());
        });
}

} // namespace orv::scripting
