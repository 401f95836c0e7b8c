/*
 * Checks how signals become points to plot: the label text, the staircase of a binary signal, the
 * thinned curve of an analog one and the points of an x/y plot. Small cases are compared with
 * point lists worked out by hand. For long signals extremes_per_column reduces the points to the
 * least and greatest value in each pixel column, and the tests judge those. walk supplies the long
 * analog signal, and the windows are chosen to fit the places where it puts its spike and gaps.
 */
#include "render/plot_curves.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"

namespace orv::render {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// As a raw limit this is more than a signal can reach, so the points come back unthinned; a limit
// of 0 asks for thinning.
constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

TEST(PlotLabel, NameNoteAndUnit) {
    struct Case {
        const char* note;
        const char* unit;
        const char* label;
    };
    for (const Case& c : {Case{"out", "V", "U (out) [V]"}, Case{"", "V", "U [V]"},
                          Case{"out", "", "U (out)"}, Case{"", "", "U"}}) {
        const auto sig = model::Asig::create(3, "U", c.note);
        if (*c.unit != '\0') {
            sig->info().set_unit(c.unit);
        }
        EXPECT_EQ(get_label(*sig), c.label) << c.note << " / " << c.unit;
    }
}

// The whole staircase of a binary signal at 1 s per step, in a window wider than the signal.
std::vector<CurvePoint> whole_staircase(const model::Transitions& transitions, std::int64_t steps) {
    const model::Bsig sig(steps, transitions);
    // For 20 steps the window runs from -5 to 25 s, so the curve's ends at 0 and 19 s come from
    // the signal's length and not from the window's edges.
    return binary_curve(sig, 1.0, PixelWindow{-5.0, static_cast<double>(steps) + 5, 1000},
                        kNoLimit);
}

TEST(BinaryStaircase, ClippedToTheSignalsSteps) {
    using model::Level;
    struct Case {
        const char* what;
        model::Transitions transitions;
        std::int64_t steps;
        std::vector<CurvePoint> want;
    };
    // The curve closes at the last step, steps - 1, unless a transition already lies there. A
    // level set before step 0 still counts: with {-5, 1}, {3, 0} in 10 steps the 1 holds at step
    // 0, which gives {0, 1}, {3, 0} and the closing {9, 0}.
    const std::vector<Case> cases{
        {"transitions at 0 and 10 of 20 steps: up to 19 s",
         {{0, Level(0)}, {10, Level(1)}},
         20,
         {{0, 0}, {10, 1}, {19, 1}}},
        {"a transition past the length is left out",
         {{0, Level(1)}, {5, Level(0)}, {25, Level(1)}},
         20,
         {{0, 1}, {5, 0}, {19, 0}}},
        {"after a shift to the left the staircase starts at step 0",
         {{-5, Level(1)}, {3, Level(0)}},
         10,
         {{0, 1}, {3, 0}, {9, 0}}},
        {"every transition before step 0", {{-5, Level(1)}, {-2, Level(0)}}, 10, {{0, 0}, {9, 0}}},
        {"no level before the first transition",
         {{4, true}, {6, false}},
         10,
         {{4, 1}, {6, 0}, {9, 0}}},
        {"a transition on the last step needs no closing point",
         {{0, Level(0)}, {19, Level(1)}},
         20,
         {{0, 0}, {19, 1}}},
        {"every transition past the length", {{30, Level(1)}}, 20, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_staircase(c.transitions, c.steps), c.want) << c.what;
    }
}

TEST(BinaryStaircase, MissingLevelIsAGap) {
    const std::vector<CurvePoint> points =
        whole_staircase({{0, model::Level(1)}, {4, model::Level::nan()}, {6, model::Level(0)}}, 10);
    // Three transitions and the closing point at step 9. The size is asserted because points[1] is
    // read next, and NaN does not equal itself, hence isnan.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(std::isnan(points[1].value));
}

// Least and greatest non-NaN value per pixel column of the window; columns without a number
// are left out.
std::map<std::int64_t, std::pair<double, double>>
extremes_per_column(const std::vector<CurvePoint>& points, const PixelWindow& window) {
    std::map<std::int64_t, std::pair<double, double>> out;
    for (const CurvePoint& p : points) {
        const std::int64_t column = window.column(p.key);
        // Points outside the window may only lead the line into it, so they count for no column.
        if (column < 0 || column >= window.pixels || std::isnan(p.value)) {
            continue;
        }
        // The first value in a column becomes both least and greatest. Later ones leave the entry
        // in place and only widen it, so 3, 1, 5 ends as (1, 5).
        auto [it, fresh] = out.try_emplace(column, p.value, p.value);
        it->second.first = std::min(it->second.first, p.value);
        it->second.second = std::max(it->second.second, p.value);
    }
    return out;
}

// A random walk with a spike, gaps and a lone NaN, at 1 ms per step.
std::shared_ptr<model::Asig> walk(std::size_t n) {
    std::vector<double> v(n);
    std::mt19937_64 rng(11);
    std::normal_distribution<double> step(0.0, 1.0);
    double x = 0.0;
    for (double& s : v) {
        x += step(rng);
        s = x;
    }
    // With 300 000 samples at 1 ms the spike falls at 100 s, the gap runs from 150 s up to 155 s
    // and the lone NaN sits at 75 s. The windows in the tests below aim at these times, so the two
    // must change together.
    v[n / 3] = 1e6;
    const std::size_t gap = std::min<std::size_t>(5000, n / 10);
    std::fill(v.begin() + static_cast<std::ptrdiff_t>(n / 2),
              v.begin() + static_cast<std::ptrdiff_t>(n / 2 + gap), kNaN);
    v[n / 4] = kNaN;
    return model::Asig::create(std::nullopt, std::move(v), "walk");
}

TEST(AnalogCurve, EveryPixelColumnShowsTheExtremesOfItsSamples) {
    const std::size_t n = 300'000;
    const auto sig = walk(n);
    const double period = 1e-3;
    const std::span<const double> data = sig->get_data();
    struct Case {
        const char* what;
        PixelWindow window;
        std::size_t raw_limit;
    };
    // 299.999 s is the time of the last sample. 1500 pixels give 200 samples to a column, while
    // 997 give about 300.9, so column borders fall unevenly among the samples. 2 s over 600 pixels
    // leave some 3.3 samples each.
    const std::vector<Case> cases{
        {"whole signal", {0.0, 299.999, 1500}, 0},
        {"whole signal, odd width", {0.0, 299.999, 997}, 0},
        {"zoomed into the spike", {99.0, 101.3, 1200}, 0},
        {"zoomed into the gap", {149.5, 155.5, 800}, 0},
        {"window beyond both ends", {-40.0, 340.0, 1000}, 0},
        {"one column", {10.0, 20.0, 1}, 0},
        {"a few samples per column", {74.0, 76.0, 600}, 0},
        {"samples themselves", {74.0, 76.0, 600}, kNoLimit},
    };
    for (const Case& c : cases) {
        const std::vector<CurvePoint> points = analog_curve(*sig, period, c.window, c.raw_limit);
        std::vector<CurvePoint> samples;
        for (std::size_t k = 0; k < n; ++k) {
            samples.push_back({static_cast<double>(k) * period, data[k]});
        }
        // This also compares which columns occur: one that holds nothing but NaN must be absent on
        // both sides.
        EXPECT_EQ(extremes_per_column(points, c.window), extremes_per_column(samples, c.window))
            << c.what;
        EXPECT_TRUE(
            std::is_sorted(points.begin(), points.end(),
                           [](const CurvePoint& a, const CurvePoint& b) { return a.key < b.key; }))
            << c.what;
        if (c.raw_limit == 0) {
            // For the whole signal at 1500 pixels this allows 6002 points in place of 300 000.
            EXPECT_LE(points.size(), 4u * static_cast<std::size_t>(c.window.pixels) + 2) << c.what;
        }
    }
}

TEST(AnalogCurve, GapsBreakTheLineOrAreLeftOut) {
    const auto sig = walk(300'000);
    const PixelWindow window{149.0, 156.0, 700};
    const auto has_nan = [](const std::vector<CurvePoint>& points) {
        return std::any_of(points.begin(), points.end(),
                           [](const CurvePoint& p) { return std::isnan(p.value); });
    };
    // The thinned and the sample-by-sample curve both have to honour the last argument: true keeps
    // a NaN to break the line, false drops them all.
    for (std::size_t raw_limit : {std::size_t{0}, kNoLimit}) {
        EXPECT_TRUE(has_nan(analog_curve(*sig, 1e-3, window, raw_limit, true))) << raw_limit;
        EXPECT_FALSE(has_nan(analog_curve(*sig, 1e-3, window, raw_limit, false))) << raw_limit;
    }
}

TEST(AnalogCurve, NothingToDraw) {
    const auto sig = walk(1000);
    const auto empty = model::Asig::create(std::nullopt, std::vector<double>{}, "empty");
    // Each call makes one thing degenerate: no samples, a period of 0, a window whose ends
    // coincide, a width of 0 pixels.
    EXPECT_TRUE(analog_curve(*empty, 1e-3, {0.0, 1.0, 100}, 0).empty());
    EXPECT_TRUE(analog_curve(*sig, 0.0, {0.0, 1.0, 100}, 0).empty());
    EXPECT_TRUE(analog_curve(*sig, 1e-3, {1.0, 1.0, 100}, 0).empty());
    EXPECT_TRUE(analog_curve(*sig, 1e-3, {0.0, 1.0, 0}, 0).empty());
    // Right of the signal: only the last sample, for the line into the window.
    EXPECT_EQ(analog_curve(*sig, 1e-3, {5.0, 6.0, 100}, 0).size(), 1u);
}

TEST(BinaryStaircase, ManyTransitionsKeepEveryColumnsLevels) {
    // A clock toggling every step for 200 000 steps, and a stretch held high.
    model::Transitions clock;
    for (std::int64_t k = 0; k < 200'000; ++k) {
        clock.push_back({k, model::Level(k % 2)});
    }
    // The last transition is now the one at step 149 999, to level 1, so the signal stays high
    // until the 0 at step 160 000.
    clock.resize(150'000);
    clock.push_back({160'000, model::Level(0)});
    const model::Bsig sig(200'000, clock);
    const PixelWindow window{0.0, 200.0, 1000};
    const std::vector<CurvePoint> points = binary_curve(sig, 1e-3, window, 0);
    // A column spans 200 steps, so at most 3003 points stand for 150 001 transitions.
    EXPECT_LE(points.size(), 3u * 1000 + 3);
    const auto columns = extremes_per_column(points, window);
    // Toggling columns span both levels; the held stretch keeps its level.
    EXPECT_EQ(columns.at(window.column(10.0)), std::make_pair(0.0, 1.0));
    EXPECT_EQ(columns.at(window.column(140.0)), std::make_pair(0.0, 1.0));
    // Nothing changes around 155 s, so no point falls in that column; the line between its
    // neighbours carries the level across.
    EXPECT_EQ(columns.count(window.column(155.0)), 0u);
    EXPECT_EQ(points.back(), (CurvePoint{199'999 * 1e-3, 0.0}));
}

TEST(XYPoints, PairsUpToTheShorterSignalInSampleOrder) {
    struct Case {
        std::vector<double> x;
        std::vector<double> y;
        std::size_t max_points;
        bool swap;
        std::vector<CurvePoint> want;
        std::int64_t stride;
    };
    // Ten pairs with room for 4 points take a stride of 3, which picks pairs 0, 3, 6 and 9; a
    // stride of 2 would give 5 points. Swapping exchanges the two values within a pair and leaves
    // the pairing alone.
    const std::vector<Case> cases{
        {{3, 1, 2, 5, 4}, {10, 20, 30}, 100, false, {{3, 10}, {1, 20}, {2, 30}}, 1},
        {{3, 1}, {10, 20, 30}, 100, true, {{10, 3}, {20, 1}}, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90},
         4,
         false,
         {{0, 0}, {3, 30}, {6, 60}, {9, 90}},
         3},
        {{}, {1}, 100, false, {}, 1},
    };
    for (const Case& c : cases) {
        const XYPoints got = xy_points(c.x, c.y, c.max_points, c.swap);
        EXPECT_EQ(got.points, c.want);
        EXPECT_EQ(got.stride, c.stride);
        // Pairs are counted before thinning: 10 in the strided case, though 4 points come back.
        EXPECT_EQ(got.pairs, static_cast<std::int64_t>(std::min(c.x.size(), c.y.size())));
    }
}

} // namespace
} // namespace orv::render
