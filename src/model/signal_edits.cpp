/*
 * Overwrites, ramps, shifts, scales or sets the level of a span of signal steps in place, and
 * keeps earlier data on a stack so that changes can be taken back. The edit functions neither
 * check their span nor record anything for undo: a caller first limits the span with clamp_span,
 * then calls EditUndo::push, then edits. push and undo share the snapshot stack, its running byte
 * count and one spare sample buffer that passes from a finished snapshot to the next. Analog
 * signals are saved as samples, digital ones as transitions.
 */
#include "model/signal_edits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/log.h"
#include "base/physical_memory.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::model {

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return log::get("sig_editor");
}

// The span must already lie within the stored samples, because subspan does not check its bounds.
std::span<double> samples_of(Asig& sig, StepSpan span) {
    return sig.get_data().subspan(static_cast<std::size_t>(span.first),
                                  static_cast<std::size_t>(span.size()));
}

std::span<const double> samples_of(const Asig& sig, StepSpan span) {
    return sig.get_data().subspan(static_cast<std::size_t>(span.first),
                                  static_cast<std::size_t>(span.size()));
}

std::string megabytes(std::size_t bytes) {
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

} // namespace

std::optional<StepSpan> clamp_span(const AbstractSignal& sig, std::int64_t s0, std::int64_t s1) {
    std::int64_t steps = sig.nbsteps();
    if (!sig.isdigital()) {
        steps = std::min(steps, sig.len());
    }
    // Has to come before the clamp: with no steps the upper bound would be -1, below the lower
    // bound 0, which std::clamp does not allow.
    if (steps <= 0) {
        return std::nullopt;
    }
    const auto clamp = [steps](std::int64_t s) {
        return std::clamp<std::int64_t>(s, 0, steps - 1);
    };
    // Each edge is limited on its own. With 100 steps, edges 120 and -5 give 0 to 99, while 120
    // and 130 both land on step 99 and give a span of one step.
    return StepSpan{clamp(std::min(s0, s1)), clamp(std::max(s0, s1))};
}

void fill_span(Asig& sig, StepSpan span, double value) {
    std::ranges::fill(samples_of(sig, span), value);
    sig.taint();
}

void ramp_span(Asig& sig, StepSpan span, double start, double end) {
    // This counts intervals, one fewer than the steps written. For steps 10 to 14 from 0 to 8 it
    // is 4, the increment is 2, and the five samples become 0, 2, 4, 6, 8.
    const std::int64_t length = span.last - span.first;
    if (length == 0) {
        return;
    }
    const double increment = (end - start) / static_cast<double>(length);
    double* p = sig.get_data().data() + span.first;
    for (std::int64_t i = 0; i <= length; ++i) {
        // Computed from the index instead of by repeated addition, so rounding errors do not build
        // up along a long span.
        p[i] = start + increment * static_cast<double>(i);
    }
    sig.taint();
}

void offset_span(Asig& sig, StepSpan span, double offset) {
    for (double& v : samples_of(sig, span)) {
        v += offset;
    }
    sig.taint();
}

void multiply_span(Asig& sig, StepSpan span, double factor) {
    for (double& v : samples_of(sig, span)) {
        v *= factor;
    }
    sig.taint();
}

MinMax span_min_max(const Asig& sig, StepSpan span) {
    return nan_min_max(samples_of(sig, span));
}

bool rescale_span(Asig& sig, StepSpan span, double new_min, double new_max) {
    const MinMax old = span_min_max(sig, span);
    const double factor = (new_max - new_min) / (old.max - old.min);
    // Equal old extremes divide by zero, giving infinity or NaN, and a span without values gives
    // NaN; all are refused before any sample is written.
    if (!std::isfinite(factor)) {
        return false;
    }
    const double old_min = old.min;
    for (double& v : samples_of(sig, span)) {
        // Mapping 2 to 6 onto 0 to 1 gives a factor of 0.25, so a sample of 4 becomes 0.25 * (4 -
        // 2) + 0 = 0.5.
        v = factor * (v - old_min) + new_min;
    }
    sig.taint();
    return true;
}

void binary_constant(Bsig& sig, StepSpan span, Level level) {
    // Read before the first set, because a level lasts until the next transition and the new one
    // at the start could otherwise carry through to this step.
    const std::optional<Level> kept = sig.get(span.last);
    sig.set(span.first, level);
    sig.clean_digital_range(span.first, span.last);
    sig.set(span.last, kept);
}

// --- undo memory ---------------------------------------------------------------------------

std::size_t EditUndo::default_limit() {
    constexpr std::size_t mib = std::size_t{1} << 20;
    const std::uint64_t physical = physical_memory_bytes();
    if (physical == 0) {
        return 1024 * mib;
    }
    // Clamped in 64 bits before the cast, so the result fits a narrower size_t. 4 GiB of memory
    // gives 1 GiB, 16 GiB gives the 2 GiB maximum.
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(physical / 4, 256 * mib, 2048 * mib));
}

EditUndo::EditUndo(std::size_t limit_bytes)
    : limit_(limit_bytes) {}

std::size_t EditUndo::Snapshot::bytes() const {
    return samples.size() * sizeof(double) + transitions.size() * sizeof(Transition);
}

EditUndo::Shape EditUndo::shape_of(const AbstractSignal& sig) {
    return {sig.nbsteps(), sig.len(), sig.period()};
}

// The stack must not be empty. The size is subtracted before the move, since bytes() counts the
// samples still in the vector.
void EditUndo::drop_oldest() {
    bytes_ -= stack_.front().bytes();
    spare_ = std::move(stack_.front().samples);
    stack_.pop_front();
}

void EditUndo::clear() {
    stack_.clear();
    bytes_ = 0;
    spare_ = {};
}

bool EditUndo::drop_if_reshaped(const AbstractSignal& sig) {
    // Comparing the newest snapshot is enough: push runs this check before adding one, so all
    // snapshots on the stack have the same shape.
    if (stack_.empty() || stack_.back().shape == shape_of(sig)) {
        return false;
    }
    logger()->info("{}: undo cleared ({} snapshots), the signal's length or period changed "
                   "outside the editor",
                   sig.name(), stack_.size());
    clear();
    return true;
}

void EditUndo::push(const AbstractSignal& sig, SnapshotScope scope, StepSpan span) {
    drop_if_reshaped(sig);
    Snapshot snap;
    snap.shape = shape_of(sig);
    snap.scope = scope;
    snap.span = span;

    // The size of the new snapshot, known before anything is copied.
    std::size_t need = 0;
    Transitions::const_iterator t_begin;
    Transitions::const_iterator t_end;
    if (sig.isdigital()) {
        const Transitions& all = static_cast<const Bsig&>(sig).get_data();
        t_begin = all.begin();
        t_end = all.end();
        if (scope == SnapshotScope::Span) {
            // Relies on transitions sorted by step and takes both edges. With transitions at 0, 5,
            // 9 and 12, the span 5 to 9 saves those at 5 and 9.
            t_begin = std::ranges::lower_bound(all, span.first, {}, &Transition::step);
            t_end = std::ranges::upper_bound(t_begin, all.end(), span.last, {}, &Transition::step);
        }
        need = static_cast<std::size_t>(t_end - t_begin) * sizeof(Transition);
    } else {
        const auto& asig = static_cast<const Asig&>(sig);
        need = (scope == SnapshotScope::Span ? static_cast<std::size_t>(span.size())
                                             : asig.get_data().size()) *
               sizeof(double);
    }

    if (need > limit_) {
        logger()->warn("{}: this change cannot be undone: its undo copy ({}) exceeds the undo "
                       "memory of {}",
                       sig.name(), megabytes(need), megabytes(limit_));
        // Older snapshots go too, since restoring them over a change that was not recorded could
        // mix data from different states.
        clear();
        return;
    }
    std::size_t dropped = 0;
    // Ends at the latest with an empty stack, as the new snapshot fits on its own. With a limit of
    // 100 MB, 60 and 30 held and 40 needed, only the oldest goes, leaving 70.
    while (!stack_.empty() && bytes_ + need > limit_) {
        drop_oldest();
        ++dropped;
    }
    if (dropped > 0) {
        logger()->info("{}: undo dropped the {} oldest snapshot(s) to stay within {}", sig.name(),
                       dropped, megabytes(limit_));
    }

    if (sig.isdigital()) {
        snap.transitions.assign(t_begin, t_end);
    } else {
        const auto& asig = static_cast<const Asig&>(sig);
        const std::span<const double> src =
            scope == SnapshotScope::Span ? samples_of(asig, span) : asig.get_data();
        // The spare buffer is reused only if it holds the samples without growing and is at most
        // twice as large, because the byte count covers used elements, not spare capacity.
        if (spare_.capacity() >= src.size() && spare_.capacity() <= 2 * src.size()) {
            snap.samples = std::move(spare_);
        }
        spare_ = {};
        snap.samples.assign(src.begin(), src.end());
    }
    bytes_ += snap.bytes();
    stack_.push_back(std::move(snap));
}

bool EditUndo::undo(AbstractSignal& sig) {
    if (stack_.empty() || drop_if_reshaped(sig)) {
        return false;
    }
    Snapshot snap = std::move(stack_.back());
    // Counted before the restore, which may move the transitions out and leave nothing to count.
    bytes_ -= snap.bytes();
    stack_.pop_back();
    // After the restore below the snapshot's storage is kept for the next Make.
    struct KeepStorage {
        std::vector<double>& spare;
        std::vector<double>& samples;
        // Runs on every return path, after the samples have been copied back and before the
        // snapshot itself is destroyed.
        ~KeepStorage() { spare = std::move(samples); }
    } keep{spare_, snap.samples};
    if (sig.isdigital()) {
        auto& bsig = static_cast<Bsig&>(sig);
        if (snap.scope == SnapshotScope::Whole) {
            bsig.set_data(std::move(snap.transitions));
            return true;
        }
        Transitions& all = bsig.get_data();
        const auto first = std::ranges::lower_bound(all, snap.span.first, {}, &Transition::step);
        const auto last =
            std::ranges::upper_bound(first, all.end(), snap.span.last, {}, &Transition::step);
        // Transitions the edit added inside the span go as well, and inserting at the position
        // erase returns keeps the list sorted.
        const auto at = all.erase(first, last);
        all.insert(at, snap.transitions.begin(), snap.transitions.end());
        bsig.taint();
        return true;
    }
    auto& asig = static_cast<Asig&>(sig);
    std::span<double> target = asig.get_data();
    if (snap.scope == SnapshotScope::Span) {
        target = samples_of(asig, snap.span);
    }
    // The target is large enough because the shape check above has confirmed that the sample count
    // is unchanged.
    std::ranges::copy(snap.samples, target.begin());
    asig.taint();
    return true;
}

} // namespace orv::model
