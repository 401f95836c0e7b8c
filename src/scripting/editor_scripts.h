#pragma once
// The signal editor's two script operations on a signal of the model. Both take the GIL
// themselves and need the application's interpreter (interpreter.h) to be running.

#include <string>

#include "model/abstract_signal.h"

namespace orv::scripting {

// The Script page: builds Simulation_ana over the signal's sample array (analog) or
// Simulation_bin over the signal itself (binary), at the signal's period, and runs `text`
// with it. A failure is logged to the logger "script"; values written before it stay.
// Returns whether the script ran to its end. The caller taints and repaints the signal.
bool run_waveform_script(const model::SignalPtr& signal, const std::string& text);

// The Python page: `text` gets its tabs replaced (in place, for the editor to show) and runs
// with `waveform` bound to the signal object; the text is logged at INFO and a failure at
// ERROR with its traceback, both to `logger`. Returns whether the text ran to its end.
bool run_python_page(std::string& text, const model::SignalPtr& signal, const std::string& logger);

} // namespace orv::scripting
