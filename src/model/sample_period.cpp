#include "model/sample_period.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"

namespace orv::model {

namespace {

const TimeUnit* find_unit(std::string_view unit) {
    for (const auto& u : TIME_UNITS) {
        if (u.key == unit) {
            return &u;
        }
    }
    return nullptr;
}

} // namespace

double time_unit_multiplier(std::string_view unit) {
    if (const TimeUnit* u = find_unit(unit)) {
        return u->multiplier;
    }
    throw KeyError("'" + std::string(unit) + "'");
}

bool is_time_unit(std::string_view unit) {
    return find_unit(unit) != nullptr;
}

SamplePeriod::SamplePeriod()
    : SamplePeriod(std::int64_t{0}, "ms", WholeTag{}) {}

SamplePeriod::SamplePeriod(std::int64_t value, std::string_view unit, WholeTag)
    : value_(static_cast<double>(value))
    , int_value_(value)
    , is_integer_(true)
    , unit_(unit)
    , multiplier_(time_unit_multiplier(unit)) {
    compute_period();
}

SamplePeriod::SamplePeriod(double value, std::string_view unit)
    : value_(value)
    , is_integer_(false)
    , unit_(unit)
    , multiplier_(time_unit_multiplier(unit)) {
    if (!std::isfinite(value)) {
        throw ValueError("SamplePeriod(value=" + repr_double(value) + ", unit=" + unit_ +
                         ") value must be a finite number");
    }
    // The truncated whole value, saturated: a double beyond the 64-bit range has no such value.
    constexpr double limit = 9223372036854775808.0; // 2^63
    int_value_ = value >= limit    ? std::numeric_limits<std::int64_t>::max()
                 : value <= -limit ? std::numeric_limits<std::int64_t>::min()
                                   : static_cast<std::int64_t>(value);
    log::get("signal")->warn("SamplePeriod(value={}, unit={}) value should be integer",
                             repr_double(value), unit_);
    compute_period();
}

void SamplePeriod::compute_period() {
    const Decimal value =
        is_integer_ ? Decimal::from_int(int_value_) : Decimal::from_double(value_);
    if (unit_ == "h") {
        // The hour's multiplier 1/3600 has no exact double; use the exact ratio so that one
        // hour equals 3600 s and time / period quotients do not fall just short of a whole.
        period_ = value * Decimal::from_int(3600);
    } else {
        period_ = value / Decimal::from_double(multiplier_);
    }
}

Decimal SamplePeriod::text_period() const {
    if (is_integer_) {
        return period_;
    }
    const Decimal value = Decimal::from_string(repr_double(value_));
    return unit_ == "h" ? value * Decimal::from_int(3600)
                        : value / Decimal::from_double(multiplier_);
}

double SamplePeriod::samples_per_second() const {
    if (value_ == 0.0) {
        throw ZeroDivisionError("float division by zero");
    }
    return multiplier_ / value_;
}

std::int64_t SamplePeriod::step_from_time(double seconds) const {
    if (value_ == 0.0) {
        throw ZeroDivisionError("float division by zero");
    }
    const double steps = seconds * multiplier_ / value_;
    // Truncation toward zero; the bounds are the doubles just inside the 64-bit range.
    if (!(steps > -9.2233720368547758e18 && steps < 9.2233720368547758e18)) {
        throw ValueError("time " + repr_double(seconds) + " s is outside the step range");
    }
    return static_cast<std::int64_t>(steps);
}

double SamplePeriod::time_from_step(std::int64_t step) const {
    return static_cast<double>(step) * value_ / multiplier_;
}

double SamplePeriod::time_from_step(double step) const {
    return step * value_ / multiplier_;
}

std::string SamplePeriod::repr() const {
    return (is_integer_ ? repr_int(int_value_) : repr_double(value_)) + unit_;
}

ExactStepTime::ExactStepTime(const SamplePeriod& period)
    : seconds_(period.text_period()) {
    // Up to 2^53 every whole number is a double, and 10^22 is the largest exact power of ten:
    // within these a step times the coefficient, divided or multiplied by the power, is
    // rounded once.
    constexpr std::int64_t exact_whole = std::int64_t{1} << 53;
    boost::multiprecision::cpp_int c = seconds_.coefficient();
    int e = seconds_.exponent();
    while (c != 0 && c % 10 == 0) {
        c /= 10;
        ++e;
    }
    if (c > exact_whole || e < -22 || e > 22) {
        return;
    }
    coefficient_ =
        seconds_.is_negative() ? -c.convert_to<std::int64_t>() : c.convert_to<std::int64_t>();
    exponent_ = e;
    for (int i = 0; i < std::abs(e); ++i) {
        power_ *= 10.0;
    }
    fast_ = true;
}

double ExactStepTime::operator()(std::int64_t step) const {
    if (fast_) {
        const __int128 p = static_cast<__int128>(step) * coefficient_;
        constexpr __int128 exact_whole = __int128{1} << 53;
        if (p <= exact_whole && p >= -exact_whole) {
            const auto whole = static_cast<double>(p);
            return exponent_ < 0 ? whole / power_ : whole * power_;
        }
    }
    return (Decimal::from_int(step) * seconds_).to_double();
}

std::int64_t rescale_step(std::int64_t step, const SamplePeriod& from, const SamplePeriod& to) {
    return (Decimal::from_int(step) * from.period() / to.period()).to_int();
}

namespace {

// Numerator coefficients and denominators up to this size keep the fast path exact: a step
// (at most 19 digits) times such a coefficient has at most 28 digits, and a quotient of at most
// 19 whole digits rounded to 28 digits moves by at most 5e-10, less than 1 / denominator.
constexpr std::int64_t small_coefficient = 1'000'000'000;

__int128 power_of_ten(int n) {
    __int128 p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

} // namespace

StepRescaler::StepRescaler(const SamplePeriod& from, const SamplePeriod& to)
    : from_(from)
    , to_(to) {
    const Decimal& a = from.period();
    const Decimal& b = to.period();
    if (b.is_zero() || a.is_negative() || b.is_negative() || a.coefficient() > small_coefficient ||
        b.coefficient() > small_coefficient) {
        return;
    }
    // a / b = ca * 10^ea / (cb * 10^eb): the power of ten goes to the numerator or the
    // denominator.
    const int shift = a.exponent() - b.exponent();
    if (shift > 20 || shift < -9) {
        return; // keeps numerator x step inside 128 bits
    }
    numerator_ = static_cast<__int128>(a.coefficient().convert_to<std::int64_t>()) *
                 power_of_ten(std::max(shift, 0));
    denominator_ = static_cast<__int128>(b.coefficient().convert_to<std::int64_t>()) *
                   power_of_ten(std::max(-shift, 0));
    fast_ = denominator_ <= small_coefficient;
}

std::int64_t StepRescaler::operator()(std::int64_t step) const {
    if (fast_) {
        const __int128 q = static_cast<__int128>(step) * numerator_ / denominator_;
        if (q >= std::numeric_limits<std::int64_t>::min() &&
            q <= std::numeric_limits<std::int64_t>::max()) {
            return static_cast<std::int64_t>(q);
        }
    }
    return rescale_step(step, from_, to_);
}

} // namespace orv::model
