#pragma once
// The waveform-script runtime: the context `t` of a Script-page script and its commands setv,
// delay, ramp and inpuls, which draw a signal step by step from a start time.
//
// Simulation (Python `_Simulation`) keeps the current step and the last command and writes
// through a SimulationTarget: the value array of an analog signal (SimulationAnalog, Python
// `Simulation_ana`) or the binary signal itself (SimulationBinary, `Simulation_bin`). Times are
// turned into steps in decimal arithmetic: the whole part (toward zero) of time / period, so a
// time that is a whole multiple of the period gives exactly that many steps (3 s at 50 ms is
// 60, never 59). A float time counts as its shortest round-trip text (0.15 s is 3 steps of
// 50 ms, although the double 0.15 lies a little below 0.15).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include "model/decimal.h"
#include "scripting/script_stop.h"

namespace orv::scripting {

namespace py = pybind11;

// What the commands write: a value per step. No value (std::nullopt) is NaN on an analog
// target and "no level" on a binary one.
class SimulationTarget {
public:
    virtual ~SimulationTarget() = default;
    virtual std::int64_t size() const = 0;
    virtual std::optional<double> get(std::int64_t step) const = 0;
    virtual void set(std::int64_t step, std::optional<double> value) = 0;
};

// The target for a Python object: a writeable 1-D float64 numpy array is written directly,
// anything else through its len, item reading and item assignment (a Bsig, a list).
std::unique_ptr<SimulationTarget> make_target(const py::object& data);

class Simulation {
public:
    Simulation(py::object data, std::unique_ptr<SimulationTarget> target, model::Decimal period);
    virtual ~Simulation() = default;

    const py::object& data() const { return data_; }
    const model::Decimal& period() const { return period_; }
    std::int64_t cstep() const { return cstep_; }
    void set_cstep(std::int64_t step) { cstep_ = step; }
    const std::optional<std::string>& lastcmd() const { return lastcmd_; }
    void set_lastcmd(std::optional<std::string> cmd) { lastcmd_ = std::move(cmd); }

    // The whole part of seconds / period. A period of 0 is a ZeroDivisionError.
    std::int64_t steps(const model::Decimal& seconds) const;
    // `start` and `jump`: the current step becomes the steps of the time.
    void set_start(const model::Decimal& seconds);

    void setv(std::optional<double> value);
    void delay(const model::Decimal& seconds);

protected:
    std::optional<double> read(std::int64_t step) const;
    void write(std::int64_t step, std::optional<double> value);

    py::object data_;
    std::unique_ptr<SimulationTarget> target_;
    model::Decimal period_;
    std::int64_t cstep_ = 0;
    std::optional<std::string> lastcmd_;
};

class SimulationAnalog : public Simulation {
public:
    // `data` is the signal's value array (writes land in the signal).
    SimulationAnalog(py::object data, model::Decimal period);

    std::int64_t rampsteps() const { return rampsteps_; }
    void set_rampsteps(std::int64_t steps) { rampsteps_ = steps; }
    void set_ramp_time(const model::Decimal& seconds) { rampsteps_ = steps(seconds); }

    // Ramp from the value at the current step to `value` over the steps of `seconds`, or over
    // `rampsteps` when no time or 0 is given. A length of 0 is a ZeroDivisionError.
    void ramp(double value, const std::optional<model::Decimal>& seconds);

private:
    std::int64_t rampsteps_ = 0;
};

class SimulationBinary : public Simulation {
public:
    // `data` is the binary signal itself (writes go through its item assignment).
    SimulationBinary(py::object data, model::Decimal period);

    std::int64_t impsteps() const { return impsteps_; }
    void set_impsteps(std::int64_t steps) { impsteps_ = steps; }
    void set_impuls_time(const model::Decimal& seconds) { impsteps_ = steps(seconds); }

    // Accepted and changes nothing.
    void inpuls(double value, const std::optional<model::Decimal>& seconds);

private:
    std::int64_t impsteps_ = 0;
};

// Runs a Script-page text with the context `t` = `simulation` (the Python object of a
// Simulation) and its command names in the local namespace, the built-in names alone in the
// global one. A failure is logged to the logger "script": the text at DEBUG, the error with its
// traceback at ERROR; the user's stop (`stop_asked`, see run_and_report) at INFO. Returns
// whether the script ran to its end.
bool execute(const py::object& simulation, const std::string& text,
             const StopAsked& stop_asked = {});

// A number given by a script (int, float, decimal.Decimal, or their text) as an exact decimal.
// Floats count as their shortest round-trip text.
model::Decimal decimal_from_python(const py::handle& value);

// Defines _Simulation, Simulation_ana and Simulation_bin in `module`.
void define_simulation(py::module_& module);

} // namespace orv::scripting
