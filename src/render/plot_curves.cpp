#include "render/plot_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/asig.h"
#include "model/bsig.h"
#include "render/get_slices.h"

namespace orv::render {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double key_of(std::int64_t step, double period) {
    return static_cast<double>(step) * period;
}

} // namespace

std::string get_label(const model::AbstractSignal& sig) {
    std::string label = sig.name();
    const model::MetaInfo& info = sig.info();
    if (!info.note().empty()) {
        label += " (" + info.note() + ")";
    }
    const std::string unit = info.unit();
    if (!unit.empty()) {
        label += " [" + unit + "]";
    }
    return label;
}

bool PixelWindow::valid() const {
    return pixels > 0 && std::isfinite(lower) && std::isfinite(upper) && upper > lower;
}

std::int64_t PixelWindow::column(double key) const {
    const double f = (key - lower) / (upper - lower) * pixels;
    if (!(f >= 0.0)) {
        return -1; // left of the window, or NaN
    }
    if (f >= pixels) {
        return pixels;
    }
    return static_cast<std::int64_t>(f);
}

std::vector<std::int64_t> column_edges(std::int64_t n, double period, const PixelWindow& window) {
    if (n <= 0 || !window.valid() || !(period > 0.0) || !std::isfinite(period)) {
        return {};
    }
    std::vector<std::int64_t> edges(static_cast<std::size_t>(window.pixels) + 1);
    const double width = (window.upper - window.lower) / window.pixels;
    const auto column_of = [&](std::int64_t step) { return window.column(key_of(step, period)); };
    std::int64_t previous = 0;
    for (int j = 0; j <= window.pixels; ++j) {
        // A first guess from the column's left edge, then the exact edge by the column test
        // itself, so steps and pixel columns agree to the last bit.
        const double guess = std::ceil((window.lower + j * width) / period);
        std::int64_t k =
            guess <= 0.0 ? 0
                         : (guess >= static_cast<double>(n) ? n : static_cast<std::int64_t>(guess));
        k = std::max(k, previous);
        while (k > previous && column_of(k - 1) >= j) {
            --k;
        }
        while (k < n && column_of(k) < j) {
            ++k;
        }
        edges[static_cast<std::size_t>(j)] = k;
        previous = k;
    }
    return edges;
}

std::vector<CurvePoint> analog_curve(const model::Asig& sig, double period,
                                     const PixelWindow& window, std::size_t raw_limit,
                                     bool nan_gaps) {
    const std::span<const double> data = sig.get_data();
    const auto n = static_cast<std::int64_t>(data.size());
    const std::vector<std::int64_t> edges = column_edges(n, period, window);
    if (edges.empty()) {
        return {};
    }
    const std::int64_t first = edges.front();
    const std::int64_t last = edges.back();
    // One sample beyond each side, so the line runs on to the window's edges.
    const std::int64_t lo = std::max<std::int64_t>(first - 1, 0);
    const std::int64_t hi = std::min(last + 1, n);
    const auto sample = [&](std::int64_t k) {
        return CurvePoint{key_of(k, period), data[static_cast<std::size_t>(k)]};
    };
    std::vector<CurvePoint> out;
    const auto add = [&](const CurvePoint& p) {
        if (nan_gaps || !std::isnan(p.value)) {
            out.push_back(p);
        }
    };
    if (static_cast<std::size_t>(last - first) <= raw_limit) {
        out.reserve(static_cast<std::size_t>(hi - lo));
        for (std::int64_t k = lo; k < hi; ++k) {
            add(sample(k));
        }
        return out;
    }
    const Slices slices = get_slices_between(sig, edges);
    out.reserve(4 * static_cast<std::size_t>(window.pixels) + 2);
    if (lo < first) {
        add(sample(lo));
    }
    for (int j = 0; j < window.pixels; ++j) {
        const std::int64_t b = edges[static_cast<std::size_t>(j)];
        const std::int64_t e = edges[static_cast<std::size_t>(j) + 1];
        if (e - b <= 4) {
            for (std::int64_t k = b; k < e; ++k) {
                add(sample(k));
            }
            continue;
        }
        // The first and last sample keep the joins to the neighbouring columns true; the
        // extremes between them make the column's vertical stroke.
        const SliceRecord& r = slices.records[static_cast<std::size_t>(j)];
        const CurvePoint head = sample(b);
        const CurvePoint tail = sample(e - 1);
        add(head);
        if (!std::isnan(r.mini)) {
            const double mid = (head.key + tail.key) / 2;
            const bool low_first = std::isnan(head.value) ||
                                   std::abs(head.value - r.mini) <= std::abs(head.value - r.maxi);
            out.push_back({mid, low_first ? r.mini : r.maxi});
            out.push_back({mid, low_first ? r.maxi : r.mini});
        }
        add(tail);
    }
    if (hi > last) {
        add(sample(last));
    }
    return out;
}

std::vector<CurvePoint> binary_curve(const model::Bsig& sig, double period,
                                     const PixelWindow& window, std::size_t raw_limit) {
    const model::Transitions& data = sig.get_data();
    const std::int64_t n = sig.len();
    const std::vector<std::int64_t> edges = column_edges(n, period, window);
    if (edges.empty() || data.empty()) {
        return {};
    }
    // Transitions [i_start, i_end) lie inside the signal: the one in force at step 0 (or the
    // first one after it) up to the last one before the length.
    const std::size_t i_end = model::dig_bisect_right(data, n - 1);
    if (i_end == 0) {
        return {};
    }
    const std::size_t at_zero = model::dig_bisect_right(data, 0);
    const std::size_t i_start = at_zero > 0 ? at_zero - 1 : 0;
    // The transitions the window needs: the one in force at its first step up to the first one
    // past it (for the right edge), and the closing point when the window reaches it.
    const std::int64_t first = edges.front();
    const std::int64_t last = edges.back();
    const std::size_t in_force = model::dig_bisect_right(data, first);
    const std::size_t ia = std::min(std::max(i_start, in_force > 0 ? in_force - 1 : 0), i_end - 1);
    const std::size_t past = model::dig_bisect_right(data, last - 1);
    const std::size_t ib = std::min(past + 1, i_end);
    // The closing point holds the last level up to the last step (not needed when a
    // transition lies on it).
    const bool closing = ib == i_end && data[i_end - 1].step < n - 1;

    const auto point = [&](std::size_t i) {
        return CurvePoint{key_of(std::max<std::int64_t>(data[i].step, 0), period),
                          data[i].value.value()};
    };
    const CurvePoint close{key_of(n - 1, period), data[i_end - 1].value.value()};
    std::vector<CurvePoint> out;
    if (ib - ia <= raw_limit) {
        out.reserve(ib - ia + 1);
        for (std::size_t i = ia; i < ib; ++i) {
            out.push_back(point(i));
        }
        if (closing) {
            out.push_back(close);
        }
        return out;
    }
    // Many transitions: per column one vertical stroke over its levels, then its last level.
    out.reserve(3 * static_cast<std::size_t>(window.pixels) + 3);
    std::size_t i = ia;
    while (i < ib) {
        const std::int64_t step = std::max<std::int64_t>(data[i].step, 0);
        if (step < first || step >= last) {
            out.push_back(point(i++));
            continue;
        }
        const auto column = std::upper_bound(edges.begin(), edges.end(), step) - edges.begin() - 1;
        const std::int64_t column_end = edges[static_cast<std::size_t>(column) + 1];
        std::size_t j = i;
        double mn = std::numeric_limits<double>::infinity();
        double mx = -mn;
        for (; j < ib && data[j].step < column_end; ++j) {
            const double v = data[j].value.value();
            if (!std::isnan(v)) {
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
        }
        if (j - i <= 3) {
            for (; i < j; ++i) {
                out.push_back(point(i));
            }
            continue;
        }
        const double key = point(i).key;
        if (mn <= mx) {
            out.push_back({key, mn});
            out.push_back({key, mx});
        }
        out.push_back({key, mn <= mx ? data[j - 1].value.value() : kNaN});
        i = j;
    }
    if (closing) {
        out.push_back(close);
    }
    return out;
}

XYPoints xy_points(std::span<const double> x, std::span<const double> y, std::size_t max_points,
                   bool swap) {
    XYPoints out;
    const std::size_t pairs = std::min(x.size(), y.size());
    const std::size_t cap = std::max<std::size_t>(max_points, 1);
    const std::size_t stride = pairs > cap ? (pairs + cap - 1) / cap : 1;
    out.pairs = static_cast<std::int64_t>(pairs);
    out.stride = static_cast<std::int64_t>(stride);
    out.points.reserve((pairs + stride - 1) / stride);
    for (std::size_t i = 0; i < pairs; i += stride) {
        out.points.push_back(swap ? CurvePoint{y[i], x[i]} : CurvePoint{x[i], y[i]});
    }
    return out;
}

} // namespace orv::render
