/*
 * Gives Python plug-ins their access to a main window and to the signal context menu, as the types
 * SigView and PluginActionManager in the "orvalis" module. Python holds a ViewHandle rather than
 * the view, and the bound functions ask that handle for the view at the time of the call.
 * install_view_api() defines both types and has to run before a handle is cast to Python, which
 * make_view() sees to itself. set_menu_context() records the window and the selection that the
 * menu entries then read through the manager. Apart from set_menu_context(), the code here works
 * on Python objects and needs the GIL held by its caller.
 */
#include "plugin/view_api.h"

#include <memory>
#include <optional>

#include <pybind11/stl.h>

#include "base/errors.h"
#include "formats/plugin_action_manager.h"
#include "model/marker.h"
#include "scripting/model_conversions.h"
#include "scripting/python_callback.h"

namespace orv::plugin {

namespace py = pybind11;
using formats::PluginActionManager;
using model::SignalPtr;

namespace {

// The window the context menu was last built in.
std::shared_ptr<ViewHandle>& menu_view() {
    // Empty until set_menu_context() is first called, in which case the manager's `view` is None.
    static std::shared_ptr<ViewHandle> handle;
    return handle;
}

// Accepts a name, a position or a signal. An unknown name is turned from a null result into a
// KeyError, as Python expects of an index by name.
SignalPtr signal_of(view::SigView& v, const py::handle& item) {
    if (py::isinstance<py::str>(item)) {
        const std::string name = item.cast<std::string>();
        SignalPtr sig = v.get(name);
        if (!sig) {
            throw KeyError(name);
        }
        return sig;
    }
    // Python's bool is a kind of int, so without the second test view[True] would mean position 1
    // instead of raising the TypeError below.
    if (PyLong_Check(item.ptr()) && !PyBool_Check(item.ptr())) {
        return v.at(item.cast<std::int64_t>());
    }
    // A signal is returned as it is, without a look at whether this view holds it.
    if (py::isinstance<model::AbstractSignal>(item)) {
        return item.cast<SignalPtr>();
    }
    throw TypeError("a signal, its name or its position expected, not " +
                    scripting::type_name(item));
}

// One signal or a list of them (signals, names or positions).
std::vector<SignalPtr> signals_of(view::SigView& v, const py::handle& items) {
    std::vector<SignalPtr> out;
    // A string has to be caught before the loop because it can be iterated too: "clk" would be
    // taken as the three names "c", "l" and "k".
    if (py::isinstance<model::AbstractSignal>(items) || py::isinstance<py::str>(items)) {
        out.push_back(signal_of(v, items));
        return out;
    }
    for (const py::handle item : items) {
        out.push_back(signal_of(v, item));
    }
    return out;
}

py::tuple markers_of(const std::vector<model::Marker>& markers) {
    py::tuple out(markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) {
        // Casting from a const reference makes pybind11 copy the marker, so a plug-in that changes
        // one does not change the view's own.
        out[i] = py::cast(markers[i]);
    }
    return out;
}

// None stands for a bound that was not given; other values go through the same conversion as every
// step argument here.
std::optional<std::int64_t> optional_step(const py::object& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    return scripting::step_from_python(value);
}

constexpr const char* view_doc = R"(The view of one main window, as plug-ins receive it.

A plug-in may keep it and use it later (from a context-menu entry); once its window has
closed every use raises SignalError (`alive` tells without raising).

Signals: iterate over the view, len(view), view[position], view["name"], "name" in view,
add_signal(sig), hide(signals), selected(). Time: nbsteps, period, get_lenght(),
time_from_step(step), step_from_time(seconds). Display: get_zoom(), set_zoom(start, end),
actualstep, get_stepsmarkers(), get_stepsmarkers2(), add_stepsmarker2(step, note), update().
State: locked, filename, modified, mark_modified(). The main window: sw_update(text).)";

// The Python names are what plug-ins call, so their spelling is part of the interface,
// "get_lenght" included. Functions that take a step receive a plain object, so that
// step_from_python() decides what counts as a step and not pybind11's integer conversion.
void define_view(py::module_& m) {
    using Handle = ViewHandle;
    // The shared_ptr holder lets Python and menu_view() own the same handle together, so one a
    // plug-in has kept outlives the menu it came from.
    py::class_<Handle, std::shared_ptr<Handle>>(m, "SigView", view_doc)
        .def_property_readonly("alive", &Handle::alive)
        .def("__iter__",
             [](const Handle& h) {
                 // Over a snapshot: a loop may add or hide signals as it goes.
                 return py::iter(py::cast(h.view().signals()));
             })
        .def("__len__", [](const Handle& h) { return h.view().size(); })
        .def("__getitem__",
             [](const Handle& h, const py::object& item) { return signal_of(h.view(), item); })
        .def("__contains__",
             [](const Handle& h, const py::object& item) {
                 // Fetched before the item is looked at, so a closed window raises here even for
                 // an item that would simply give False.
                 view::SigView& v = h.view();
                 if (py::isinstance<py::str>(item)) {
                     return v.contains(item.cast<std::string>());
                 }
                 // Anything that is neither a name nor a signal is answered with False: `3 in
                 // view` does not test a position and raises nothing.
                 return py::isinstance<model::AbstractSignal>(item) &&
                        v.contains(item.cast<const model::AbstractSignal&>());
             })
        .def(
            "add_signal", [](const Handle& h, const SignalPtr& sig) { h.view().add_signal(sig); },
            py::arg("sig"), "Adds the signal to the view and shows its row (marks modified).")
        .def(
            "hide",
            [](const Handle& h, const py::object& signals) {
                view::SigView& v = h.view();
                // The whole list is resolved before anything is hidden. Positions therefore refer
                // to the view as it was at the call, and one bad item raises with no row hidden.
                v.hide(signals_of(v, signals));
            },
            py::arg("signals"), "Hides one signal or a list of them (signals, names, positions).")
        .def(
            "selected", [](const Handle& h) { return h.view().twselected(); },
            "The signals whose rows are selected in the table.")
        .def_property_readonly("nbsteps", [](const Handle& h) { return h.view().nbsteps(); })
        .def("get_nbsteps", [](const Handle& h) { return h.view().nbsteps(); })
        .def_property_readonly("period", [](const Handle& h) { return h.view().period(); })
        .def("get_period", [](const Handle& h) { return h.view().period(); })
        .def("get_lenght", [](const Handle& h) { return h.view().get_lenght(); })
        .def(
            "time_from_step",
            [](const Handle& h, const py::object& step) {
                return h.view().time_from_step(scripting::step_from_python(step));
            },
            py::arg("step"))
        .def(
            "step_from_time",
            [](const Handle& h, double seconds) { return h.view().step_from_time(seconds); },
            py::arg("seconds"))
        .def("get_zoom", [](const Handle& h) { return h.view().get_zoom(); })
        .def(
            "set_zoom",
            [](const Handle& h, const py::object& start, const py::object& end) {
                // Either bound may be left out: set_zoom(100) passes a start of 100 and no end.
                // Both are converted before the view is touched, so a bad end leaves the zoom
                // alone.
                h.view().set_zoom(optional_step(start), optional_step(end));
            },
            py::arg("start") = py::none(), py::arg("end") = py::none(),
            "Shows the steps start to end; without them the whole length.")
        .def_property(
            "actualstep", [](const Handle& h) { return h.view().actualstep(); },
            [](const Handle& h, const py::object& step) {
                h.view().set_actualstep(scripting::step_from_python(step));
            })
        .def(
            "set_actualstep",
            [](const Handle& h, const py::object& step) {
                h.view().set_actualstep(scripting::step_from_python(step));
            },
            py::arg("step"))
        .def(
            "get_stepsmarkers",
            [](const Handle& h) { return markers_of(h.view().get_stepsmarkers()); },
            "The file markers, as a tuple of copies.")
        .def(
            "get_stepsmarkers2",
            [](const Handle& h) { return markers_of(h.view().get_stepsmarkers2()); },
            "The session markers, as a tuple of copies.")
        .def(
            "add_stepsmarker2",
            [](const Handle& h, const py::object& step, std::string note) {
                view::SigView& v = h.view();
                // The step is converted while the marker is being built, so a value that is no
                // step raises before the view gets a marker.
                v.add_stepsmarker2(
                    model::Marker(scripting::step_from_python(step), std::move(note)));
                v.update();
            },
            py::arg("step"), py::arg("note") = "-?-", "Adds a session marker and redraws.")
        .def_property(
            "locked", [](const Handle& h) { return h.view().locked(); },
            [](const Handle& h, bool flag) { h.view().set_locked(flag); })
        .def(
            "update", [](const Handle& h) { h.view().update(); },
            "Redraws every row (after changing samples, names or notes).")
        .def_property_readonly("filename",
                               [](const Handle& h) -> py::object {
                                   const auto& name = h.view().filename();
                                   // A view without a file name gives None, not an empty text,
                                   // which is why the lambda returns a general Python object.
                                   if (!name) {
                                       return py::none();
                                   }
                                   return py::str(name->toStdString());
                               })
        .def_property_readonly("modified", [](const Handle& h) { return h.view().modified(); })
        .def(
            "mark_modified", [](const Handle& h) { h.view().mark_modified(); },
            "Marks the window modified, so closing it asks before the change is lost.")
        .def(
            "sw_update",
            [](const Handle& h, const std::string& text) {
                // Goes through the handle's window hooks and not through the view.
                h.sw_update(QString::fromStdString(text));
            },
            py::arg("text"),
            "Hands an update record (YAML text) to the main window, which tells the user when "
            "it names a newer version.")
        .def("__repr__", [](const Handle& h) {
            // Asks alive() instead of view(), so printing the handle of a closed window works and
            // does not raise.
            return h.alive() ? std::string("<orvalis.SigView>")
                             : std::string("<orvalis.SigView of a closed window>");
        });
}

// Exposes the one C++ manager so that PluginActionManager() gives the same Python object at every
// call. Three parts work together: a holder that never deletes, a ready-made object stored in the
// module, and a replaced __new__ that returns it.
void define_action_manager(py::module_& m) {
    py::class_<PluginActionManager, std::unique_ptr<PluginActionManager, py::nodelete>> manager(
        m, "PluginActionManager",
        "The entries plug-ins add to the signal context menu. An entry is a text and a callable "
        "taking no arguments; when it runs, `selected` holds the signals the menu was opened "
        "for and `view` the window it was opened in.");
    manager
        .def(py::init([] {
            // The C++ instance is not Python's to destroy: the nodelete holder makes letting go of
            // the Python object leave it in place.
            return std::unique_ptr<PluginActionManager, py::nodelete>(
                &PluginActionManager::instance());
        }))
        .def(
            "add_action",
            [](PluginActionManager& pm, const std::string& text, const py::object& callable,
               const py::object& icon) {
                // Checked when the entry is added, so the plug-in gets the error at its own call
                // and not when the user picks the entry.
                if (!PyCallable_Check(callable.ptr())) {
                    throw TypeError("the action of \"" + text + "\" must be callable, not " +
                                    scripting::type_name(callable));
                }
                // An icon of None is stored as an empty string; any other value must convert to a
                // string.
                pm.add_action(std::make_shared<formats::PluginAction>(formats::PluginAction{
                    text, scripting::python_callback(callable),
                    icon.is_none() ? std::string() : icon.cast<std::string>()}));
            },
            py::arg("text"), py::arg("action"), py::arg("icon") = py::none(),
            "Adds an entry unless one with the same text is listed.")
        .def(
            "get_actions",
            [](PluginActionManager& pm, const py::object& selected) {
                std::vector<SignalPtr> signals;
                // None becomes an empty selection, which is handed to the manager like any other.
                if (!selected.is_none()) {
                    // Only signals convert here; names and positions, which hide() takes in a
                    // list, raise an error.
                    signals = selected.cast<std::vector<SignalPtr>>();
                }
                std::vector<std::string> texts;
                for (const auto& action : pm.get_actions(std::move(signals))) {
                    texts.push_back(action->text);
                }
                return texts;
            },
            py::arg("selected") = py::none(),
            "Stores the selection and returns the texts of the entries.")
        .def_property_readonly("selected",
                               [](const PluginActionManager& pm) { return pm.selected(); })
        .def_property_readonly("view", [](const PluginActionManager&) -> py::object {
            if (!menu_view()) {
                return py::none();
            }
            return py::cast(menu_view());
        });
    // Must be in the module before a plug-in constructs the class, since the new __new__ only
    // reads this attribute. take_ownership would normally have Python delete the instance at the
    // end, but the nodelete holder turns that into nothing.
    m.attr("_plugin_action_manager") =
        py::cast(&PluginActionManager::instance(), py::return_value_policy::take_ownership);
    // Python passes the class as the first argument, which args takes in along with whatever else
    // was given; all of it is ignored. Python then calls __init__ on the returned object, which
    // pybind11 skips for an object that already has its C++ instance.
    manager.attr("__new__") = py::staticmethod(py::cpp_function(
        [module = py::reinterpret_borrow<py::module_>(m)](const py::args&, const py::kwargs&) {
            return module.attr("_plugin_action_manager");
        }));
}

} // namespace

// Needs the GIL and an importable "orvalis" module. The guard is required because pybind11 refuses
// to register the same C++ type twice.
void install_view_api() {
    static bool installed = false;
    if (installed) {
        return;
    }
    py::module_ m = py::module_::import("orvalis");
    define_view(m);
    define_action_manager(m);
    // Set last, so an exception on the way does not mark the types as defined.
    installed = true;
}

// Every call makes a new handle, so two calls for one view give different Python objects. The GIL
// must be held, as call_plugin_main() does.
py::object make_view(view::SigView* view, WindowHooks hooks) {
    install_view_api();
    return py::cast(std::make_shared<ViewHandle>(view, std::move(hooks)));
}

// Makes a new handle instead of changing the old one, so a plug-in that kept the previous handle
// still refers to the window it was given. The list that get_actions() returns is dropped, as the
// call is made only to store the selection.
void set_menu_context(view::SigView* view, WindowHooks hooks, std::vector<SignalPtr> selected) {
    menu_view() = std::make_shared<ViewHandle>(view, std::move(hooks));
    (void)PluginActionManager::instance().get_actions(std::move(selected));
}

} // namespace orv::plugin
