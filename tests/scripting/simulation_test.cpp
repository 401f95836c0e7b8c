#include "scripting/simulation.h"

#include <cmath>
#include <vector>

#include <pybind11/stl.h>

#include "base/errors.h"
#include "python_fixture.h"
#include "scripting/sniplets.h"
#include "support/log_capture.h"

namespace orv::scripting {
namespace {

using test::PythonObjectTest;

constexpr double untouched = -1.0;

class SimulationTest : public PythonObjectTest {
protected:
    // Runs a Script-page text on an analog signal of `n` steps, all -1, at `period` seconds.
    // Returns the values afterwards; `ok` tells whether the script ran to its end.
    std::vector<double> run_analog(int n, const char* period, const std::string& text) {
        data_ = eval("numpy.full(n, -1.0)", locals(n));
        sim_ = py::module_::import("orvalis").attr("Simulation_ana")(
            data_, eval("decimal.Decimal(p)", locals(period)));
        ok_ = execute(sim_, text);
        return data_.cast<std::vector<double>>();
    }
    static py::dict locals(const py::object& value) {
        py::dict d;
        d["numpy"] = py::module_::import("numpy");
        d["decimal"] = py::module_::import("decimal");
        d["n"] = value;
        d["p"] = value;
        return d;
    }
    static py::dict locals(int n) { return locals(py::int_(n)); }
    static py::dict locals(const char* p) { return locals(py::str(p)); }

    py::object data_;
    py::object sim_;
    bool ok_ = false;
    orv::test::LogCapture log_;
};

TEST_F(SimulationTest, RampBetweenSetAndDelayDrawsTheSteps) {
    const auto v = run_analog(10, "1",
                              "t.start = 2\nt.ramp_time = 4\nsetv(0)\nramp(8)\n"
                              "delay(1)\nsetv(5)");
    EXPECT_TRUE(ok_);
    EXPECT_EQ(v,
              (std::vector<double>{untouched, untouched, 0, 2, 4, 6, 8, 5, untouched, untouched}));
}

TEST_F(SimulationTest, SetvChainsOnlyAfterSetv) {
    struct Case {
        const char* text;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"setv(1)\nsetv(2)\nsetv(3)",
         {1, 2, 3, untouched, untouched, untouched, untouched, untouched}},
        // The second setv follows a setv: one step after the start.
        {"setv(1)\nt.start = 5\nsetv(2)",
         {1, untouched, untouched, untouched, untouched, untouched, 2, untouched}},
        // After a delay it overwrites the step the start points at.
        {"delay(1)\nt.start = 5\nsetv(2)",
         {untouched, untouched, untouched, untouched, untouched, 2, untouched, untouched}},
        // jump is the same as start.
        {"setv(4)\nt.jump = 3\ndelay(2)",
         {4, untouched, untouched, untouched, untouched, untouched, untouched, untouched}},
        {"setv(4)\nramp(0, 2)\nt.jump = 1\nsetv(9)",
         {4, 9, 0, untouched, untouched, untouched, untouched, untouched}},
        {"setv(None)",
         {NAN, untouched, untouched, untouched, untouched, untouched, untouched, untouched}},
    };
    for (const auto& c : cases) {
        const auto v = run_analog(8, "1", c.text);
        EXPECT_TRUE(ok_) << c.text;
        ASSERT_EQ(v.size(), c.expected.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (std::isnan(c.expected[i])) {
                EXPECT_TRUE(std::isnan(v[i])) << c.text << " step " << i;
            } else {
                EXPECT_EQ(v[i], c.expected[i]) << c.text << " step " << i;
            }
        }
    }
}

TEST_F(SimulationTest, DelayHoldsForTheExactNumberOfSteps) {
    // 3 s at 50 ms is 60 steps, not 59.
    auto v = run_analog(100, "0.05", "setv(7)\ndelay(3)");
    EXPECT_TRUE(ok_);
    EXPECT_EQ(std::count(v.begin(), v.end(), 7.0), 61); // the set step and 60 held steps
    EXPECT_EQ(v[60], 7.0);
    EXPECT_EQ(v[61], untouched);
    EXPECT_EQ(sim_.attr("cstep").cast<int>(), 60);

    v = run_analog(100, "0.05", "setv(7)\ndelay(0.01)\nsetv(8)");
    EXPECT_TRUE(ok_);
    // delay wrote nothing; the setv after it overwrites the step it ended on.
    EXPECT_EQ(v[0], 8.0);
    EXPECT_EQ(v[1], untouched);

    // 4.82 s at 50 ms is 96 steps; 0.15 s is 3.
    v = run_analog(200, "0.05", "setv(1)\ndelay(4.82)\nt.start = 0.15\nsetv(2)");
    EXPECT_EQ(v[96], 1.0);
    EXPECT_EQ(v[97], untouched);
    EXPECT_EQ(v[3], 2.0);
}

TEST_F(SimulationTest, StepsOfATimeAreTheWholePartOfTheDecimalQuotient) {
    struct Case {
        const char* period;
        py::object seconds;
        long long steps;
    };
    const Case cases[] = {
        {"0.05", py::int_(3), 60},       // a whole multiple gives exactly that many steps
        {"0.05", py::float_(4.82), 96},  // 96.4
        {"0.05", py::float_(0.15), 3},   // exactly 3 periods as written, below 3 as a double
        {"0.05", py::float_(0.0999), 1}, // truncated, never rounded up
        {"0.05", py::float_(0.04999), 0}, {"0.05", py::float_(-0.01), 0}, // toward zero
        {"0.05", py::float_(-0.15), -3},  {"0.001", py::int_(1), 1000},
        {"1E-7", py::float_(1e-07), 1},   {"1.5", py::str("3600"), 2400},
    };
    for (const auto& c : cases) {
        run_analog(1, c.period, "");
        EXPECT_EQ(sim_.cast<Simulation&>().steps(decimal_from_python(c.seconds)), c.steps)
            << py::repr(c.seconds).cast<std::string>() << " / " << c.period;
    }
    EXPECT_THROW(decimal_from_python(py::float_(NAN)), ValueError);
    EXPECT_THROW(decimal_from_python(py::none()), TypeError);
}

TEST_F(SimulationTest, RampWithoutTimeOrWithZeroUsesTheDefaultLength) {
    for (const char* text : {"setv(0)\nramp(10, 0)", "setv(0)\nramp(10)"}) {
        const auto v = run_analog(6, "0.25", text); // default: 1 s = 4 steps
        EXPECT_TRUE(ok_);
        EXPECT_EQ(v, (std::vector<double>{0, 2.5, 5, 7.5, 10, untouched})) << text;
        EXPECT_EQ(sim_.attr("cstep").cast<int>(), 4);
        EXPECT_EQ(sim_.attr("lastcmd").cast<std::string>(), "ramp");
    }
}

TEST_F(SimulationTest, ContextProperties) {
    run_analog(10, "0.05", "");
    EXPECT_EQ(sim_.attr("rampsteps").cast<int>(), 20);
    EXPECT_TRUE(sim_.attr("lastcmd").is_none());
    EXPECT_EQ(py::str(sim_.attr("period")).cast<std::string>(), "0.05");
    sim_.attr("ramp_time") = 2;
    EXPECT_EQ(sim_.attr("ramp_time").cast<int>(), 40);
    sim_.attr("start") = 0.25;
    EXPECT_EQ(sim_.attr("cstep").cast<int>(), 5);
    EXPECT_TRUE(sim_.attr("start").is_none());
    EXPECT_TRUE(sim_.attr("jump").is_none());
}

TEST_F(SimulationTest, ErrorsStopTheScriptAndKeepEarlierValues) {
    struct Case {
        const char* text;
        const char* report_start;
        int kept_step; // a step written before the error
    };
    const Case cases[] = {
        // A ramp time shorter than one period: a ramp of length 0.
        {"setv(3)\nramp(5, 0.1)\nsetv(4)", "ZeroDivisionError division by zero", 0},
        {"setv(3)\nt.ramp_time = 0.5\nramp(5)", "ZeroDivisionError division by zero", 0},
        // Past the last step.
        {"setv(3)\ndelay(20)", "IndexError step 5 is outside the signal (5 steps)", 4},
        {"setv(3)\ndelay(1)\nt.start = -1\nsetv(1)",
         "IndexError step -1 is outside the signal (5 steps)", 1},
        {"setv(3)\nfoo(1)", "NameError name 'foo' is not defined", 0},
        {"setv(3)\nsetv('x')", "ValueError could not convert string to float: 'x'", 0},
        {"setv(3)\ndelay('x')", "ValueError invalid decimal text 'x'", 0},
        {"setv(3)\nif True\n", "SyntaxError", -1},
    };
    for (const auto& c : cases) {
        log_.clear();
        const auto v = run_analog(5, "1", c.text);
        EXPECT_FALSE(ok_) << c.text;
        if (c.kept_step >= 0) {
            EXPECT_EQ(v[c.kept_step], 3.0) << c.text;
        }
        const auto errors = log_.messages(log::Level::Error);
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_TRUE(errors[0].starts_with(c.report_start)) << errors[0];
        EXPECT_NE(errors[0].find("File \"<script>\", line "), std::string::npos) << errors[0];
        EXPECT_TRUE(log_.contains(log::Level::Debug, c.text)) << c.text;
        for (const auto& r : log_.records()) {
            EXPECT_EQ(r.logger, "script");
        }
    }
}

TEST_F(SimulationTest, ScriptSeesOnlyBuiltinsGloballyAndItsNamesLocally) {
    run_analog(5, "1", "import math\nsetv(math.floor(2.5))\nwaveform[3] = len(waveform)");
    EXPECT_TRUE(ok_);
    EXPECT_EQ(data_.cast<std::vector<double>>(),
              (std::vector<double>{2, untouched, untouched, 5, untouched}));
    // A function the script defines sees the global namespace only.
    run_analog(5, "1", "def f():\n    setv(1)\nf()");
    EXPECT_FALSE(ok_);
    EXPECT_TRUE(log_.messages(log::Level::Error)
                    .back()
                    .starts_with("NameError name 'setv' is not defined"));
    // Binary-only names are not there for an analog signal.
    run_analog(5, "1", "inpuls(1)");
    EXPECT_FALSE(ok_);
}

TEST_F(SimulationTest, InitialAnalogScriptRuns) {
    // Start at 3 s = step 60, ramp 4 s = 80 steps to 280, hold 3 s, ramp down, hold 50 s.
    const auto v = run_analog(1300, "0.05", sniplets::src_script);
    EXPECT_TRUE(ok_);
    EXPECT_EQ(v[59], untouched);
    EXPECT_EQ(v[60], 0.0);
    EXPECT_EQ(v[100], 140.0);
    EXPECT_EQ(v[140], 280.0);
    EXPECT_EQ(v[200], 280.0);
    EXPECT_EQ(v[240], 140.0);
    EXPECT_EQ(v[280], 0.0);
    EXPECT_EQ(v[1280], 0.0);
    EXPECT_EQ(v[1281], untouched);
}

} // namespace
} // namespace orv::scripting
