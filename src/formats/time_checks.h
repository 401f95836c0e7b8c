#pragma once
// Checks of a time column (seconds): is it strictly increasing, and with a constant increment?
// Used by the CSV reader (check_timming2) and offered to further readers.

#include <cstddef>
#include <optional>
#include <span>

#include "model/sample_period.h"

namespace orv::formats {

struct TimeCheck {
    bool linear = false;  // constant increment within 1e-9 s
    double period_ms = 0; // the increment in milliseconds
    double offset_ms = 0; // the first time in milliseconds
};

// The CSV reader's check: the period is the increment as exactly as it can be told (see
// period_from_step()).
struct TimeCheck2 {
    bool linear = false;
    model::SamplePeriod period;
    double offset_ms = 0;
};

// At most this many mismatch messages are logged per check; a column of millions of uneven
// times would otherwise flood the log. One more line says that further ones were left out.
inline constexpr std::size_t max_mismatch_messages = 10;

// The period of a time step of `step` seconds, read from times of up to `magnitude` seconds:
// a whole number in the coarsest unit where the step is whole (1e-3 gives 1 ms, 1e-4 gives
// 100 us, 5e-5 gives 50 us, 2 gives 2 s), allowing for the rounding of times read as doubles;
// a step whole in no unit stays fractional milliseconds (and SamplePeriod logs it).
model::SamplePeriod period_from_step(double step, double magnitude);

// The walk of the checks over a time column, a stretch of values at a time (a column read in
// order gives its values as they come): from offset - increment on, every value must be above
// the one before it (TimeSequenceError "no increment between <previous> <value>" otherwise),
// and a step that differs from the increment by more than 1e-9 s is logged (at most
// max_mismatch_messages lines, at the given level) and makes the column not linear.
class TimeWalk {
public:
    enum class Level { Info, Warning };
    TimeWalk(double offset, double increment, const char* who, Level level);
    void add(std::span<const double> values);
    bool linear() const { return linear_; }
    double offset() const { return offset_; }
    double increment() const { return increment_; }

private:
    double offset_;
    double increment_;
    double previous_;
    const char* who_;
    Level level_;
    bool linear_ = true;
    std::size_t mismatches_ = 0;
};

// check_timming2 over a column read in order: the values added one stretch after another give
// the same result, the same errors and the same log lines as check_timming2 of all of them. The
// first stretch holds at least two values (IndexError otherwise).
class TimeCheck2Walk {
public:
    void add(std::span<const double> values);
    // Once every value is added (IndexError before any was).
    TimeCheck2 result() const;

private:
    std::optional<TimeWalk> walk_;
    double first_ = 0;
    double second_ = 0;
};

// offset = first value, increment = second - first. Fails with TimeSequenceError
// "no increment between <previous> <value>" as soon as a value is not above the one before
// (also for NaN and a non-positive first increment), and with IndexError for fewer than two
// values. Uneven steps are logged at info level and make the column not linear. The period
// comes from period_from_step().
TimeCheck2 check_timming2(std::span<const double> values);

// Requires a start at 0 ("check_timming() Time does not start with zero!, <first>") and data
// ("check_timming() Time data is empty. File is without data ???"); every uneven step is
// logged at critical level as missing time. Returns the increment in milliseconds.
double check_timming(std::span<const double> values);

// As check_timming2 with the increment taken as the smallest difference between neighbours,
// rounded to 6 decimal places; mismatches are warnings.
TimeCheck check_timming3(std::span<const double> values);

} // namespace orv::formats
