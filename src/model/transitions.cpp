/*
 * Turns per-step levels into transition lists, finds the transition in force at a step, and gives
 * levels their texts. The lookups bisect on the step, so a list must be sorted by step;
 * val_idx_edge() is the bisection moved back by one.
 */
#include "model/transitions.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "base/num_text.h"

namespace orv::model {

Level Level::to_bit() const {
    // NaN differs from 0.0, so without this test it would become 1.
    if (is_nan()) {
        return Level(value_);
    }
    return Level(value_ != 0.0 ? 1 : 0);
}

std::string Level::repr() const {
    switch (kind_) {
    case Kind::Bool:
        return repr_bool(value_ != 0.0);
    case Kind::Int:
        return repr_int(static_cast<std::int64_t>(value_));
    case Kind::Float:
        break;
    }
    return repr_double(value_);
}

std::string level_text(const std::optional<Level>& level) {
    if (!level || level->is_nan()) {
        return "x";
    }
    const double v = level->value();
    // Whole numbers without a decimal point, whatever kind holds them (within the range where
    // every double is whole, 2^53).
    if (v == std::trunc(v) && std::fabs(v) < 0x1p53) {
        return repr_int(static_cast<std::int64_t>(v));
    }
    return repr_double(v);
}

// For steps 0, 10, 25, x = 10 gives 2 and x = 9 gives 1.
std::size_t dig_bisect_right(const Transitions& data, std::int64_t x, std::int64_t lo,
                             std::optional<std::int64_t> hi) {
    if (lo < 0) {
        throw ValueError("lo must be non-negative");
    }
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t top = std::min(hi.value_or(size), size);
    // An empty range gives lo back, even beyond the list's end, before any iterator is formed from
    // it.
    if (lo >= top) {
        return static_cast<std::size_t>(lo);
    }
    const auto first = data.begin() + lo;
    const auto last = data.begin() + top;
    const auto it = std::upper_bound(
        first, last, x, [](std::int64_t v, const Transition& t) { return v < t.step; });
    return static_cast<std::size_t>(it - data.begin());
}

ValIdxEdge val_idx_edge(const Transitions& data, std::int64_t step) {
    const std::size_t pos = dig_bisect_right(data, step);
    if (pos == 0) {
        return {std::nullopt, std::nullopt, false};
    }
    const std::size_t index = pos - 1;
    // Among pairs on the same step the last one wins.
    return {data[index].value, index, data[index].step == step};
}

Transitions make_transitions(std::span<const Level> values) {
    if (values.empty()) {
        throw IndexError("make_transitions needs at least one value");
    }
    Transitions out;
    Level last = values[0];
    out.push_back({0, last});
    for (std::size_t i = 1; i < values.size(); ++i) {
        // Levels compare as numbers: 0, 0, 1, 1 gives (0, 0), (2, 1), true followed by 1 adds
        // nothing, and every NaN adds a pair.
        if (!(values[i] == last)) {
            out.push_back({static_cast<std::int64_t>(i), values[i]});
        }
        last = values[i];
    }
    return out;
}

} // namespace orv::model
