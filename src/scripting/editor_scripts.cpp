#include "scripting/editor_scripts.h"

#include <pybind11/pybind11.h>

#include "model/asig.h"
#include "scripting/model_conversions.h"
#include "scripting/script_runner.h"
#include "scripting/simulation.h"

namespace orv::scripting {

namespace py = pybind11;

bool run_waveform_script(const model::SignalPtr& signal, const std::string& text) {
    py::gil_scoped_acquire gil;
    const py::module_ orvalis = py::module_::import("orvalis");
    const py::object period = py::cast(signal->period());
    py::object simulation;
    if (signal->isdigital()) {
        simulation = orvalis.attr("Simulation_bin")(py::cast(signal), period);
    } else {
        const auto& analog = static_cast<const model::Asig&>(*signal);
        simulation = orvalis.attr("Simulation_ana")(samples_array(analog.buffer()), period);
    }
    return execute(simulation, text);
}

bool run_python_page(std::string& text, const model::SignalPtr& signal, const std::string& logger) {
    py::gil_scoped_acquire gil;
    py::module_::import("orvalis");
    return run_python_page(text, py::cast(signal), logger);
}

} // namespace orv::scripting
