#pragma once
// The Python names plug-ins use, added to the application's embedded `orvalis` module only
// (the extension module for the system's Python has no windows):
//
//   SigView              the view plug_in_main(view) receives (view_handle.h); it refuses with
//                        SignalError once its window has closed
//   PluginActionManager  the context-menu entries of plug-ins: add_action(text, callable,
//                        icon=None), get_actions(selected=None), selected, view
//
// Every function here needs the GIL.

#include <pybind11/pybind11.h>

#include "plugin/view_handle.h"

namespace orv::plugin {

// Adds the names above to the embedded `orvalis` module; later calls do nothing.
void install_view_api();

// A Python SigView for the window's view.
pybind11::object make_view(view::SigView* view, WindowHooks hooks);

} // namespace orv::plugin
