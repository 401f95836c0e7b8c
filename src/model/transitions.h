#pragma once
// Levels and transition lists of binary signals (and of highlight ranges, which use the same
// form): an ordered list of (step, level) pairs, each level holding from its step on.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <vector>

namespace orv::model {

// A level as stored: a boolean (false/true), a whole number (0, 1, 2 ...) or a floating value
// (NaN marks a missing value). Levels compare as numbers, so true equals 1, and NaN equals
// nothing, itself included. The kind only decides repr(): "True", "1", "nan", "0.5"; what the
// user sees is level_text().
class Level {
public:
    enum class Kind : std::uint8_t { Bool, Int, Float };

    // false
    constexpr Level() = default;
    constexpr Level(bool value)
        : value_(value ? 1.0 : 0.0)
        , kind_(Kind::Bool) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) constexpr Level(T value)
        : value_(static_cast<double>(value))
        , kind_(Kind::Int) {}
    constexpr Level(double value)
        : value_(value)
        , kind_(Kind::Float) {}
    static constexpr Level nan() { return Level(std::numeric_limits<double>::quiet_NaN()); }

    constexpr double value() const { return value_; }
    constexpr Kind kind() const { return kind_; }
    bool is_nan() const { return std::isnan(value_); }
    // The level as the whole number 0 or 1 (any non-zero number is 1); NaN stays NaN.
    Level to_bit() const;
    // Same number and same kind.
    constexpr bool same_as(const Level& other) const {
        return kind_ == other.kind_ &&
               (value_ == other.value_ || (value_ != value_ && other.value_ != other.value_));
    }
    // "False", "True", "0", "1", "nan", "0.5".
    std::string repr() const;

    friend constexpr bool operator==(const Level& a, const Level& b) {
        return a.value_ == b.value_;
    }

private:
    double value_ = 0.0;
    Kind kind_ = Kind::Bool;
};

// From this step on the level is `value`.
struct Transition {
    std::int64_t step = 0;
    Level value;

    // Same step and same level as numbers (a NaN level equals nothing).
    friend bool operator==(const Transition&, const Transition&) = default;
};

using Transitions = std::vector<Transition>;

// The text of a level wherever one is shown (the value at the cursor, the data view, the
// measurements and what they copy): "0" and "1" whatever the kind (false, 0, 0.0), and "x" for
// no level, before the first transition or NaN, as waveform viewers show it. Another level (a
// script may set a 2) is its number in the shortest form: "2", "0.5".
std::string level_text(const std::optional<Level>& level);

// A pair as given to a binary signal's constructor: the level may be absent (becomes NaN).
struct RawTransition {
    std::int64_t step = 0;
    std::optional<Level> value;
};

// Right bisection over the pairs' steps between lo and hi (default: the list's end): the first
// index whose step is greater than x. A negative lo is a ValueError "lo must be non-negative".
std::size_t dig_bisect_right(const Transitions& data, std::int64_t x, std::int64_t lo = 0,
                             std::optional<std::int64_t> hi = std::nullopt);

// The level in force at a step, the index of the pair giving it and whether that pair lies
// exactly on the step. Before the first pair: (none, none, false).
struct ValIdxEdge {
    std::optional<Level> value;
    std::optional<std::size_t> index;
    bool edge = false;
};
ValIdxEdge val_idx_edge(const Transitions& data, std::int64_t step);

// Per-step values to transitions: (0, first value), then (i, value) wherever a value differs
// from the one before (NaN differs from everything). An empty input is a ValueError.
Transitions make_transitions(std::span<const Level> values);

// The same for any range of values convertible to Level (bools, whole numbers, doubles).
template <std::ranges::input_range R>
requires std::convertible_to<std::ranges::range_value_t<R>, Level>
    Transitions make_transitions(const R& values) {
    Transitions out;
    auto it = std::ranges::begin(values);
    const auto end = std::ranges::end(values);
    if (it == end) {
        make_transitions(std::span<const Level>{}); // throws the empty-input error
    }
    Level last = Level(*it);
    out.push_back({0, last});
    std::int64_t i = 1;
    for (++it; it != end; ++it, ++i) {
        const Level v = Level(*it);
        if (!(v == last)) {
            out.push_back({i, v});
        }
        last = v;
    }
    return out;
}

} // namespace orv::model
