#pragma once
// The painter of an analog signal's row. From 0.5 pixels per step on every sample is drawn as
// a segment (simple path); below, the window is reduced to one min/max record per pixel column
// and each column drawn as a vertical stroke (decimated path).

#include <vector>

#include "model/asig.h"
#include "render/abstract_signal_graph.h"
#include "render/get_slices.h"

class QPen;

namespace orv::render {

class GAnalog : public AbstractSignalGraph {
public:
    // Draw a decimated column's stroke and its two joins to the previous column as one stroke
    // over their whole extent when the pen is opaque (without antialiasing a pixel is either
    // covered or not, so the pixels are the same); a translucent pen draws all three, as their
    // overlaps show. Off: always all three.
    bool merge_column_strokes = true;

    void _drawanalog_simple(QPainter& painter, model::Asig& signal, const QPen& pen);
    void _drawanalog_slices(QPainter& painter, model::Asig& signal, const QPen& pen,
                            double offset = 0.0);
    void _draw_constant(QPainter& painter, const std::vector<SliceRecord>& records);

protected:
    void draw_me(QPainter& painter) override;

private:
    // The records of the view's window over the signal's samples, one per column; a signal
    // shorter than the window gives the columns up to its last sample.
    Slices window_slices(const model::Asig& signal) const;
};

} // namespace orv::render
