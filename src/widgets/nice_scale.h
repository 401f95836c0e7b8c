#pragma once
// Tick positions for the time ruler: a "nice number" rule that widens a range to multiples of
// 1, 2 or 5 times a power of ten, and the list of labelled steps it gives for a window of
// steps drawn on a given number of pixels. Pure maths, no widgets.

#include <cstdint>
#include <vector>

namespace orv::widgets {

class NiceScale {
public:
    NiceScale(double minv, double maxv);

    // Works out tickSpacing, niceMin and niceMax from the range and maxTicks.
    void calculate();
    // The nice number near x (x > 0): 1, 2, 5 or 10 times 10^floor(log10 x), chosen from the
    // fraction with the thresholds 1.5, 3 and 7. A ValueError for x <= 0 or NaN.
    double niceNum(double x) const;
    // Store and recalculate.
    void setMinMaxPoints(double minv, double maxv);
    void setMaxTicks(double n);

    double minPoint;
    double maxPoint;
    // Wanted number of ticks (may be fractional).
    double maxTicks = 6;
    // Working value: the nice range.
    double lst = 10;
    double tickSpacing = 0;
    double niceMin = 0;
    double niceMax = 0;
};

// The steps to label in the window start ... end drawn on `width` pixels: about one tick per
// 80 pixels at nice step distances (at least 1), none below 160 pixels. A first tick left of
// `start` is dropped.
std::vector<std::int64_t> get_ticks(std::int64_t start, std::int64_t end, double width);

} // namespace orv::widgets
