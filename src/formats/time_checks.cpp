#include "formats/time_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"

namespace orv::formats {

namespace {

constexpr double tolerance = 1e-9; // seconds
constexpr double max_period_value = 9.2e18;

auto logger() {
    return log::get("timming");
}

// Python's round(x, ndigits): the correctly rounded decimal, ties to even on the exact value.
double round_digits(double x, int digits) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return std::strtod(buf, nullptr);
}

// Counts mismatch messages and says once when it stops logging them.
class MismatchLog {
public:
    explicit MismatchLog(const char* who)
        : who_(who) {}
    template <class F>
    void add(F&& log_one) {
        if (count_ < max_mismatch_messages) {
            log_one();
        } else if (count_ == max_mismatch_messages) {
            logger()->info("{}: further time mismatches not logged", who_);
        }
        ++count_;
    }

private:
    const char* who_;
    std::size_t count_ = 0;
};

enum class MismatchLevel { Info, Warning };

TimeCheck walk(std::span<const double> values, double increment, const char* who,
               MismatchLevel level) {
    TimeCheck r;
    r.linear = true;
    const double offset = values[0];
    double previous = offset - increment;
    MismatchLog mismatches(who);
    for (const double value : values) {
        if (!(value > previous)) {
            throw TimeSequenceError(fmt::format("no increment between {} {}", repr_double(previous),
                                                repr_double(value)));
        }
        if (std::fabs(value - previous - increment) > tolerance) {
            mismatches.add([&] {
                const std::string text =
                    fmt::format("{}() time mismatch!{} {} -> {} while increment is:{} ", who,
                                level == MismatchLevel::Warning ? " " : "", repr_double(previous),
                                repr_double(value), repr_double(increment));
                if (level == MismatchLevel::Warning) {
                    logger()->warn(text);
                } else {
                    logger()->info(text);
                }
            });
            r.linear = false;
        }
        previous = value;
    }
    r.period_ms = increment * 1000.0;
    r.offset_ms = offset * 1000.0;
    return r;
}

void need_two(std::span<const double> values) {
    if (values.size() < 2) {
        throw IndexError("time column has fewer than two values");
    }
}

// The distance from v to the next double away from zero.
double ulp(double v) {
    const double a = std::fabs(v);
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
}

} // namespace

model::SamplePeriod period_from_step(double step, double magnitude) {
    // Each time was rounded to a double when read, so the step is off by up to about one unit
    // in the last place of the larger time (and of the step itself); twice that is allowed.
    const double step_error = ulp(magnitude) + ulp(step);
    for (const model::TimeUnit& unit : model::TIME_UNITS) {
        // Hours: divide by 3600 rather than multiply by its inexact reciprocal.
        const double in_unit = unit.key == "h" ? step / 3600.0 : step * unit.multiplier;
        const double whole = std::nearbyint(in_unit);
        const double error = step_error * (unit.key == "h" ? 1.0 / 3600.0 : unit.multiplier);
        if (whole >= 1.0 && whole < max_period_value &&
            std::fabs(in_unit - whole) <= 2.0 * (error + ulp(in_unit))) {
            return model::SamplePeriod(static_cast<std::int64_t>(whole), unit.key);
        }
    }
    return model::SamplePeriod(step * 1000.0, "ms");
}

TimeCheck2 check_timming2(std::span<const double> values) {
    need_two(values);
    const TimeCheck r = walk(values, values[1] - values[0], "check_timming2", MismatchLevel::Info);
    // A period beyond the whole-number range of periods is no usable time axis.
    if (!(std::fabs(r.period_ms) < max_period_value)) {
        throw TimeSequenceError("time increment too large: " + repr_double(r.period_ms / 1000.0));
    }
    const double magnitude = std::max(std::fabs(values[0]), std::fabs(values[1]));
    return {r.linear, period_from_step(values[1] - values[0], magnitude), r.offset_ms};
}

TimeCheck check_timming3(std::span<const double> values) {
    need_two(values);
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        if (d < smallest || std::isnan(d)) {
            smallest = d;
        }
    }
    return walk(values, round_digits(smallest, 6), "check_timming3", MismatchLevel::Warning);
}

double check_timming(std::span<const double> values) {
    if (values.empty()) {
        throw TimeSequenceError("check_timming() Time data is empty. File is without data ???");
    }
    if (values[0] != 0) {
        throw TimeSequenceError(fmt::format("check_timming() Time does not start with zero!, {}",
                                            repr_double(values[0])));
    }
    need_two(values);
    const double increment = values[1] - values[0];
    double previous = values[0] - increment;
    MismatchLog mismatches("check_timming");
    for (const double value : values) {
        const double distance = value - (previous + increment);
        if (std::fabs(distance) > tolerance) {
            mismatches.add([&] {
                logger()->critical(
                    "check_timming() missing {:.3f}s {} -> {} while increment is:{} ", distance,
                    repr_double(previous), repr_double(value), repr_double(increment));
            });
        }
        previous = value;
    }
    return increment * 1000.0;
}

} // namespace orv::formats
