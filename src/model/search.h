#pragma once
// Searches along one signal from a step, forward (the first hit after the step) or backward
// (the last hit before it): level conditions on analog samples, edges and pulses of binary
// signals, and the stretches of a highlight list. Analog searches skip every block of the
// min/max summary that cannot hold a hit, so a search over a hundred million samples reads
// only the few blocks where the level is reached.

#include <cstdint>
#include <optional>

#include "model/minmax_summary.h"
#include "model/transition_summary.h"
#include "model/transitions.h"

namespace orv::model {

class Asig;
class Bsig;

// Where an analog signal meets a level. A hit is the step at which a stretch meeting the
// condition begins: Above (the sample is above the level and the one before is not), Below,
// Equal; Crossing: the sample before lies on one side of the level and this sample on it or
// beyond (from below: before < level <= sample; from above: before > level >= sample). NaN
// samples are on no side and cross nothing.
enum class LevelCondition { Crossing, Above, Below, Equal };

// Whether sample x, after the sample `before` (NaN for the first sample), is a hit.
bool level_hit(LevelCondition condition, double level, double before, double x);
// Whether samples with this least and greatest value (and NaN flag) may hold a hit.
bool level_may_hit(LevelCondition condition, double level, const MinMaxNan& range);

std::optional<std::int64_t> find_level(const Asig& sig, LevelCondition condition, double level,
                                       std::int64_t from, bool forward);

// The next (previous) edge of a kind strictly after (before) `from`.
std::optional<std::int64_t> find_edge(const Bsig& sig, EdgeKind kind, std::int64_t from,
                                      bool forward);

// The start of the next (previous) pulse (see transition_summary.h) starting strictly after
// (before) `from` that is longer (or shorter) than `steps`.
enum class PulseCondition { Longer, Shorter };
std::optional<std::int64_t> find_pulse(const Bsig& sig, PulseCondition condition,
                                       std::int64_t steps, std::int64_t from, bool forward);

// In a highlight list (level 0 = nothing): the step where the next (previous) stretch of a
// non-zero level begins, strictly after (before) `from`.
std::optional<std::int64_t> find_stretch(const Transitions& data, std::int64_t from, bool forward);

} // namespace orv::model
