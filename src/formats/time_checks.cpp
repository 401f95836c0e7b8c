/*
 * Judges whether a column of times in seconds rises strictly and in even steps, and turns the step
 * into a sample period. check_timming2 and check_timming3 choose an increment in different ways,
 * then let a TimeWalk compare neighbouring values, throw where the order breaks and log uneven
 * steps. The walk keeps its last value and mismatch count between calls, so a column may arrive in
 * stretches, provided they come in order. check_timming runs a loop of its own, which logs how
 * much time is missing at a gap.
 */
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
// Just below the int64 limit of about 9.22e18, so the cast in period_from_step() cannot overflow.
constexpr double max_period_value = 9.2e18;

auto logger() {
    return log::get("timming");
}

// Python's round(x, ndigits): the correctly rounded decimal, ties to even on the exact value.
double round_digits(double x, int digits) {
    // Large enough for the longest finite double: 309 digits before the point, a sign, the point
    // and the 6 decimals asked for here.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", digits, x);
    return std::strtod(buf, nullptr);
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
    // The first unit that fits wins, so the order of TIME_UNITS decides whether a step of 2 s
    // comes out as 2 s or as 2000 ms.
    for (const model::TimeUnit& unit : model::TIME_UNITS) {
        // Hours: divide by 3600 rather than multiply by its inexact reciprocal.
        const double in_unit = unit.key == "h" ? step / 3600.0 : step * unit.multiplier;
        const double whole = std::nearbyint(in_unit);
        const double error = step_error * (unit.key == "h" ? 1.0 / 3600.0 : unit.multiplier);
        // The lower bound turns away steps that round to 0 in this unit, such as 0.001 in seconds,
        // as well as negative ones and NaN. Near 1000 s neighbouring doubles lie about 1.1e-13 s
        // apart, so a 1 ms step read there may miss the whole number by about 2.3e-10 ms and still
        // count as 1 ms.
        if (whole >= 1.0 && whole < max_period_value &&
            std::fabs(in_unit - whole) <= 2.0 * (error + ulp(in_unit))) {
            return model::SamplePeriod(static_cast<std::int64_t>(whole), unit.key);
        }
    }
    return model::SamplePeriod(step * 1000.0, "ms");
}

// Starting one increment before the offset lets the first value pass the same tests as the rest.
// It also exposes a bad increment at once: times 5, 3 give -2, the walk starts from 7, and 5 is
// not above it.
TimeWalk::TimeWalk(double offset, double increment, const char* who, Level level)
    : offset_(offset)
    , increment_(increment)
    , previous_(offset - increment)
    , who_(who)
    , level_(level) {}

void TimeWalk::add(std::span<const double> values) {
    for (const double value : values) {
        // Written as a negation so that NaN on either side throws too; `value <= previous_` would
        // let it through.
        if (!(value > previous_)) {
            throw TimeSequenceError(fmt::format("no increment between {} {}",
                                                repr_double(previous_), repr_double(value)));
        }
        // Measured from the value before, not from an ideal grid, so one gap counts once: with an
        // increment of 0.1, the times 0, 0.1, 0.3, 0.4 mismatch only at 0.3.
        if (std::fabs(value - previous_ - increment_) > tolerance) {
            // At most so many lines, and one that says when they stop.
            if (mismatches_ < max_mismatch_messages) {
                const std::string text =
                    fmt::format("{}() time mismatch!{} {} -> {} while increment is:{} ", who_,
                                level_ == Level::Warning ? " " : "", repr_double(previous_),
                                repr_double(value), repr_double(increment_));
                if (level_ == Level::Warning) {
                    logger()->warn(text);
                } else {
                    logger()->info(text);
                }
            } else if (mismatches_ == max_mismatch_messages) {
                logger()->info("{}: further time mismatches not logged", who_);
            }
            // Counts on past the limit, so the equality above holds for the eleventh mismatch
            // alone and the notice appears once.
            ++mismatches_;
            linear_ = false;
        }
        previous_ = value;
    }
}

void TimeCheck2Walk::add(std::span<const double> values) {
    // Only the first stretch sets offset and increment. Its two values are then walked as well,
    // which is what catches a first step that is zero, negative or NaN.
    if (!walk_) {
        need_two(values);
        first_ = values[0];
        second_ = values[1];
        walk_.emplace(values[0], values[1] - values[0], "check_timming2", TimeWalk::Level::Info);
    }
    walk_->add(values);
}

TimeCheck2 TimeCheck2Walk::result() const {
    if (!walk_) {
        throw IndexError("time column has fewer than two values");
    }
    // A period beyond the whole-number range of periods is no usable time axis.
    const double period_ms = walk_->increment() * 1000.0;
    // Infinite times can get through the walk: 0 followed by +inf rises, and its distance is NaN,
    // which is not above the tolerance. The infinite increment is stopped here.
    if (!(std::fabs(period_ms) < max_period_value)) {
        throw TimeSequenceError("time increment too large: " + repr_double(period_ms / 1000.0));
    }
    // The step was taken from these two times, so the larger one bounds its rounding error; later
    // times play no part.
    const double magnitude = std::max(std::fabs(first_), std::fabs(second_));
    return {walk_->linear(), period_from_step(walk_->increment(), magnitude),
            walk_->offset() * 1000.0};
}

TimeCheck2 check_timming2(std::span<const double> values) {
    TimeCheck2Walk walk;
    walk.add(values);
    return walk.result();
}

TimeCheck check_timming3(std::span<const double> values) {
    need_two(values);
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double d = values[i] - values[i - 1];
        // Once NaN is stored it stays, since no later difference compares below it, and the walk
        // then throws at its first value.
        if (d < smallest || std::isnan(d)) {
            smallest = d;
        }
    }
    // Removes the noise of subtraction: 0.3 - 0.2 gives 0.09999999999999998, which becomes 0.1.
    const double increment = round_digits(smallest, 6);
    TimeWalk walk(values[0], increment, "check_timming3", TimeWalk::Level::Warning);
    walk.add(values);
    return {walk.linear(), increment * 1000.0, values[0] * 1000.0};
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
    std::size_t mismatches = 0;
    for (const double value : values) {
        // Signed, and zero for an even step: after 0, 0.1, 0.2 a value of 0.5 is reported as
        // 0.200s missing.
        const double distance = value - (previous + increment);
        if (std::fabs(distance) > tolerance) {
            if (mismatches < max_mismatch_messages) {
                logger()->critical(
                    "check_timming() missing {:.3f}s {} -> {} while increment is:{} ", distance,
                    repr_double(previous), repr_double(value), repr_double(increment));
            } else if (mismatches == max_mismatch_messages) {
                logger()->info("check_timming: further time mismatches not logged");
            }
            ++mismatches;
        }
        previous = value;
    }
    return increment * 1000.0;
}

} // namespace orv::formats
