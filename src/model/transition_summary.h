#pragma once
// What the measurements of a binary signal need over any step range, without a pass over its
// transitions: running counts of rising and falling edges and of the steps spent high, kept
// at every block of transitions, and the shortest and longest pulse of each block under a
// min/max summary. A range then costs two binary searches, the transitions of two partial
// blocks and a few summary nodes.
//
// Levels: 0 is low, any other number is high, NaN is neither. A rising edge is a transition
// from low to high, a falling edge one from high to low; the first transition (the level at
// step 0) is no edge. A pulse is the stretch between two consecutive edges: from transition i
// to transition i + 1 when both are edges.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/minmax_summary.h"
#include "model/transitions.h"

namespace orv::model {

inline bool is_high(const Level& v) {
    return v.value() != 0.0 && !v.is_nan();
}
inline bool is_low(const Level& v) {
    return v.value() == 0.0;
}

enum class EdgeKind { Any, Rising, Falling };

// Whether transition i (i >= 1) is an edge of the given kind; the first transition never is.
bool is_edge(const Transitions& data, std::size_t i, EdgeKind kind);
// The length in steps of the pulse starting at transition i, or none.
std::optional<std::int64_t> pulse_at(const Transitions& data, std::size_t i);

class TransitionSummary {
public:
    static constexpr std::size_t BLOCK = 64;

    TransitionSummary() = default;
    // The summary of these transitions. They are not kept: every query is given them again
    // and must be given the same list.
    explicit TransitionSummary(const Transitions& data);

    std::size_t size() const { return size_; }

    // Edges of a kind (Rising or Falling) among the transitions [0, i).
    std::int64_t edges_before(const Transitions& data, EdgeKind kind, std::size_t i) const;
    // The index of edge number k (from 0) of a kind; k must be below the total count.
    std::size_t nth_edge(const Transitions& data, EdgeKind kind, std::int64_t k) const;
    // Steps spent high from the first transition up to `step` (exclusive).
    std::int64_t high_steps_before(const Transitions& data, std::int64_t step) const;
    // The shortest and longest pulse starting at a transition of [i0, i1); empty() when none.
    MinMaxNan pulses(const Transitions& data, std::size_t i0, std::size_t i1) const;

    // Blocks of BLOCK transitions, and the shortest and longest pulse starting in block b (NaN
    // when none): for searches that skip blocks.
    std::size_t block_count() const { return pulse_min_.size(); }
    double block_shortest(std::size_t b) const { return pulse_min_[b]; }
    double block_longest(std::size_t b) const { return pulse_max_[b]; }

    std::size_t memory_bytes() const;

private:
    // Counts before the first transition of each block (one more entry than blocks).
    std::vector<std::int64_t> rising_;
    std::vector<std::int64_t> falling_;
    std::vector<std::int64_t> high_;
    std::vector<double> pulse_min_;
    std::vector<double> pulse_max_;
    MinMaxSummary min_summary_;
    MinMaxSummary max_summary_;
    std::size_t size_ = 0;
};

} // namespace orv::model
