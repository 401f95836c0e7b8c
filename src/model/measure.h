#pragma once
// Measurements of one signal over a span of steps, answered from the signal's summaries
// (min/max, running sums, transition counts), so a span of any length costs about the same.

#include <cstdint>
#include <optional>

#include "model/transitions.h"

namespace orv::model {

class Asig;
class Bsig;

// An analog signal over the samples lo ... hi, both included. Values are NaN where there is
// nothing to measure (no sample, or no sample that is a number).
struct AnalogMeasure {
    // The samples at lo and at hi, and hi's minus lo's.
    double start = 0.0;
    double end = 0.0;
    double delta = 0.0;
    // Over the samples that are numbers.
    double min = 0.0;
    double max = 0.0;
    double peak_to_peak = 0.0;
    double mean = 0.0;
    double rms = 0.0;
    // Population standard deviation (divided by the count, as numpy's std()).
    double stddev = 0.0;
    std::int64_t samples = 0;
    std::int64_t nan_count = 0;
};

// The span's ends in any order; steps past the samples are left out.
AnalogMeasure measure_analog(const Asig& sig, std::int64_t lo, std::int64_t hi);

// A binary signal over the steps lo ... hi (the span lasts hi - lo steps).
struct BinaryMeasure {
    // The levels in force at lo and at hi (none before the first transition).
    std::optional<Level> start;
    std::optional<Level> end;
    // Edges at the steps lo ... hi, both included.
    std::int64_t rising = 0;
    std::int64_t falling = 0;
    // Steps lo ... hi - 1 at a high level, and their share of the span (NaN for an empty span).
    std::int64_t high_steps = 0;
    double duty = 0.0;
    // Mean distance of the rising edges in steps (NaN with fewer than two).
    double period_steps = 0.0;
    // Shortest and longest pulse lying wholly within the span (between two edges).
    std::optional<std::int64_t> shortest_pulse;
    std::optional<std::int64_t> longest_pulse;
};

BinaryMeasure measure_binary(const Bsig& sig, std::int64_t lo, std::int64_t hi);

} // namespace orv::model
