#pragma once
// A highlight under a signal's trace: coloured step ranges over the full height of the cell,
// held as a transition list of levels (0 nothing, 1 small analog difference, 2 large
// difference or binary mismatch, 3 threshold active). Compare and Threshold fill it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "model/abstract_signal.h"
#include "model/transitions.h"

class QPainter;

namespace orv::render {

class Highlight : public model::SignalAttachment {
public:
    explicit Highlight(const model::SignalPtr& sig);

    bool enabled() const { return enabled_; }
    // Stores the flag, then taints the signal (its pixmaps are redrawn).
    void set_enabled(bool enabled);

    // The levels as transitions, or none until made.
    const std::optional<model::Transitions>& data() const { return data_; }

    // Paints the ranges that touch the window zoom_start ... zoom_end; the last range reaches
    // to zoom_end + 1. Ranges are at least 3 pixels wide.
    void paint(QPainter& painter, int h, const std::function<double(double)>& x_from_step,
               std::int64_t zoom_start, std::int64_t zoom_end) const;

protected:
    // The owning signal (held weakly: the signal owns the highlight); null once it is gone.
    model::SignalPtr sig() const { return sig_.lock(); }
    // Sets the levels and enables the highlight without tainting.
    void set_data(model::Transitions data);
    void set_data_empty();
    void set_enabled_quiet(bool enabled) { enabled_ = enabled; }

private:
    std::weak_ptr<model::AbstractSignal> sig_;
    std::optional<model::Transitions> data_;
    bool enabled_ = false;
};

} // namespace orv::render
