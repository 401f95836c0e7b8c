/*
 * Turns a request to move the cursor into a search by the model and hands back the step found, or
 * none. find_on() first drops conditions that do not fit the kind of signal, then translates the
 * rest: levels go to find_level(), edges to find_edge(), and pulse times, made into step counts by
 * pulse_limit(), to find_pulse(). find_difference() searches the highlight data of a compare
 * instead of the samples. No state is kept between calls.
 */
#include "view/navigation.h"

#include <cmath>
#include <limits>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/search.h"
#include "render/highlight.h"
#include "render/threshold.h"

namespace orv::view {

namespace {

using Kind = FindCondition::Kind;

// Pulses of `steps` steps are longer than `seconds` from the returned count on (Longer), or
// shorter below it (Shorter), so that the comparison holds in time.
std::int64_t pulse_limit(const model::AbstractSignal& sig, double seconds, bool longer) {
    // Example with steps of 1 s, if 2.5 s gives step 2: Longer takes 2, so a pulse needs 3 steps;
    // Shorter takes 3, since 2 steps last 2 s and must still count as shorter.
    const std::int64_t steps = sig.step_from_time(seconds);
    if (longer || sig.time_from_step(steps) >= seconds) {
        return steps;
    }
    return steps + 1;
}

} // namespace

bool applies(Kind kind, bool digital) {
    switch (kind) {
    case Kind::Above:
    case Kind::Below:
    case Kind::Crossing:
    case Kind::Equal:
        return !digital;
    case Kind::Edge:
    case Kind::PulseLonger:
    case Kind::PulseShorter:
        return digital;
    }
    return false;
}

std::optional<std::int64_t> find_on(const model::AbstractSignal& sig,
                                    const FindCondition& condition, std::int64_t from,
                                    bool forward) {
    if (!applies(condition.kind, sig.isdigital())) {
        return std::nullopt;
    }
    if (!sig.isdigital()) {
        const auto& a = static_cast<const model::Asig&>(sig);
        const model::LevelCondition level =
            condition.kind == Kind::Above   ? model::LevelCondition::Above
            : condition.kind == Kind::Below ? model::LevelCondition::Below
            : condition.kind == Kind::Equal ? model::LevelCondition::Equal
                                            : model::LevelCondition::Crossing;
        return model::find_level(a, level, condition.level, from, forward);
    }
    const auto& b = static_cast<const model::Bsig&>(sig);
    if (condition.kind == Kind::Edge) {
        return model::find_edge(b, condition.edge, from, forward);
    }
    const bool longer = condition.kind == Kind::PulseLonger;
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // negative times.
    if (!(condition.seconds >= 0.0) || std::isinf(condition.seconds)) {
        return std::nullopt;
    }
    return model::find_pulse(
        b, longer ? model::PulseCondition::Longer : model::PulseCondition::Shorter,
        pulse_limit(sig, condition.seconds, longer), from, forward);
}

double default_level(model::AbstractSignal& sig) {
    if (const auto t = std::dynamic_pointer_cast<render::Threshold>(sig.threshold())) {
        return t->threshold;
    }
    const model::MinMax range = sig.get_min_and_max(true);
    // A range of -1 to 3 gives -1 + 4 / 2 = 1.
    return range.min + (range.max - range.min) / 2.0;
}

std::optional<std::int64_t> find_difference(const model::AbstractSignal& sig, std::int64_t from,
                                            bool forward) {
    const auto compare = std::dynamic_pointer_cast<render::Highlight>(sig.compare());
    if (!compare || !compare->data()) {
        return std::nullopt;
    }
    return model::find_stretch(*compare->data(), from, forward);
}

} // namespace orv::view
