#pragma once
// The signal editor's two script operations on a signal of the model. Both take the GIL
// themselves and need the application's interpreter (interpreter.h) to be running.

#include <string>

#include "model/abstract_signal.h"
#include "scripting/script_stop.h"

namespace orv::scripting {

// How a script of the editor ended: it ran to its end, it failed (a Python exception of the
// script, logged with its traceback), or the user stopped it.
enum class ScriptEnd { Completed, Failed, Stopped };

// `stop_asked` (script_stop.h) tells whether the user asked the running script to stop; a
// script that then ends with KeyboardInterrupt was stopped, not failed: that is logged at INFO
// only, so it never reaches the message window.

// The Script page: builds Simulation_ana over the signal's sample array (analog) or
// Simulation_bin over the signal itself (binary), at the signal's period, and runs `text`
// with it. A failure is logged to the logger "script"; values written before it stay.
// The caller taints and repaints the signal.
ScriptEnd run_waveform_script(const model::SignalPtr& signal, const std::string& text,
                              const StopAsked& stop_asked = {});

// The Python page: `text` gets its tabs replaced (in place, for the editor to show) and runs
// with `waveform` bound to the signal object; the text is logged at INFO and a failure at
// ERROR with its traceback, both to `logger`.
ScriptEnd run_python_page(std::string& text, const model::SignalPtr& signal,
                          const std::string& logger, const StopAsked& stop_asked = {});

} // namespace orv::scripting
