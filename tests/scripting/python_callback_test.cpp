#include "scripting/python_callback.h"

#include <chrono>
#include <functional>

#include "python_fixture.h"
#include "scripting/python_error.h"
#include "scripting/script_stop.h"

namespace orv::scripting {
namespace {

using namespace std::chrono_literals;
using test::PythonObjectTest;

// The test holds the GIL while it makes Python objects and releases it around each run, as
// the GUI thread runs menu entries without it.
class PythonCallbackTest : public PythonObjectTest {
protected:
    void TearDown() override { ScriptStop::set_poll({}); }

    // The callable `f` that `source` defines.
    std::function<void()> wrap(const char* source) {
        names["__builtins__"] = py::module_::import("builtins");
        py::exec(source, names);
        return python_callback(names["f"]);
    }
    // Runs without the GIL; the error it ends with, if any.
    static std::exception_ptr run_released(const std::function<void()>& run) {
        py::gil_scoped_release released;
        try {
            run();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    py::dict names;
};

TEST_F(PythonCallbackTest, RunsWithTheLockTakenItself) {
    const auto run = wrap("calls = []\ndef f():\n    calls.append(1)\n");
    EXPECT_EQ(run_released(run), nullptr);
    EXPECT_EQ(run_released(run), nullptr);
    EXPECT_EQ(py::len(names["calls"]), 2u);
}

TEST_F(PythonCallbackTest, AFailureBecomesAnErrorWithTheTraceback) {
    const std::exception_ptr error = run_released(wrap("def f():\n    return 1 / 0\n"));
    ASSERT_NE(error, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const orv::ZeroDivisionError& e) {
        const auto& python = dynamic_cast<const PythonError&>(e);
        EXPECT_EQ(python.python_kind(), "ZeroDivisionError");
        EXPECT_NE(python.traceback().find("in f"), std::string::npos) << python.traceback();
    }
}

TEST_F(PythonCallbackTest, ARunawayCallIsStopped) {
    int polls = 0;
    ScriptStop::set_poll([&polls] { return ++polls == 2; }, 0ms, 5ms);
    const std::exception_ptr error =
        run_released(wrap("def f():\n    while True:\n        pass\n"));
    ASSERT_NE(error, nullptr);
    try {
        std::rethrow_exception(error);
    } catch (const PythonError& e) {
        EXPECT_EQ(e.python_kind(), "KeyboardInterrupt");
    }
    EXPECT_FALSE(ScriptStop::running());
}

} // namespace
} // namespace orv::scripting
