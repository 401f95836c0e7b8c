#pragma once
// The plug-in package: the Python package "plugins" in the program's folder. It is loaded once
// (at start-up, or at the first Run plugin when that failed), from exactly that folder, never
// from elsewhere on the module path; its initialisation may register readers and writers and
// context-menu entries; its entry plugin_main(view) is run from the Edit menu.
//
// None of these needs the GIL: they take it themselves.

#include <optional>
#include <stdexcept>
#include <string>

#include <QString>

#include "plugin/view_handle.h"

namespace orv::plugin {

inline constexpr const char* package_name = "plugins";

// The folder the plug-in folder is looked for in: the program's own (tests set another; an
// empty text goes back to the program's).
void set_program_directory(const QString& directory);
QString program_directory();
// The program's folder joined with `name`, normalised.
QString plugin_directory(const QString& name = package_name);

// Loads the package. Returns false, after the warning
//   plugin directory does not exists: "<folder>"
// when the folder `name` is missing. Otherwise adds the program's folder and the plug-in
// folder to the module path (each once), loads the package "plugins" from the plug-in folder
// unless it is loaded already, and returns true. A failure to load is a SignalError
// "Cannot load plugin, <kind>: <message>" that carries the Python traceback.
bool load_plugin(const QString& name = package_name);

// load_plugin(name), then plugin_main(view) of the package; the view is refreshed in every
// case. Returns the text of what the entry returned when it is not empty, false or zero.
// Errors of loading and of the entry pass to the caller (with the Python traceback).
std::optional<QString> call_plugin_main(const QString& name, view::SigView& view,
                                        const WindowHooks& hooks);

// The Python traceback an error carries, or "" (for reports of plug-in failures).
std::string python_traceback(const std::exception& error);

// For tests: forgets the loaded package, so the next load runs its initialisation again.
void forget_loaded_package();

} // namespace orv::plugin
