/*
 * Lets a waveform script write a signal step by step through a moving position. make_target
 * chooses once between direct buffer access and Python item access, and read and write check the
 * range before they reach that target. setv, delay and ramp move cstep_ and record themselves in
 * lastcmd_, which decides whether the next setv moves on first. Times arrive as decimals and
 * become steps by division by the period. execute offers the bound methods as plain names to the
 * script.
 */
#include "scripting/simulation.h"

#include <cmath>
#include <limits>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "base/errors.h"
#include "base/num_text.h"
#include "scripting/script_runner.h"

namespace orv::scripting {

namespace {

// A writeable 1-D float64 array, written in place through its buffer.
class ArrayTarget : public SimulationTarget {
public:
    // Expects what make_target has checked: one dimension, float64 and writeable. array_ is
    // declared first because the other members are initialised from it.
    explicit ArrayTarget(py::array array)
        : array_(std::move(array))
        , base_(static_cast<char*>(array_.mutable_data()))
        , stride_(array_.strides(0))
        , size_(array_.shape(0)) {}

    std::int64_t size() const override { return size_; }
    // A NaN comes back as a value, not as an empty optional, although set stores an empty value as
    // NaN.
    std::optional<double> get(std::int64_t step) const override { return *at(step); }
    void set(std::int64_t step, std::optional<double> value) override {
        *at(step) = value ? *value : std::numeric_limits<double>::quiet_NaN();
    }

private:
    // The stride counts bytes and need not be 8: for a view such as a[::2] it is 16, so step 3
    // lies 48 bytes from the base. There is no range check here; Simulation::read and write do it.
    double* at(std::int64_t step) const {
        return reinterpret_cast<double*>(base_ + step * stride_);
    }

    py::array array_; // keeps the buffer alive
    char* base_;
    py::ssize_t stride_;
    std::int64_t size_;
};

// Any object with len, item reading and item assignment. Whole values are written as Python
// ints, so a binary signal gets the levels 0 and 1 it expects.
class ItemTarget : public SimulationTarget {
public:
    explicit ItemTarget(py::object object)
        : object_(std::move(object)) {}

    // Asked anew on each call, so a container that changes its length is checked against its
    // present size.
    std::int64_t size() const override { return static_cast<std::int64_t>(py::len(object_)); }
    std::optional<double> get(std::int64_t step) const override {
        const py::object value = object_[py::int_(step)];
        if (value.is_none()) {
            return std::nullopt;
        }
        // Converts as Python's float() does, so ints and numpy scalars work too; a value it
        // refuses raises the Python exception.
        return py::float_(value).cast<double>();
    }
    void set(std::int64_t step, std::optional<double> value) override {
        py::object item = py::none();
        if (value) {
            const double v = *value;
            // 1.0 is written as the int 1 and 0.5 as a float; NaN and infinities fail the first
            // test and stay floats. The limit is below 2^53, so the cast neither overflows nor
            // loses digits.
            if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
                item = py::int_(static_cast<std::int64_t>(v));
            } else {
                item = py::float_(v);
            }
        }
        object_[py::int_(step)] = item;
    }

private:
    py::object object_;
};

// None stays empty here. An ArrayTarget then stores it as NaN and an ItemTarget as None.
std::optional<double> value_from_python(const py::handle& value) {
    if (value.is_none()) {
        return std::nullopt;
    }
    return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

model::Decimal decimal_from_text(const std::string& text) {
    return model::Decimal::from_string(text);
}

// A float as the decimal number its shortest round-trip text shows.
model::Decimal float_decimal(double value) {
    if (!std::isfinite(value)) {
        throw ValueError("a time must be a finite number, not " + repr_double(value));
    }
    // The double nearest to 0.3 is slightly below 0.3. Going through the text gives exactly 0.3,
    // so with a period of 0.1 the quotient is 3 and not just under it.
    return decimal_from_text(repr_double(value));
}

std::optional<model::Decimal> optional_time(const py::object& time) {
    if (time.is_none()) {
        return std::nullopt;
    }
    return decimal_from_python(time);
}

// Goes through text, so the value never passes through a float on its way to Python.
py::object decimal_to_python(const model::Decimal& value) {
    return py::module_::import("decimal").attr("Decimal")(value.to_string());
}

} // namespace

// Writes reach the caller's object in both cases. The dtype is compared by identity, so float32,
// byte-swapped and read-only arrays, like those with more dimensions, take the slower item access.
std::unique_ptr<SimulationTarget> make_target(const py::object& data) {
    if (py::isinstance<py::array>(data)) {
        auto array = py::reinterpret_borrow<py::array>(data);
        if (array.ndim() == 1 && array.dtype().is(py::dtype::of<double>()) && array.writeable()) {
            return std::make_unique<ArrayTarget>(array);
        }
    }
    return std::make_unique<ItemTarget>(data);
}

// The order of the tests matters. Python floats, including numpy.float64 as a subclass, use their
// shortest text, while ints, strings and Decimals go through str() and never become a float.
model::Decimal decimal_from_python(const py::handle& value) {
    if (PyFloat_Check(value.ptr())) {
        return float_decimal(PyFloat_AsDouble(value.ptr()));
    }
    if (PyLong_Check(value.ptr()) || py::isinstance<py::str>(value)) {
        return decimal_from_text(py::str(value).cast<std::string>());
    }
    const py::object decimal_class = py::module_::import("decimal").attr("Decimal");
    if (py::isinstance(value, decimal_class)) {
        return decimal_from_text(py::str(value).cast<std::string>());
    }
    // Tested before __float__, which numpy integers also have: through a double, integers beyond
    // 2^53 could lose digits.
    if (PyIndex_Check(value.ptr())) { // numpy integers
        return decimal_from_text(
            py::str(py::module_::import("operator").attr("index")(value)).cast<std::string>());
    }
    // A narrower float is widened first, so numpy.float32(0.1) gives 0.10000000149011612 and not
    // 0.1.
    if (py::hasattr(value, "__float__")) { // numpy floats and the like
        return float_decimal(py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>());
    }
    // None ends here as well, with "a time must be a number, not NoneType".
    throw TypeError("a time must be a number, not " +
                    py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

Simulation::Simulation(py::object data, std::unique_ptr<SimulationTarget> target,
                       model::Decimal period)
    : data_(std::move(data))
    , target_(std::move(target))
    , period_(std::move(period)) {}

// With a period of 0.01, 0.5 seconds are 50 steps. A negative time gives a negative count, which
// the callers have to deal with.
std::int64_t Simulation::steps(const model::Decimal& seconds) const {
    return (seconds / period_).to_int();
}

// The range is not checked here; a position outside the signal shows up as an IndexError at the
// next read or write.
void Simulation::set_start(const model::Decimal& seconds) {
    cstep_ = steps(seconds);
}

std::optional<double> Simulation::read(std::int64_t step) const {
    // Negative steps must be refused: a Python sequence would count them from its end, and an
    // ArrayTarget would leave its buffer.
    if (step < 0 || step >= target_->size()) {
        throw IndexError("step " + repr_int(step) + " is outside the signal (" +
                         repr_int(target_->size()) + " steps)");
    }
    return target_->get(step);
}

void Simulation::write(std::int64_t step, std::optional<double> value) {
    if (step < 0 || step >= target_->size()) {
        throw IndexError("step " + repr_int(step) + " is outside the signal (" +
                         repr_int(target_->size()) + " steps)");
    }
    target_->set(step, value);
}

// Only a setv that follows a setv moves on first. From step 0 after another command, setv(1),
// setv(2), a delay of 3 steps and setv(5) write 1 to step 0 and 2 to step 1, hold 2 on steps 2 to
// 4, and then replace step 4 with 5.
void Simulation::setv(std::optional<double> value) {
    if (lastcmd_ == "setv") {
        ++cstep_;
    }
    write(cstep_, value);
    lastcmd_ = "setv";
}

void Simulation::delay(const model::Decimal& seconds) {
    const std::int64_t count = steps(seconds);
    // A time that gives no steps writes nothing but is still recorded, so the next setv overwrites
    // the current step instead of moving on.
    if (count <= 0) {
        lastcmd_ = "delay";
        return;
    }
    const std::optional<double> held = read(cstep_);
    // Each following step gets the held value, an empty one included. Past the end, write throws
    // IndexError; the steps filled so far stay, and cstep_ is left one beyond the last step.
    for (std::int64_t i = 0; i < count; ++i) {
        ++cstep_;
        write(cstep_, held);
    }
    lastcmd_ = "delay";
}

// `data` is not moved, because both base arguments use it and their order of evaluation is not
// fixed.
SimulationAnalog::SimulationAnalog(py::object data, model::Decimal period)
    : Simulation(data, make_target(data), std::move(period)) {
    // The default ramp lasts one second, 100 steps for a period of 0.01. The base must be
    // constructed first, as steps() divides by its period_.
    rampsteps_ = steps(model::Decimal::from_int(1));
}

void SimulationAnalog::ramp(double value, const std::optional<model::Decimal>& seconds) {
    lastcmd_ = "ramp";
    // A missing time and a time of zero both mean the default length.
    const std::int64_t n = (!seconds || seconds->is_zero()) ? rampsteps_ : steps(*seconds);
    // n is the divisor below. It can be 0 even with the default, when rampsteps_ is 0.
    if (n == 0) {
        throw ZeroDivisionError("division by zero");
    }
    if (n < 0) {
        throw ValueError("a ramp cannot run backwards (" + repr_int(n) + " steps)");
    }
    // An empty start becomes NaN, which carries through the formula and makes the whole ramp NaN.
    const double start = read(cstep_).value_or(std::numeric_limits<double>::quiet_NaN());
    // Writes n + 1 values, since both ends are included: from 0 to 10 in 4 steps gives 0, 2.5, 5,
    // 7.5 and 10, the first on the current step.
    for (std::int64_t i = 0; i <= n; ++i) {
        write(cstep_ + i,
              start + (value - start) * static_cast<double>(i) / static_cast<double>(n));
    }
    // Moves only after every write has succeeded, so a ramp that runs past the end leaves the
    // position at its start, with the steps already written kept. After a complete ramp, the next
    // setv replaces the end value.
    cstep_ += n;
}

SimulationBinary::SimulationBinary(py::object data, model::Decimal period)
    : Simulation(data, make_target(data), std::move(period)) {
    // One second in steps, which likewise needs the base's period_.
    impsteps_ = steps(model::Decimal::from_int(1));
}

void SimulationBinary::inpuls(double, const std::optional<model::Decimal>&) {}

// The namespaces are new for each run, but position and last command live in `simulation`, so a
// second text continues where the first one ended.
bool execute(const py::object& simulation, const std::string& text, const StopAsked& stop_asked) {
    py::gil_scoped_acquire gil;
    py::dict locals;
    locals["t"] = simulation;
    // A bound method, so the script can write setv(1) instead of t.setv(1).
    locals["setv"] = simulation.attr("setv");
    locals["delay"] = simulation.attr("delay");
    if (py::isinstance<SimulationAnalog>(simulation)) {
        locals["ramp"] = simulation.attr("ramp");
        locals["waveform"] = simulation.attr("data");
    }
    if (py::isinstance<SimulationBinary>(simulation)) {
        locals["inpuls"] = simulation.attr("inpuls");
    }
    // If the text fails, it is logged at Debug ahead of the error report.
    return run_and_report(text, builtins_namespace(), locals, "script", log::Level::Debug,
                          "<script>", stop_asked);
}

void define_simulation(py::module_& m) {
    // Accepts a plain number as well as an object with a callable `period`, so both can be passed
    // to the constructors below.
    auto period_from = [](const py::object& period) {
        // A SamplePeriod gives its exact length in seconds through period().
        if (py::hasattr(period, "period") && PyCallable_Check(period.attr("period").ptr())) {
            return decimal_from_python(period.attr("period")());
        }
        return decimal_from_python(period);
    };

    // Registered before the two derived classes, because pybind11 must know a base first. It has
    // no constructor in Python. Assigning to `start` or `jump` moves the position, while reading
    // either gives None.
    py::class_<Simulation>(m, "_Simulation",
                           "Context `t` of a waveform script: the current step and last command.")
        .def_property_readonly("data", &Simulation::data)
        .def_property_readonly("period",
                               [](const Simulation& s) { return decimal_to_python(s.period()); })
        .def_property("cstep", &Simulation::cstep, &Simulation::set_cstep)
        .def_property("lastcmd", &Simulation::lastcmd, &Simulation::set_lastcmd)
        .def_property(
            "start", [](const Simulation&) { return py::none(); },
            [](Simulation& s, const py::object& t) { s.set_start(decimal_from_python(t)); })
        .def_property(
            "jump", [](const Simulation&) { return py::none(); },
            [](Simulation& s, const py::object& t) { s.set_start(decimal_from_python(t)); })
        .def(
            "setv", [](Simulation& s, const py::object& v) { s.setv(value_from_python(v)); },
            py::arg("value"))
        .def(
            "delay",
            [](Simulation& s, const py::object& time) { s.delay(decimal_from_python(time)); },
            py::arg("time"))
        .def(
            "execute",
            [](const py::object& self, const std::string& text) { return execute(self, text); },
            py::arg("text"));

    py::class_<SimulationAnalog, Simulation>(m, "Simulation_ana")
        .def(py::init([period_from](const py::object& data, const py::object& period) {
                 return std::make_unique<SimulationAnalog>(data, period_from(period));
             }),
             py::arg("data"), py::arg("period"))
        .def_property("rampsteps", &SimulationAnalog::rampsteps, &SimulationAnalog::set_rampsteps)
        .def_property("ramp_time", &SimulationAnalog::rampsteps,
                      [](SimulationAnalog& s, const py::object& t) {
                          s.set_ramp_time(decimal_from_python(t));
                      })
        .def(
            "ramp",
            [](SimulationAnalog& s, const py::object& value, const py::object& time) {
                // None as the end value becomes NaN, which makes every step of the ramp NaN, the
                // current one included.
                s.ramp(value_from_python(value).value_or(std::numeric_limits<double>::quiet_NaN()),
                       optional_time(time));
            },
            py::arg("value"), py::arg("time") = py::none());

    py::class_<SimulationBinary, Simulation>(m, "Simulation_bin")
        .def(py::init([period_from](const py::object& data, const py::object& period) {
                 return std::make_unique<SimulationBinary>(data, period_from(period));
             }),
             py::arg("data"), py::arg("period"))
        .def_property("impsteps", &SimulationBinary::impsteps, &SimulationBinary::set_impsteps)
        .def_property("impuls_time", &SimulationBinary::impsteps,
                      [](SimulationBinary& s, const py::object& t) {
                          s.set_impuls_time(decimal_from_python(t));
                      })
        .def(
            "inpuls", [](SimulationBinary&, const py::object&, const py::object&) {},
            py::arg("value"), py::arg("time") = py::none());
}

} // namespace orv::scripting
