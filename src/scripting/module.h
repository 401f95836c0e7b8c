#pragma once
// The `orvalis` Python module. One definition serves both builds: the built-in module of the
// application's embedded interpreter and the extension module for /usr/bin/python3.

#include <pybind11/pybind11.h>

namespace orv::scripting {

// Defines every class, function and constant of the module in `module`.
void define_module(pybind11::module_& module);

} // namespace orv::scripting
