#pragma once
// Pure rules of the table rows and graph cells: the height of a row by the kind of its signal,
// and the step under a pixel of a graph cell.

#include <cstdint>

#include "model/abstract_signal.h"

namespace orv::widgets {

// Row heights in pixels by kind of signal.
inline constexpr int ROW_HEIGHT_BINARY = 27;
inline constexpr int ROW_HEIGHT_BINARY_COMPARED = 50;
inline constexpr int ROW_HEIGHT_ANALOG_FLAT = 60;
inline constexpr int ROW_HEIGHT_ANALOG = 100;

// The height of a signal's row: 27 for a binary signal (50 with a compare object), 60 for an
// analog one with at most 4 value changes, 100 otherwise; raised to `min_height` and rounded
// up to whole pixels.
int row_height(model::AbstractSignal& sig, double min_height);

// x rounded to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
std::int64_t round_half_even(double x);

// The step under x pixels into the graph area: zoom_start + x / pixperstep, rounded half to
// even. A scale of 0 or less (a cell without graph area) gives zoom_start.
std::int64_t step_from_x(double x, std::int64_t zoom_start, double pixperstep);

} // namespace orv::widgets
