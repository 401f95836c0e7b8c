#pragma once
// The signal editor's operations on a span of steps and its undo memory.
//
// Every span operation writes the span in one pass over the samples and taints the signal once,
// so an operation over a hundred million samples costs one pass plus the rebuild of the
// signal's summaries. Spans are clamped to the signal's samples first: an edge past the last
// step (a time typed past the end, a box that rounds up) never writes past the data.
//
// The undo memory keeps, per Make, only what the operation may change: the span's samples (or
// the span's transitions) for the span operations, the whole data for scripts and other
// operations that may touch any step. Its total size is capped: the oldest snapshots are
// dropped (logged) to make room. A snapshot remembers the signal's shape (step count, stored
// samples, period); when the shape changed since (Resample, Set length), the memory is cleared
// (logged) instead of restoring data of the wrong shape.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "model/abstract_signal.h"
#include "model/sample_period.h"
#include "model/transitions.h"

namespace orv::model {

class Asig;
class Bsig;

// A span of steps, both edges included.
struct StepSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;

    std::int64_t size() const { return last - first + 1; }
    friend bool operator==(const StepSpan&, const StepSpan&) = default;
};

// The span between two edges (in either order) limited to the signal's steps: to 0 ...
// nbsteps - 1, and for an analog signal also to its stored samples. None when the signal has no
// step to edit.
std::optional<StepSpan> clamp_span(const AbstractSignal& sig, std::int64_t s0, std::int64_t s1);

// Every step of the span gets `value`.
void fill_span(Asig& sig, StepSpan span, double value);
// Step first gets `start`, step first + i gets start + (end - start) / (last - first) * i, so
// step last gets start + increment * length. A span of one step changes nothing.
void ramp_span(Asig& sig, StepSpan span, double start, double end);
// Adds `offset` to every step of the span; a missing value (NaN) stays missing.
void offset_span(Asig& sig, StepSpan span, double offset);
// Multiplies every step of the span by `factor`; a missing value stays missing.
void multiply_span(Asig& sig, StepSpan span, double factor);
// Least and greatest value of the span, missing values ignored (both NaN when all are missing).
MinMax span_min_max(const Asig& sig, StepSpan span);
// Maps the span's range onto new_min ... new_max (the old minimum goes to new_min, the old
// maximum to new_max; missing values stay missing). False, and nothing changed, when the factor
// (new_max - new_min) / (old_max - old_min) is not finite: a span of missing values only or of
// one value.
bool rescale_span(Asig& sig, StepSpan span, double new_min, double new_max);

// Steps first ... last - 1 get `level`; from step last on the signal keeps the levels it had
// (a transition at `last` stays and keeps its value, a transition at `first` takes the level).
// first == last changes no level.
void binary_constant(Bsig& sig, StepSpan span, Level level);

// What one snapshot may hold (the whole data or one span).
enum class SnapshotScope { Span, Whole };

class EditUndo {
public:
    // The default cap on the total size of the snapshots: a quarter of the physical memory,
    // between 256 MiB and 2 GiB (1 GiB when the memory size is unknown).
    static std::size_t default_limit();

    explicit EditUndo(std::size_t limit_bytes = default_limit());

    // Keeps what an operation over `span` may change before it runs (Whole: the signal's whole
    // data, span ignored). Older snapshots are dropped first when the new one would not fit
    // under the cap; a snapshot larger than the cap on its own is not kept, and the memory is
    // then cleared (the change cannot be undone; logged at warning level). The memory is also
    // cleared when the signal's shape changed since the last snapshot.
    void push(const AbstractSignal& sig, SnapshotScope scope, StepSpan span = {});
    // Restores the newest snapshot and removes it; taints the signal. False when there was none,
    // or when the signal's shape changed since (then the memory is cleared and logged).
    bool undo(AbstractSignal& sig);
    // Clears the memory when the signal's shape is no longer that of the snapshots; returns
    // whether it did.
    bool drop_if_reshaped(const AbstractSignal& sig);
    // Forgets every snapshot and frees their memory.
    void clear();

    std::size_t size() const { return stack_.size(); }
    bool empty() const { return stack_.empty(); }
    // The bytes held by all snapshots.
    std::size_t bytes() const { return bytes_; }
    std::size_t limit() const { return limit_; }

private:
    struct Shape {
        std::int64_t nbsteps = 0;
        std::int64_t len = 0;
        SamplePeriod period;
        bool operator==(const Shape&) const = default;
    };
    struct Snapshot {
        Shape shape;
        SnapshotScope scope = SnapshotScope::Whole;
        StepSpan span;
        std::vector<double> samples;
        Transitions transitions;
        std::size_t bytes() const;
    };
    static Shape shape_of(const AbstractSignal& sig);
    void drop_oldest();

    std::size_t limit_;
    std::size_t bytes_ = 0;
    std::deque<Snapshot> stack_;
    // The sample storage of the last snapshot undone or dropped, kept for the next one: memory
    // the process already holds costs far less to fill than fresh memory. Freed by clear() and
    // whenever it is of no use to the next snapshot.
    std::vector<double> spare_;
};

} // namespace orv::model
