#pragma once
// Where the cursor can jump on one signal: the next or previous edge of a binary signal or
// crossing of a level by an analog one, the next or previous compare difference, and the
// conditions of the Find dialog. The searches themselves belong to the model (model/search.h);
// this adds what a signal carries beside its data (threshold, compare) and the units of the
// dialog (seconds).

#include <cstdint>
#include <optional>
#include <string>

#include "model/abstract_signal.h"
#include "model/transition_summary.h"

namespace orv::view {

// What to look for.
struct FindCondition {
    enum class Kind { Above, Below, Crossing, Equal, Edge, PulseLonger, PulseShorter };
    Kind kind = Kind::Crossing;
    // Above, Below, Crossing, Equal: the level in the signal's unit.
    double level = 0.0;
    // Edge: which edges.
    model::EdgeKind edge = model::EdgeKind::Any;
    // PulseLonger, PulseShorter: the time in seconds.
    double seconds = 0.0;
};

// Whether a kind of condition applies to a kind of signal (levels to analog signals, edges and
// pulses to binary ones).
bool applies(FindCondition::Kind kind, bool digital);

// The step of the first hit after `from` (forward) or of the last one before it, or none.
// A condition that does not apply to the signal finds nothing.
std::optional<std::int64_t> find_on(const model::AbstractSignal& sig,
                                    const FindCondition& condition, std::int64_t from,
                                    bool forward);

// The level a crossing search starts with: the signal's threshold when it has one, otherwise
// the middle of its value range (NaN without a number among its samples).
double default_level(model::AbstractSignal& sig);

// The next (previous) step where the signal starts to differ from its compared signal; none
// without a compare.
std::optional<std::int64_t> find_difference(const model::AbstractSignal& sig, std::int64_t from,
                                            bool forward);

} // namespace orv::view
