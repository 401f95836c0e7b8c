/*
 * Fills the `orvalis` module by calling one define function for each area and adding the texts of
 * the script pages as a submodule. The extension module and the embedded interpreter both go
 * through define_module, so a binding added here appears in both.
 */
#include "scripting/module.h"

#include "base/product.h"
#include "scripting/bindings.h"
#include "scripting/python_error.h"
#include "scripting/simulation.h"
#include "scripting/sniplets.h"

namespace orv::scripting {

namespace {

void define_sniplets(py::module_& m) {
    py::module_ s = m.def_submodule("sniplets", "Initial texts and help of the script pages.");
    s.attr("src_sinus") = sniplets::src_sinus;
    s.attr("src_pulses") = sniplets::src_pulses;
    s.attr("src_script") = sniplets::src_script;
    s.attr("src_bin") = sniplets::src_bin;
    s.attr("help_analog") = sniplets::help_analog;
    s.attr("help_binary") = sniplets::help_binary;
    // Importable as "orvalis.sniplets" too.
    py::module_::import("sys").attr("modules")["orvalis.sniplets"] = s;
}

} // namespace

void define_module(py::module_& m) {
    m.doc() = std::string(product::application_name) +
              ": signals, signal files and the waveform-script runtime.";
    // Take care when reordering: pybind11 needs a class to be registered before a later binding
    // uses it as a base class or default argument.
    define_errors(m);
    define_values(m);
    define_signals(m);
    define_container(m);
    define_formats(m);
    define_record_lists(m);
    define_live_lists(m);
    define_logging(m);
    define_simulation(m);
    define_sniplets(m);
}

} // namespace orv::scripting
