/*
 * Computes ruler ticks by rounding first the range and then the tick distance to nice numbers, and
 * snapping both ends outward to multiples of that distance. `calculate` must run again after the
 * public inputs are changed directly; the setters do so themselves.
 */
#include "widgets/nice_scale.h"

#include <cmath>

#include "base/errors.h"

namespace orv::widgets {

NiceScale::NiceScale(double minv, double maxv)
    : minPoint(minv)
    , maxPoint(maxv) {}

void NiceScale::calculate() {
    lst = niceNum(maxPoint - minPoint);
    // n ticks enclose n - 1 gaps. With exactly one tick the division gives infinity, which
    // `niceNum` rejects.
    tickSpacing = niceNum(lst / (maxTicks - 1));
    niceMin = std::floor(minPoint / tickSpacing) * tickSpacing;
    niceMax = std::ceil(maxPoint / tickSpacing) * tickSpacing;
}

double NiceScale::niceNum(double x) const {
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(x > 0) || std::isinf(x)) {
        throw ValueError("math domain error");
    }
    const double exponent = std::floor(std::log10(x));
    const double power = std::pow(10.0, exponent);
    const double fraction = x / power;
    double nice = 10;
    if (fraction < 1.5) {
        nice = 1;
    } else if (fraction < 3) {
        nice = 2;
    } else if (fraction < 7) {
        nice = 5;
    }
    return nice * power;
}

void NiceScale::setMinMaxPoints(double minv, double maxv) {
    minPoint = minv;
    maxPoint = maxv;
    calculate();
}

void NiceScale::setMaxTicks(double n) {
    maxTicks = n;
    calculate();
}

std::vector<std::int64_t> get_ticks(std::int64_t start, std::int64_t end, double width) {
    NiceScale scale(static_cast<double>(start), static_cast<double>(end));
    // Assigned directly, because `setMaxTicks` would calculate at once and throw for an empty
    // range even when the width allows no ticks.
    scale.maxTicks = width / 80.0;
    std::vector<std::int64_t> ticks;
    if (scale.maxTicks < 2) {
        return ticks;
    }
    scale.calculate();
    const auto first = static_cast<std::int64_t>(std::trunc(scale.niceMin));
    const auto stop = static_cast<std::int64_t>(std::trunc(scale.niceMax));
    const auto spacing =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(scale.tickSpacing)));
    for (std::int64_t t = first; t < stop; t += spacing) {
        ticks.push_back(t);
    }
    // For 130 to 1000 on 800 pixels the distance is 100 and the ends are 100 and 1000: the loop
    // gives 100 to 900, and 100 is dropped as left of the window.
    if (!ticks.empty() && scale.niceMin < static_cast<double>(start)) {
        ticks.erase(ticks.begin());
    }
    return ticks;
}

} // namespace orv::widgets
