#pragma once
// The points of the plot windows' curves, worked out from the signals for the part of the key
// axis on screen. Long analog signals are reduced to a few points per pixel column through the
// signal's min/max summary, so a curve costs memory by the width of the plot, not by the length
// of the signal, and every pixel column still shows the least and greatest sample that falls in
// it. Short windows keep every sample.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::model {
class AbstractSignal;
class Asig;
class Bsig;
} // namespace orv::model

namespace orv::render {

// The plotting facility's name: window titles and the menu entries that open plot windows.
inline constexpr char PLOT_FACILITY[] = "QCustomPlot";

// A signal's label on plot axes and legends: the name, "name (note)" when it has a note, then
// " [unit]" when it has a unit, e.g. "U (out) [V]".
std::string get_label(const model::AbstractSignal& sig);

struct CurvePoint {
    double key;
    double value;

    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// The part of a plot's key axis on screen, cut into `pixels` columns of equal width.
struct PixelWindow {
    double lower = 0.0;
    double upper = 0.0;
    int pixels = 0;

    // A window with columns and a finite, non-empty range.
    bool valid() const;
    // The column of a key, floor((key - lower) / (upper - lower) * pixels), kept within
    // -1 ... pixels (keys left of the window give -1, keys right of it `pixels`).
    std::int64_t column(double key) const;

    friend bool operator==(const PixelWindow&, const PixelWindow&) = default;
};

// The column edges of the steps 0 ... n - 1 at `period` seconds per step: edges[j] is the first
// step whose time lies in column j or right of it, so column j holds the steps
// [edges[j], edges[j + 1]). pixels + 1 edges; an invalid window or period gives none.
std::vector<std::int64_t> column_edges(std::int64_t n, double period, const PixelWindow& window);

// The curve of an analog signal over the window: the samples themselves (at step x period)
// while the window holds at most `raw_limit` of them, otherwise per column its first sample,
// its least and greatest sample and its last sample. One sample beyond each side of the window
// is added so the line runs to the edges. A NaN sample is a NaN point (a gap), or with
// `nan_gaps` false it is left out (the line joins its neighbours). An empty signal, a period
// that is not positive or an invalid window give no points.
std::vector<CurvePoint> analog_curve(const model::Asig& sig, double period,
                                     const PixelWindow& window, std::size_t raw_limit,
                                     bool nan_gaps = true);

// The staircase of a binary signal over the window, a point per transition (each level holds
// until the next point), clipped to the signal's steps 0 ... nbsteps - 1: a transition before
// step 0 (after a shift) starts the staircase at step 0, transitions at or past the length are
// left out, and a closing point at the last step holds the level in force there. Beyond
// `raw_limit` transitions in the window, a column with many transitions keeps only its least,
// greatest and last level. Levels are drawn as numbers (false 0, true 1); NaN is a gap.
std::vector<CurvePoint> binary_curve(const model::Bsig& sig, double period,
                                     const PixelWindow& window, std::size_t raw_limit);

// The points of an X-Y curve: sample i of `y` against sample i of `x` (swapped: x against y),
// in sample order, for the samples both signals have. More than `max_points` pairs are thinned
// with an even stride.
struct XYPoints {
    std::vector<CurvePoint> points;
    // Pairs both signals have, and the stride taken through them (1: every pair).
    std::int64_t pairs = 0;
    std::int64_t stride = 1;
};
XYPoints xy_points(std::span<const double> x, std::span<const double> y, std::size_t max_points,
                   bool swap = false);

} // namespace orv::render
