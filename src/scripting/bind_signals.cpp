// MetaInfo, the signals (AbstractSignal, Asig, Bsig) and the free functions on their data.
#include <pybind11/stl.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/demo_data.h"
#include "model/meta_info.h"
#include "model/transitions.h"
#include "scripting/bindings.h"
#include "scripting/model_conversions.h"
#include "scripting/python_keep.h"

namespace orv::scripting {

namespace {

using model::AbstractSignal;
using model::Asig;
using model::Bsig;
using model::MetaInfo;

// Binds signal metadata, analog and binary signals and the helpers on their data to Python.
// Periods, colours, levels and transition pairs are converted to model types on the way in and to
// Python objects on the way out. Analog samples leave as arrays, while a binary signal's
// transitions, the annotations, local markers and expected results leave as list objects that are
// given the Python owner rather than a copy of its data. Code that edits signal data in place
// calls taint() afterwards. define_signals runs the parts at the end, the base class before the
// classes derived from it.
model::Transition transition_from_python(const py::handle& pair) {
    // The pair is wrapped in a one-element tuple so that the parser for whole lists also handles a
    // single pair, and both accept the same input. front() relies on that one pair giving one
    // entry.
    const auto raw = transitions_from_python(py::make_tuple(pair));
    // The parser leaves the value optional, but a stored transition needs a level, so an absent
    // one becomes NaN: step 4 without a value gives {4, nan}.
    return {raw.front().step, raw.front().value.value_or(model::Level::nan())};
}

// An object a script attached to the metadata (a simulation model, source information).
class PythonInfoValue : public model::InfoValue {
public:
    // The object is held through a shared_ptr, so copying that pointer in C++ changes only the
    // pointer's own count and not the Python reference count.
    explicit PythonInfoValue(const py::object& object)
        : object_(keep_python(object)) {}
    // Takes the GIL itself because the model sees only the InfoValue interface and may ask for the
    // text from code that does not hold it. Acquiring it again on a thread that already has it is
    // allowed.
    std::string text() const override {
        py::gil_scoped_acquire gil;
        return text_of(*object_);
    }
    // Formats through Python's pprint with an indent of 4, so nested dicts and lists are spread
    // over lines. The import runs on each call, but Python serves it from its module cache after
    // the first time.
    std::string pretty_text() const override {
        py::gil_scoped_acquire gil;
        return text_of(
            py::module_::import("pprint").attr("pformat")(*object_, py::arg("indent") = 4));
    }
    // Does not take the GIL, unlike the text methods. The caller must hold it before copying the
    // result, since a copy changes the Python reference count.
    const py::object& object() const { return *object_; }

private:
    std::shared_ptr<py::object> object_;
};

// Reverses info_value_from_python: a null pointer gives None, and an object that a script attached
// comes back as that same object. Other kinds of InfoValue have no Python object behind them, so
// only their text is returned.
py::object info_value_to_python(const std::shared_ptr<const model::InfoValue>& value) {
    if (!value) {
        return py::none();
    }
    // The dynamic_cast tells script objects from values made in C++. It yields null for the
    // latter, which then fall through to text().
    if (const auto* python = dynamic_cast<const PythonInfoValue*>(value.get())) {
        return python->object();
    }
    return py::str(value->text());
}

// None becomes a null pointer instead of a wrapped None, so the model can test for "nothing
// attached" without knowing Python.
std::shared_ptr<const model::InfoValue> info_value_from_python(const py::object& value) {
    if (value.is_none()) {
        return nullptr;
    }
    return std::make_shared<PythonInfoValue>(value);
}

// Both arms are wrapped as py::object because the conditional operator needs one common type. An
// empty string stays "" and only a missing one becomes None.
py::object optional_text(const std::optional<std::string>& text) {
    return text ? py::object(py::str(*text)) : py::object(py::none());
}

void define_meta_info(py::module_& m) {
    // No constructor is bound, so a script cannot create a MetaInfo itself. The setters for name,
    // note and unit take a plain object and pass it through text_of, so pybind11's own string
    // check does not apply to them. Properties bound with def_readwrite write the field directly,
    // without a setter.
    py::class_<MetaInfo, std::shared_ptr<MetaInfo>>(m, "MetaInfo",
                                                    "What the user sees about a signal.")
        .def_property(
            "name", [](const MetaInfo& i) { return i.name(); },
            [](MetaInfo& i, const py::object& v) { i.set_name(text_of(v)); })
        .def_property(
            "note", [](const MetaInfo& i) { return i.note(); },
            [](MetaInfo& i, const py::object& v) { i.set_note(text_of(v)); })
        .def_property(
            "unit", [](const MetaInfo& i) { return i.unit(); },
            [](MetaInfo& i, const py::object& v) { i.set_unit(text_of(v)); })
        .def_property(
            "sig_color", [](const MetaInfo& i) { return color_to_python(i.sig_color()); },
            [](MetaInfo& i, const py::object& v) {
                // Assigning None leaves the current colour as it is. The three colour setters
                // below have no such test and hand None to color_from_python.
                if (!v.is_none()) {
                    i.set_sig_color(color_from_python(v));
                }
            })
        .def_property(
            "sig_name_color", [](const MetaInfo& i) { return color_to_python(i.sig_name_color); },
            [](MetaInfo& i, const py::object& v) { i.sig_name_color = color_from_python(v); })
        .def_property(
            "sig_name_font_color",
            [](const MetaInfo& i) { return color_to_python(i.sig_name_font_color); },
            [](MetaInfo& i, const py::object& v) { i.sig_name_font_color = color_from_python(v); })
        .def_property(
            "sig_bg_color", [](const MetaInfo& i) { return color_to_python(i.sig_bg_color); },
            [](MetaInfo& i, const py::object& v) { i.sig_bg_color = color_from_python(v); })
        .def_readwrite("straight_edges", &MetaInfo::straight_edges)
        .def_readwrite("height", &MetaInfo::height)
        .def_readwrite("line_thick", &MetaInfo::line_thick)
        .def(
            "add_annotation",
            [](MetaInfo& i, std::shared_ptr<model::MyAnn> ann) {
                // The record receives a shared_ptr to the script's own annotation, so both sides
                // refer to one object. none(false) makes pybind11 refuse None with a TypeError
                // before this line could pass on a null pointer.
                i.add_annotation(std::move(ann));
            },
            py::arg("ann").none(false))
        .def_property_readonly("annotations",
                               [m](const py::object& self) {
                                   // The class is looked up in the module on each read, not at
                                   // registration, so `_RecordList` may be defined after this
                                   // function has run. The list is given the Python owner and a
                                   // number that selects which of its lists to show.
                                   return m.attr("_RecordList")(self, record_list::annotations);
                               })
        .def("add_localcsigmarker", &MetaInfo::add_localcsigmarker, py::arg("marker"))
        .def("get_localcsigmarkers",
             [m](const py::object& self) {
                 // Same mechanism as for annotations. Only the selector differs: 0 picks the local
                 // markers, 3 the annotations.
                 return m.attr("_RecordList")(self, record_list::local_markers);
             })
        .def_property(
            "sim_info", [](const MetaInfo& i) { return info_value_to_python(i.sim_info()); },
            [](MetaInfo& i, const py::object& v) { i.set_sim_info(info_value_from_python(v)); })
        .def_property(
            "model", [](const MetaInfo& i) { return i.model(); },
            [](MetaInfo& i, const py::object& v) { i.set_model(info_value_from_python(v)); })
        .def_property(
            "type", [](const MetaInfo& i) { return optional_text(i.type()); },
            [](MetaInfo& i, const py::object& v) { i.set_type(text_of(v)); })
        .def("set_origin", &MetaInfo::set_origin, py::arg("filename"), py::arg("filetype"),
             py::arg("column") = py::none())
        .def("get_origin",
             [](const MetaInfo& i) {
                 const auto& o = i.get_origin();
                 // The result always has three entries, with None in place of what is missing: a
                 // record that knows only the file name "a.csv" gives ["a.csv", None, None].
                 py::list out;
                 out.append(optional_text(o.filename));
                 out.append(optional_text(o.filetype));
                 out.append(o.column ? py::object(py::int_(*o.column)) : py::object(py::none()));
                 return out;
             })
        .def_property("tooltip", &MetaInfo::tooltip, [](MetaInfo& i, const py::object& fn) {
            // The lambda keeps a shared_ptr to the callable, so copying the stored function does
            // not touch Python reference counts and needs no GIL.
            auto kept = keep_python(fn);
            // May run whenever the model wants the tooltip, so it takes the GIL first. The
            // reference policy matters: by default py::cast would copy the record, and the
            // callback would then see a copy instead of the signal's own metadata. Whatever the
            // callback returns is turned into text while the GIL is still held.
            i.set_tooltip([kept](const MetaInfo& info) {
                py::gil_scoped_acquire gil;
                // The record is owned by its signal, which outlives the call.
                return text_of((*kept)(py::cast(info, py::return_value_policy::reference)));
            });
        });
    m.def("ToolTip", &model::ToolTip, py::arg("info"));
}

void define_abstract_signal(py::module_& m) {
    // No constructor is bound here, so scripts create only the derived classes, which inherit all
    // of these methods. The period property and set_period share one conversion and accept the
    // same values. The shared_ptr holder must match the one of the derived classes, as pybind11
    // requires the same kind of holder throughout a hierarchy.
    py::class_<AbstractSignal, std::shared_ptr<AbstractSignal>>(m, "AbstractSignal",
                                                                "Base of Asig and Bsig.")
        .def_property_readonly("name", &AbstractSignal::name)
        .def_property_readonly("info", &AbstractSignal::info_ptr)
        .def_property_readonly("isdigital", &AbstractSignal::isdigital)
        .def_property_readonly("isstatus", &AbstractSignal::isstatus)
        .def_property_readonly("locked", &AbstractSignal::locked)
        .def_property("hidden", &AbstractSignal::hidden, &AbstractSignal::set_hidden)
        .def_property(
            "period", [](const AbstractSignal& s) { return s.period(); },
            [](AbstractSignal& s, const py::object& p) { s.set_period(period_from_python(p)); })
        .def(
            "set_period",
            [](AbstractSignal& s, const py::object& p) { s.set_period(period_from_python(p)); },
            py::arg("period"))
        .def("set_origin", &AbstractSignal::set_origin, py::arg("filename"), py::arg("filetype"),
             py::arg("column") = py::none())
        .def("step_from_time", &AbstractSignal::step_from_time, py::arg("seconds"))
        .def("time_from_step", &AbstractSignal::time_from_step, py::arg("step"))
        // The signal's own list of shared records (or None): changes through it stay.
        .def_property(
            "exp_obj",
            [m](const py::object& self) -> py::object {
                // self arrives as a Python object because the list below needs the Python owner.
                // The cast is made only to look at the C++ side, and it throws if self is not a
                // signal.
                if (!self.cast<const AbstractSignal&>().exp_obj()) {
                    return py::none();
                }
                return m.attr("_RecordList")(self, record_list::expected_results);
            },
            [](AbstractSignal& s, const py::object& records) {
                // None removes the list altogether, whereas an empty iterable passes an empty list
                // to the setter.
                if (records.is_none()) {
                    s.set_exp_obj(std::nullopt);
                    return;
                }
                // The new list is filled completely before it is handed over. If one record has
                // the wrong type, the exception leaves the old list in place, and assigning from
                // the signal's own list does not change it while it is being read.
                model::ExpectedResults fresh;
                for (const py::handle r : py::iter(records)) {
                    fresh.push_back(
                        shared_record_from_python<model::ExpectedResult>(r, "an ExpectedResult"));
                }
                s.set_exp_obj(std::move(fresh));
            })
        .def_property_readonly("cmp_obj", &AbstractSignal::cmp_obj)
        .def("setcmp_sigobj", &AbstractSignal::setcmp_sigobj, py::arg("sig"))
        .def("mk_compare", &AbstractSignal::mk_compare)
        .def("update", &AbstractSignal::update)
        .def("taint", &AbstractSignal::taint)
        .def_property_readonly("tainted", &AbstractSignal::tainted)
        .def("destroy", &AbstractSignal::destroy)
        .def("is_interesting", &AbstractSignal::is_interesting)
        .def("get_nbsteps", &AbstractSignal::get_nbsteps)
        .def("set_nbsteps", &AbstractSignal::set_nbsteps, py::arg("nbsteps"))
        .def_property("nbsteps", &AbstractSignal::get_nbsteps, &AbstractSignal::set_nbsteps)
        .def("expand_or_shrink", &AbstractSignal::expand_or_shrink, py::arg("nbsteps"))
        .def(
            "resample",
            [](AbstractSignal& s, const py::object& p, std::int64_t n) {
                s.resample(period_from_python(p), n);
            },
            py::arg("newperiod"), py::arg("nbstepsnew"))
        .def("shift", &AbstractSignal::shift, py::arg("nbsteps"))
        .def("count_transitions", &AbstractSignal::count_transitions,
             py::arg("maxlimit") = py::none())
        .def("__len__", &AbstractSignal::len)
        .def("__str__", &AbstractSignal::repr)
        .def("__repr__", &AbstractSignal::repr);
}

// A Python slice as (start, stop) when its step is 1 or absent.
std::optional<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>>
plain_bounds(const py::slice& slice) {
    const py::object step = slice.attr("step");
    // is_none is tested first because None cannot be cast to an integer.
    if (!step.is_none() && step.cast<std::int64_t>() != 1) {
        return std::nullopt;
    }
    auto bound = [](const py::object& b) -> std::optional<std::int64_t> {
        if (b.is_none()) {
            return std::nullopt;
        }
        return b.cast<std::int64_t>();
    };
    return std::make_pair(bound(slice.attr("start")), bound(slice.attr("stop")));
}

void define_asig(py::module_& m) {
    // The integer and slice forms of item access are two overloads of one name. pybind11 tries
    // them in order, and a slice does not convert to std::int64_t, so it falls through to the
    // second.
    py::class_<Asig, AbstractSignal, std::shared_ptr<Asig>>(m, "Asig",
                                                            "Analog signal: one double per step.")
        .def(py::init([](std::optional<std::int64_t> nb_steps, const py::object& data,
                         const py::object& name, const py::object& note, const py::object& period) {
                 // A missing period means a default-constructed SamplePeriod, and None is never
                 // passed to the converter.
                 const model::SamplePeriod p =
                     period.is_none() ? model::SamplePeriod() : period_from_python(period);
                 // A null buffer tells the constructor that no samples were given. nb_steps is
                 // passed on still optional, so the Asig constructor decides the length from both.
                 model::SampleBufferPtr buffer =
                     data.is_none() ? nullptr : buffer_from_python(data);
                 return std::make_shared<Asig>(nb_steps, std::move(buffer), text_of(name),
                                               text_of(note), p);
             }),
             py::arg("nb_steps") = py::none(), py::arg("data") = py::none(),
             py::arg("name") = "unknown", py::arg("note") = "", py::arg("period") = py::none())
        .def("get_data", [](const Asig& s) { return samples_array(s.buffer()); })
        .def_property(
            "data", [](const Asig& s) { return samples_array(s.buffer()); },
            [](Asig& s, const py::object& data) { s.set_data(buffer_from_python(data)); })
        .def("__getitem__", &Asig::get, py::arg("step"))
        .def("__getitem__",
             [](const Asig& s, const py::slice& slice) -> py::object {
                 // Slicing is left to the array, so negative bounds and steps other than 1 follow
                 // its rules, and the result is an array too.
                 const py::object samples = samples_array(s.buffer());
                 return samples[slice];
             })
        .def(
            "__setitem__",
            [](Asig& s, std::int64_t step, const py::object& value) {
                // None is passed on as nullopt and not as a number. Anything else goes through
                // Python's float conversion, so the integer 3 is stored as 3.0.
                s.set(step, value.is_none()
                                ? std::nullopt
                                : std::optional<double>(py::float_(value).cast<double>()));
            },
            py::arg("step"), py::arg("value"))
        .def("__setitem__",
             [](Asig& s, const py::slice& slice, const py::object& value) {
                 const auto bounds = plain_bounds(slice);
                 if (!bounds) {
                     // set_range knows only contiguous ranges, so a stepped slice such as [::2] is
                     // assigned through the array. The signal does not notice that write, so
                     // taint() has to follow it.
                     py::object view = samples_array(s.buffer());
                     view[slice] = value;
                     s.taint();
                 } else if (value.is_none() || PyNumber_Check(value.ptr()) == 1) {
                     s.set_range(bounds->first, bounds->second,
                                 value.is_none()
                                     ? std::nullopt
                                     : std::optional<double>(py::float_(value).cast<double>()));
                 } else {
                     // A Python list ends up here because it offers no number conversion. The
                     // vector must outlive the call, as the span only points into it.
                     const std::vector<double> values = values_from_python(value);
                     s.set_range(bounds->first, bounds->second, std::span<const double>(values));
                 }
             })
        .def("__delitem__", &Asig::del_item, py::arg("step"))
        .def("__iter__",
             [](const Asig& s) { return py::iter(samples_array(s.buffer()).attr("tolist")()); })
        .def("append_steps", &Asig::append_steps, py::arg("n"))
        .def("minmax_override", &Asig::minmax_override, py::arg("mini"), py::arg("maxi"))
        .def(
            "get_min_and_max",
            [](Asig& s, bool real) {
                // Both limits are returned as a plain Python tuple (min, max).
                const auto mm = s.get_min_and_max(real);
                return py::make_tuple(mm.min, mm.max);
            },
            py::arg("real") = false);
}

void define_bsig(py::module_& m) {
    // Edits of single transitions go through the `_transition_` methods, which work on the stored
    // list itself. The index there is a std::size_t, so pybind11 rejects a negative number and the
    // caller has to turn it into a position first.
    py::class_<Bsig, AbstractSignal, std::shared_ptr<Bsig>>(m, "Bsig",
                                                            "Binary signal: a list of transitions.")
        .def(py::init([](std::optional<std::int64_t> nb_steps, const py::object& data,
                         const py::object& name, const py::object& note, const py::object& period,
                         bool isstatus) {
                 const model::SamplePeriod p =
                     period.is_none() ? model::SamplePeriod() : period_from_python(period);
                 // A missing length becomes 0 here, unlike in Asig, which receives the optional
                 // itself.
                 const std::int64_t n = nb_steps.value_or(0);
                 if (data.is_none()) {
                     return std::make_shared<Bsig>(n, text_of(name), text_of(note), p, isstatus);
                 }
                 // This constructor takes the parsed pairs as they are, with values that may still
                 // be absent. The data setter below replaces absent values by NaN before it stores
                 // them.
                 return std::make_shared<Bsig>(n, transitions_from_python(data), text_of(name),
                                               text_of(note), p, isstatus);
             }),
             py::arg("nb_steps") = py::none(), py::arg("data") = py::none(),
             py::arg("name") = "unknown", py::arg("note") = "", py::arg("period") = py::none(),
             py::arg("isstatus") = false)
        .def("get_data", [m](const py::object& self) { return m.attr("_TransitionList")(self); })
        .def_property(
            "data", [m](const py::object& self) { return m.attr("_TransitionList")(self); },
            [](Bsig& s, const py::object& data) {
                // A separate list is built first, so input that cannot be converted throws before
                // the signal is touched, and a signal can be assigned its own live list. The pairs
                // keep the order in which the parser returns them.
                model::Transitions transitions;
                for (const auto& raw : transitions_from_python(data)) {
                    transitions.push_back({raw.step, raw.value.value_or(model::Level::nan())});
                }
                s.set_data(std::move(transitions));
            })
        // One pair of the transition list, read and written in place (the live list below).
        .def("_transition_count",
             [](const Bsig& s) { return static_cast<std::int64_t>(s.get_data().size()); })
        .def("_transition_all", [](const Bsig& s) { return transitions_to_python(s.get_data()); })
        .def("_transition_get",
             [](const Bsig& s, std::size_t index) {
                 // at() checks the index, and pybind11 translates its std::out_of_range into a
                 // Python IndexError. That is also what ends a loop that reads index after index.
                 const auto& t = s.get_data().at(index);
                 return py::make_tuple(t.step, level_to_python(t.value));
             })
        .def("_transition_set",
             [](Bsig& s, std::size_t index, const py::object& pair) {
                 auto& data = s.get_data();
                 // The right side of an assignment is evaluated first, so a bad pair throws before
                 // the index is looked at and nothing is overwritten.
                 data.at(index) = transition_from_python(pair);
                 s.taint();
             })
        .def("_transition_insert",
             [](Bsig& s, std::size_t index, const py::object& pair) {
                 auto& data = s.get_data();
                 const auto t = transition_from_python(pair);
                 // The position is limited to the size, as in Python's list.insert: index 9 in a
                 // list of three appends at position 3. Without the limit the iterator would lie
                 // beyond end(), which is undefined.
                 data.insert(
                     data.begin() + static_cast<std::ptrdiff_t>(std::min(index, data.size())), t);
                 // The list was changed through a plain reference, so the signal has to be told by
                 // hand. The methods for setting and deleting do the same.
                 s.taint();
             })
        .def("_transition_delete",
             [](Bsig& s, std::size_t index) {
                 auto& data = s.get_data();
                 // erase does no range check of its own, and even index == size() would be
                 // undefined, so the test must come first.
                 if (index >= data.size()) {
                     throw IndexError("list index out of range");
                 }
                 data.erase(data.begin() + static_cast<std::ptrdiff_t>(index));
                 s.taint();
             })
        .def(
            "__getitem__",
            [](const Bsig& s, std::int64_t step) { return level_to_python(s.get(step)); },
            py::arg("step"))
        .def(
            "__setitem__",
            [](Bsig& s, std::int64_t step, const py::object& value) {
                // The optional level is passed on as it is. An absent one is left to Bsig::set and
                // not turned into NaN here.
                s.set(step, level_from_python(value));
            },
            py::arg("step"), py::arg("value"))
        .def("__delitem__", &Bsig::del_item, py::arg("step"))
        .def("__iter__",
             [](const Bsig& s) {
                 // Expands the transitions into one level per step and iterates over that finished
                 // list, so later changes to the signal do not show up in a running loop. Time and
                 // memory grow with the number of steps, not of transitions.
                 py::list levels;
                 for (std::int64_t i = 0; i < s.len(); ++i) {
                     levels.append(level_to_python(s.get(i)));
                 }
                 return py::iter(levels);
             })
        .def(
            "get_changes_between",
            [](const Bsig& s, std::int64_t start, std::int64_t end) {
                return transitions_to_python(s.get_changes_between(start, end));
            },
            py::arg("start_step"), py::arg("end_step"))
        .def("clean_digital_range", &Bsig::clean_digital_range, py::arg("sfrom"), py::arg("sto"))
        .def("set_demo_data", &Bsig::set_demo_data)
        .def("get_min_and_max", [](Bsig& s) {
            const auto mm = s.get_min_and_max();
            // The limits are cast to int, so scripts get (0, 1) for limits of 0 and 1, where an
            // Asig returns its values without a cast.
            return py::make_tuple(static_cast<int>(mm.min), static_cast<int>(mm.max));
        });
}

// Converts script data for the free functions below, which take any list of pairs and not only a
// signal's. Absent values become NaN and the order of the pairs is kept.
model::Transitions transitions_of(const py::handle& data) {
    model::Transitions out;
    for (const auto& raw : transitions_from_python(data)) {
        out.push_back({raw.step, raw.value.value_or(model::Level::nan())});
    }
    return out;
}

void define_functions(py::module_& m) {
    m.def(
        "create_data",
        [](std::int64_t nb_steps) { return samples_array(model::create_data(nb_steps)); },
        py::arg("nb_steps"));
    m.def(
        "make_transitions",
        [](const py::object& values) {
            std::vector<model::Level> levels;
            for (const py::handle v : py::iter(values)) {
                // An absent level takes part as NaN, so each input value keeps its position and
                // the step numbers stay right.
                levels.push_back(level_from_python(v).value_or(model::Level::nan()));
            }
            return transitions_to_python(
                model::make_transitions(std::span<const model::Level>(levels)));
        },
        py::arg("values"));
    m.def(
        "val_idx_edge",
        [](const py::object& data, std::int64_t step) {
            // The whole list is converted on each call, so the cost grows with its length even
            // when the search itself is short. The result is (level, index, edge), with None for
            // the index when there is none.
            const auto r = model::val_idx_edge(transitions_of(data), step);
            return py::make_tuple(level_to_python(r.value),
                                  r.index ? py::object(py::int_(*r.index)) : py::object(py::none()),
                                  r.edge);
        },
        py::arg("data"), py::arg("step"));
    m.def(
        "_dig_bisect_right",
        [](const py::object& data, std::int64_t x, std::int64_t lo,
           std::optional<std::int64_t> hi) {
            // A bisection expects the pairs in ascending order of step. hi stays optional, so the
            // model function chooses the upper end when a script leaves it out.
            return model::dig_bisect_right(transitions_of(data), x, lo, hi);
        },
        py::arg("data"), py::arg("x"), py::arg("lo") = 0, py::arg("hi") = py::none());
    m.def("set_demo_data", &model::set_demo_data, py::arg("sig"));
    m.def("set_demo_sinus", &model::set_demo_sinus, py::arg("sig"));
    m.def("set_demo_data_bratislava", &model::set_demo_data_bratislava, py::arg("sig"));
}

} // namespace

// The order matters: pybind11 needs a base class to be registered before a class that names it, so
// AbstractSignal has to come before Asig and Bsig.
void define_signals(py::module_& m) {
    define_meta_info(m);
    define_abstract_signal(m);
    define_asig(m);
    define_bsig(m);
    define_functions(m);
}

} // namespace orv::scripting
