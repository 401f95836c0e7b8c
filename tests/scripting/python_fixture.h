#pragma once
// Tests that use the embedded interpreter. The interpreter is started once for the test binary
// and, as in the application, the test thread then holds no GIL: code under test that enters
// Python must take it itself. PythonTest keeps it that way for tests that only call C++ entry
// points; PythonObjectTest holds the GIL for the life of each test (its fixture's Python members
// included), and such a test releases it around calls the application makes without it.

#include <gtest/gtest.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include "scripting/interpreter.h"

namespace orv::scripting::test {

namespace py = pybind11;

class PythonTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Interpreter::ensure(); }
};

class PythonObjectTest : public PythonTest {
protected:
    // Evaluates one Python expression with the given local names.
    static py::object eval(const char* expression, const py::dict& locals = py::dict()) {
        py::dict globals;
        globals["__builtins__"] = py::module_::import("builtins");
        return py::eval(expression, globals, locals);
    }

private:
    // Taken before the members of a derived fixture are made, released after they are gone.
    py::gil_scoped_acquire gil_;
};

} // namespace orv::scripting::test
