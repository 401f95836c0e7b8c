#pragma once
// Time units and the sample period: how long one step of a signal lasts.

#include <array>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/decimal.h"

namespace orv::model {

// A time unit and its multiplier: the number of such units in one second.
struct TimeUnit {
    std::string_view key;
    double multiplier;
};

// The only units the system knows, in this order.
inline constexpr std::array<TimeUnit, 6> TIME_UNITS{{
    {"h", 1.0 / 3600.0},
    {"s", 1.0},
    {"ms", 1000.0},
    {"us", 1000000.0},
    {"ns", 1000000000.0},
    {"ps", 1000000000000.0},
}};

// The multiplier of a unit key; an unknown key is a KeyError (a LookupError).
double time_unit_multiplier(std::string_view unit);
// Whether the key is one of TIME_UNITS.
bool is_time_unit(std::string_view unit);

// The duration of one step: a value and a unit key. The value remembers whether it was given
// as a whole number or as a floating value, so its text form is "50ms" or "50.0ms". Periods are
// immutable and compare by their exact length in seconds, `period()`.
class SamplePeriod {
public:
    // 0 ms: the period of an empty container.
    SamplePeriod();
    // A whole-number value.
    template <std::integral T>
    requires(!std::same_as<T, bool>) SamplePeriod(T value, std::string_view unit)
        : SamplePeriod(static_cast<std::int64_t>(value), unit, WholeTag{}) {}
    // A floating value: accepted, but logged ("... value should be integer"), because periods
    // are normally whole numbers of their unit. NaN and infinities are refused (ValueError).
    SamplePeriod(double value, std::string_view unit);

    // A plain number taken as milliseconds, as everywhere a period is expected.
    template <std::integral T>
    requires(!std::same_as<T, bool>) static SamplePeriod milliseconds(T value) {
        return SamplePeriod(value, "ms");
    }
    static SamplePeriod milliseconds(double value) { return SamplePeriod(value, "ms"); }

    // The value as a double (exact for whole values up to 2^53).
    double value() const { return value_; }
    // Whether the value was given as a whole number.
    bool value_is_integer() const { return is_integer_; }
    // The whole value (for a floating value: truncated toward zero).
    std::int64_t int_value() const { return int_value_; }
    const std::string& unit() const { return unit_; }
    double multiplier() const { return multiplier_; }

    // Length of one step in seconds: value / multiplier, exact to 28 significant digits.
    const Decimal& period() const { return period_; }
    // The same for the value as the text form shows it: a fractional value counts as its
    // shortest decimal, so 0.1 ms is exactly 0.0001 s (period() keeps the double's binary
    // value, 0.0001000000000000000055...). Equal to period() for whole values.
    Decimal text_period() const;
    // multiplier / value; a zero value is a ZeroDivisionError.
    double samples_per_second() const;

    // The step at a time: seconds * multiplier / value (the product first, then a double
    // division), truncated toward zero. A zero value is a ZeroDivisionError; a result outside
    // the step range is a ValueError.
    std::int64_t step_from_time(double seconds) const;
    // Seconds at a step: step * value as a double, divided by the multiplier.
    double time_from_step(std::int64_t step) const;
    // The same for a fractional step position.
    double time_from_step(double step) const;

    // "50ms", "1s", "0.02ms", "1.0ms", "5e-05ms".
    std::string repr() const;

    // Comparisons by `period()`: 1 s equals 1000 ms. There are deliberately no <= and >=.
    friend bool operator==(const SamplePeriod& a, const SamplePeriod& b) {
        return a.period_ == b.period_;
    }
    friend bool operator!=(const SamplePeriod& a, const SamplePeriod& b) { return !(a == b); }
    friend bool operator<(const SamplePeriod& a, const SamplePeriod& b) {
        return a.period_ < b.period_;
    }
    friend bool operator>(const SamplePeriod& a, const SamplePeriod& b) {
        return a.period_ > b.period_;
    }

private:
    struct WholeTag {};
    SamplePeriod(std::int64_t value, std::string_view unit, WholeTag);
    void compute_period();

    double value_ = 0.0;
    std::int64_t int_value_ = 0;
    bool is_integer_ = true;
    std::string unit_;
    double multiplier_ = 1000.0;
    Decimal period_;
};

// The step that lies at the same time in another period: step * from.period() / to.period() in
// exact decimals (the product first, so whole results stay whole), truncated toward zero.
// A zero `to` period is a ZeroDivisionError.
std::int64_t rescale_step(std::int64_t step, const SamplePeriod& from, const SamplePeriod& to);

// Seconds at a step as step x text_period(), exact and rounded once to the nearest double, so
// that times written as text come out as clean decimals: at 100 us step 3 is 0.0003 s, at
// 0.1 ms too (time_from_step() gives 0.00030000000000000003 there). Periods with a short
// decimal take one integer product and one correctly rounded division per step.
class ExactStepTime {
public:
    explicit ExactStepTime(const SamplePeriod& period);
    double operator()(std::int64_t step) const;

private:
    Decimal seconds_;
    bool fast_ = false;
    std::int64_t coefficient_ = 0; // seconds_ = coefficient_ x 10^exponent_ on the fast path
    int exponent_ = 0;
    double power_ = 1.0; // 10^|exponent_|, exact
};

// rescale_step() for many steps between the same two periods. When both periods have small
// decimal coefficients the ratio is kept as a fraction of whole numbers and each step costs one
// 128-bit multiplication and division, with the same results: the product step x from has at
// most 28 digits and so is exact, and the 28-digit quotient lies closer to the exact one than
// 1 / denominator, so it truncates to the same whole number. Other periods take the exact path.
// The periods must outlive the rescaler.
class StepRescaler {
public:
    StepRescaler(const SamplePeriod& from, const SamplePeriod& to);
    std::int64_t operator()(std::int64_t step) const;

private:
    const SamplePeriod& from_;
    const SamplePeriod& to_;
    bool fast_ = false;
    __int128 numerator_ = 0;
    __int128 denominator_ = 1;
};

} // namespace orv::model
