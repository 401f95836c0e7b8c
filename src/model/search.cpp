/*
 * Turns a start step and a direction into index bounds that leave out the start step itself, then
 * looks for the nearest hit inside them. Level and pulse searches ask a per-block summary which
 * blocks may hold a hit and test single items with scan() only there; the search for one
 * particular kind of edge works on edge counts, and stretches are scanned directly. A block test
 * may let through a block without a hit but must not reject one that has a hit, so level_may_hit()
 * has to change together with level_hit().
 */
#include "model/search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/asig.h"
#include "model/bsig.h"

namespace orv::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The first transition at or after `step`.
std::size_t first_at_or_after(const Transitions& data, std::int64_t step) {
    // Needs the transitions sorted by step. The result serves as the exclusive end of backward
    // searches: with transitions at 0, 10 and 20 and step 10 it is 1, so [0, 1) leaves out the one
    // at 10.
    return static_cast<std::size_t>(
        std::lower_bound(data.begin(), data.end(), step,
                         [](const Transition& t, std::int64_t s) { return t.step < s; }) -
        data.begin());
}

// The first (last) index of [lo, hi) for which hit(i) holds, or none.
template <class Hit>
std::optional<std::size_t> scan(std::size_t lo, std::size_t hi, bool forward, Hit hit) {
    if (forward) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (hit(i)) {
                return i;
            }
        }
    } else {
        // The test compares before it decrements, so the body sees hi - 1 down to lo and the
        // unsigned index is not used after wrapping, even for lo = 0.
        for (std::size_t i = hi; i-- > lo;) {
            if (hit(i)) {
                return i;
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool level_hit(LevelCondition condition, double level, double before, double x) {
    switch (condition) {
    case LevelCondition::Crossing:
        // The strict side is the earlier sample, so touching the level counts once: for 3, 5, 7
        // and level 5 the hit is at the 5, and the 7 is none because its predecessor is no longer
        // below.
        return (before < level && level <= x) || (before > level && level >= x);
    case LevelCondition::Above:
        // Written as a negation because it must hold for a NaN predecessor: a stretch that starts
        // after a NaN or at the first sample is a hit. `before <= level` would lose both.
        return x > level && !(before > level);
    case LevelCondition::Below:
        return x < level && !(before < level);
    case LevelCondition::Equal:
        return x == level && !(before == level);
    }
    return false;
}

bool level_may_hit(LevelCondition condition, double level, const MinMaxNan& r) {
    // The range has to count the sample before the block too, since a hit at the block's first
    // sample depends on it: for level 5, a block of 7s after a 3 begins with a crossing, which the
    // range 7 to 7 alone would rule out.
    switch (condition) {
    case LevelCondition::Crossing:
        return (r.mn < level && r.mx >= level) || (r.mx > level && r.mn <= level);
    case LevelCondition::Above:
        // The NaN flag stands for a predecessor that is not above: 7, NaN, 8 has its least value
        // above level 5, yet the 8 begins a new stretch.
        return r.mx > level && (r.mn <= level || r.has_nan);
    case LevelCondition::Below:
        return r.mn < level && (r.mx >= level || r.has_nan);
    case LevelCondition::Equal:
        // A block that holds nothing but the level has no place where a stretch begins, so some
        // other value or a NaN is required as well.
        return r.mn <= level && level <= r.mx && (r.mn < level || r.mx > level || r.has_nan);
    }
    return false;
}

std::optional<std::int64_t> find_level(const Asig& sig, LevelCondition condition, double level,
                                       std::int64_t from, bool forward) {
    const std::span<const double> x = sig.get_data();
    const auto n = static_cast<std::int64_t>(x.size());
    // The samples to look at: from + 1 ... n - 1 forward, 0 ... from - 1 backward.
    const std::int64_t lo = forward ? std::max<std::int64_t>(from + 1, 0) : 0;
    const std::int64_t hi = forward ? n : std::min(from, n);
    // Must come before the casts below: a negative or zero `hi` would turn into a huge unsigned
    // index.
    if (lo >= hi) {
        return std::nullopt;
    }
    const MinMaxSummary& summary = sig.minmax_summary();
    const auto may_hit = [&](const MinMaxNan& r) { return level_may_hit(condition, level, r); };
    const auto hit = [&](std::size_t j) {
        return level_hit(condition, level, j == 0 ? kNaN : x[j - 1], x[j]);
    };
    const std::size_t B = summary.block_size();
    std::size_t block = static_cast<std::size_t>(forward ? lo : hi - 1) / B;
    while (const auto b = summary.next_block(x, block, forward, may_hit)) {
        const std::size_t a = std::max(*b * B, static_cast<std::size_t>(lo));
        const std::size_t e = std::min((*b + 1) * B, static_cast<std::size_t>(hi));
        if (a < e) {
            // The range does not know the order of samples, so a block can pass and still have no
            // hit: 7, 3 after an 8 spans level 5 but never rises above it. The search then goes on
            // with the neighbouring block.
            if (const auto j = scan(a, e, forward, hit)) {
                return static_cast<std::int64_t>(*j);
            }
        }
        // Block numbers are unsigned, so stepping back from block 0 would wrap.
        if (!forward && *b == 0) {
            break;
        }
        block = forward ? *b + 1 : *b - 1;
    }
    return std::nullopt;
}

std::optional<std::int64_t> find_edge(const Bsig& sig, EdgeKind kind, std::int64_t from,
                                      bool forward) {
    const Transitions& data = sig.get_data();
    // Edges at transitions i0 and later lie after `from`; those before i0 lie before it.
    const std::size_t i0 = forward ? dig_bisect_right(data, from) : first_at_or_after(data, from);
    if (kind == EdgeKind::Any) {
        // Nearly every transition is an edge: look at the neighbours.
        const auto i =
            forward
                ? scan(i0, data.size(), true, [&](std::size_t j) { return is_edge(data, j, kind); })
                : scan(0, i0, false, [&](std::size_t j) { return is_edge(data, j, kind); });
        return i ? std::optional<std::int64_t>(data[*i].step) : std::nullopt;
    }
    const TransitionSummary& summary = sig.transition_summary();
    const std::int64_t before = summary.edges_before(data, kind, i0);
    // Edges of the kind are numbered from 0, so the count before i0 is also the number of the next
    // one. With 2 of 4 edges before i0, forward takes number 2 and backward number 1.
    const std::int64_t k = forward ? before : before - 1;
    if (k < 0 || k >= summary.edges_before(data, kind, data.size())) {
        return std::nullopt;
    }
    return data[summary.nth_edge(data, kind, k)].step;
}

std::optional<std::int64_t> find_pulse(const Bsig& sig, PulseCondition condition,
                                       std::int64_t steps, std::int64_t from, bool forward) {
    const Transitions& data = sig.get_data();
    const TransitionSummary& summary = sig.transition_summary();
    const auto wanted = [&](std::int64_t len) {
        return condition == PulseCondition::Longer ? len > steps : len < steps;
    };
    const auto hit = [&](std::size_t i) {
        const auto p = pulse_at(data, i);
        return p && wanted(*p);
    };
    // A block can hold a hit only when its longest (shortest) pulse is one.
    const auto block_may_hit = [&](std::size_t b) {
        const double v = condition == PulseCondition::Longer ? summary.block_longest(b)
                                                             : summary.block_shortest(b);
        // NaN has to be ruled out first, as converting it to an integer is undefined.
        return !std::isnan(v) && wanted(static_cast<std::int64_t>(v));
    };
    const std::size_t lo = forward ? dig_bisect_right(data, from) : 0;
    const std::size_t hi = forward ? data.size() : first_at_or_after(data, from);
    if (lo >= hi) {
        return std::nullopt;
    }
    constexpr std::size_t B = TransitionSummary::BLOCK;
    const std::size_t first_block = lo / B;
    const std::size_t last_block = (hi - 1) / B;
    // Counting n upward in both directions avoids an unsigned block number running below zero:
    // blocks 2 to 5 are visited backward as 5, 4, 3, 2.
    for (std::size_t n = 0; n <= last_block - first_block; ++n) {
        const std::size_t b = forward ? first_block + n : last_block - n;
        if (!block_may_hit(b)) {
            continue;
        }
        // The summary speaks for the whole block, so the end blocks are trimmed to [lo, hi); a
        // pulse outside the range may let a block through but is not returned.
        const std::size_t a = std::max(b * B, lo);
        const std::size_t e = std::min((b + 1) * B, hi);
        if (const auto i = scan(a, e, forward, hit)) {
            return data[*i].step;
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> find_stretch(const Transitions& data, std::int64_t from, bool forward) {
    const auto starts = [&](std::size_t i) {
        const double v = data[i].value.value();
        // A change between two non-zero levels continues the stretch: levels 0, 1, 2, 0, 1 have
        // starts at indexes 1 and 4. A level after NaN starts none, because NaN does not equal 0.
        return v != 0.0 && !std::isnan(v) && (i == 0 || data[i - 1].value.value() == 0.0);
    };
    const auto i = forward ? scan(dig_bisect_right(data, from), data.size(), true, starts)
                           : scan(0, first_at_or_after(data, from), false, starts);
    return i ? std::optional<std::int64_t>(data[*i].step) : std::nullopt;
}

} // namespace orv::model
