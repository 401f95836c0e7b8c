#pragma once
// Tests that use the embedded interpreter: it is started once for the test binary, whose main
// thread then holds the GIL for good (so Python objects in fixtures can be made and dropped at
// any time; the interpreter hands the GIL to other threads when they ask).

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "scripting/interpreter.h"

namespace orv::scripting::test {

namespace py = pybind11;

class PythonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Interpreter::ensure();
        static const auto* const held = new py::gil_scoped_acquire();
        (void)held;
    }

    // Evaluates one Python expression with the given local names.
    static py::object eval(const char* expression, const py::dict& locals = py::dict()) {
        py::dict globals;
        globals["__builtins__"] = py::module_::import("builtins");
        return py::eval(expression, globals, locals);
    }
};

} // namespace orv::scripting::test
