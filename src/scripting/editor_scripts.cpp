/*
 * Runs an editor script on one signal and reports how the run ended. Each entry point takes the
 * GIL, imports `orvalis` and wraps what the script needs as Python objects, then passes the text
 * to the script runner inside run_watched. The runner's bool and the last answer of the stop check
 * together select the ScriptEnd value.
 */
#include "scripting/editor_scripts.h"

#include <pybind11/pybind11.h>

#include "model/asig.h"
#include "scripting/model_conversions.h"
#include "scripting/script_runner.h"
#include "scripting/simulation.h"

namespace orv::scripting {

namespace py = pybind11;

namespace {

// Runs `run` with a stop check that remembers whether it named the end the user's stop.
ScriptEnd run_watched(const StopAsked& stop_asked,
                      const std::function<bool(const StopAsked&)>& run) {
    bool stopped = false;
    // Overwrites `stopped` on each call, so the last answer counts; an empty `stop_asked` answers
    // false.
    const StopAsked check = [&] {
        stopped = stop_asked && stop_asked();
        return stopped;
    };
    // Success is tested first: a script that finishes although a stop was asked is Completed.
    if (run(check)) {
        return ScriptEnd::Completed;
    }
    return stopped ? ScriptEnd::Stopped : ScriptEnd::Failed;
}

} // namespace

ScriptEnd run_waveform_script(const model::SignalPtr& signal, const std::string& text,
                              const StopAsked& stop_asked) {
    py::gil_scoped_acquire gil;
    const py::module_ orvalis = py::module_::import("orvalis");
    const py::object period = py::cast(signal->period());
    py::object simulation;
    if (signal->isdigital()) {
        simulation = orvalis.attr("Simulation_bin")(py::cast(signal), period);
    } else {
        // The cast is unchecked and relies on a signal that is not digital being an Asig.
        const auto& analog = static_cast<const model::Asig&>(*signal);
        simulation = orvalis.attr("Simulation_ana")(samples_array(analog.buffer()), period);
    }
    return run_watched(stop_asked,
                       [&](const StopAsked& check) { return execute(simulation, text, check); });
}

ScriptEnd run_python_page(std::string& text, const model::SignalPtr& signal,
                          const std::string& logger, const StopAsked& stop_asked) {
    py::gil_scoped_acquire gil;
    py::module_::import("orvalis");
    const py::object waveform = py::cast(signal);
    return run_watched(stop_asked, [&](const StopAsked& check) {
        return run_python_page(text, waveform, logger, check);
    });
}

} // namespace orv::scripting
