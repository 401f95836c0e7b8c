#pragma once
// The painter of a binary signal's row: only the transitions that touch the window are
// visited; low runs black, high runs and edges in the signal's colour, a compared signal
// 19 pixels higher.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "model/transitions.h"
#include "render/abstract_signal_graph.h"

namespace orv::render {

// The index range [start, end) of the transitions that touch the window: the one in force at
// zoom_start (0 when none is), every one inside the window and the one in force at zoom_end.
// Two binary searches.
std::pair<std::size_t, std::size_t> paint_start_end(const model::Transitions& data,
                                                    std::int64_t zoom_start, std::int64_t zoom_end);

class GDigital : public AbstractSignalGraph {
public:
    // The wash over the value area.
    void paint_shadow(QPainter& painter);

    // Leave out vertical strokes and dots that are drawn again, unchanged, later in the same
    // pixel column; the pixels are the same either way (see ColumnStrokes). Off: every
    // primitive of every transition is drawn.
    bool merge_column_strokes = true;

protected:
    void draw_me(QPainter& painter) override;

private:
    void _paint_digital(QPainter& painter);
    // `known_until`: the steps from there on are still to come (the last level holds up to
    // there only); none: the whole row.
    void _paint_digitalx(QPainter& painter, const model::Transitions& data, int offset,
                         std::optional<std::int64_t> known_until = std::nullopt);
};

} // namespace orv::render
