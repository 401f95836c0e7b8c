#pragma once
// The main window's side of the plug-in package: loading it at start-up, Run plugin of the
// Edit menu, and what a plug-in's view reaches of its window.

#include "plugin/view_handle.h"

namespace orv::app {

class Form;

// The window as a plug-in's view sees it: open while the window shows its view; sw_update goes
// to the window's sw_update(text).
plugin::WindowHooks window_hooks(Form* form);

// The start-up load: any failure is logged at ERROR with its traceback and start-up goes on.
void load_plugins_at_start();

// Runs plugin_main(view) under a wait cursor. A failure shows the box "plugin exception"
// ("<kind>\n<text>") and is logged with its traceback to the logger "plugin"; a returned value
// that is not empty, false or zero is shown in the box "return from plugin". Texts from the
// plug-in are shown as plain text.
void run_plugin(Form* form, view::SigView* view);

} // namespace orv::app
