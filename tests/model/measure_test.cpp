/*
 * Compares measurements over analog and binary signals with hand-worked rows and with slow
 * reference counts. measure_analog is held against a wide-precision pass over the raw samples,
 * SumSummary against a direct scan, and measure_binary against a walk over one level per step. The
 * random generators have fixed seeds, so a failing span comes up again on the next run. Two
 * further tests change a signal after measuring it, since sums or edge counts kept from before the
 * change must not be used again.
 */
#include "model/measure.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/span_sums.h"
#include "model/transition_summary.h"

namespace orv::model {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Equal, NaN equal to NaN.
void expect_same(double got, double want, const char* what, int line) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " got " << got << " (case line " << line << ")";
    } else {
        EXPECT_DOUBLE_EQ(got, want) << what << " (case line " << line << ")";
    }
}

TEST(MeasureAnalog, HandComputedSpans) {
    // Missing samples are left out of the statistics: 1, 2, 4 and 5 sum to 12, so the mean is 12 /
    // 4 = 3. The squares sum to 46, so the rms is sqrt(11.5) and the deviation sqrt(11.5 - 9) =
    // sqrt(2.5), divided by the count and not by the count less one.
    const std::vector<double> gaps{1, 2, NaN, 4, 5};
    const std::vector<double> constant{3, 3, 3, 3};
    // A plain double sum gives 0 here: only an exact sum gives the mean 0.5.
    const std::vector<double> cancelling{1e16, 1, -1e16, 1};
    const std::vector<double> signs{-3, 4};
    // An infinity carries into the maximum, mean and rms, but the distance from an infinite mean
    // is undefined, so the deviation is NaN.
    const std::vector<double> infinite{1, Inf, 3};
    const struct {
        // Holds the source line of the row, so that a failure inside the shared loop names the
        // case it came from.
        int line;
        const std::vector<double>* samples;
        // Both ends belong to the span and may come in either order: 4 and 2 measure samples 2, 3
        // and 4.
        std::int64_t a, b;
        double start, end, delta, min, max, pp, mean, rms, stddev;
        // The count includes missing samples, which are also counted on their own: the whole of
        // gaps gives 5 and 1.
        std::int64_t count, nan;
    } cases[] = {
        {__LINE__, &gaps, 0, 4, 1, 5, 4, 1, 5, 4, 3, std::sqrt(11.5), std::sqrt(2.5), 5, 1},
        // One sample (the fixed step on the cursor).
        {__LINE__, &gaps, 1, 1, 2, 2, 0, 2, 2, 0, 2, 2, 0, 1, 0},
        // A span of one step: two samples, one of them missing.
        {__LINE__, &gaps, 2, 3, NaN, 4, NaN, 4, 4, 0, 4, 4, 0, 2, 1},
        // Ends in either order.
        {__LINE__, &gaps, 4, 2, NaN, 5, NaN, 4, 5, 1, 4.5, std::sqrt(20.5), 0.5, 3, 1},
        {__LINE__, &gaps, 2, 2, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, 1, 1},
        // Past the last sample: only the samples there are measured.
        {__LINE__, &gaps, 3, 10, 4, NaN, NaN, 4, 5, 1, 4.5, std::sqrt(20.5), 0.5, 2, 0},
        {__LINE__, &gaps, 7, 10, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, NaN, 0, 0},
        {__LINE__, &constant, 0, 3, 3, 3, 0, 3, 3, 0, 3, 3, 0, 4, 0},
        {__LINE__, &cancelling, 0, 3, 1e16, 1, 1 - 1e16, -1e16, 1e16, 2e16, 0.5,
         1e16 / std::sqrt(2.0), 1e16 / std::sqrt(2.0), 4, 0},
        {__LINE__, &signs, 0, 1, -3, 4, 7, -3, 4, 7, 0.5, std::sqrt(12.5), 3.5, 2, 0},
        {__LINE__, &infinite, 0, 2, 1, 3, 2, 1, Inf, Inf, Inf, Inf, NaN, 3, 0},
    };
    for (const auto& c : cases) {
        const Asig sig(std::nullopt, *c.samples, "a");
        const AnalogMeasure m = measure_analog(sig, c.a, c.b);
        expect_same(m.start, c.start, "start", c.line);
        expect_same(m.end, c.end, "end", c.line);
        expect_same(m.delta, c.delta, "delta", c.line);
        expect_same(m.min, c.min, "min", c.line);
        expect_same(m.max, c.max, "max", c.line);
        expect_same(m.peak_to_peak, c.pp, "peak to peak", c.line);
        expect_same(m.mean, c.mean, "mean", c.line);
        expect_same(m.rms, c.rms, "rms", c.line);
        expect_same(m.stddev, c.stddev, "stddev", c.line);
        EXPECT_EQ(m.samples, c.count) << "line " << c.line;
        EXPECT_EQ(m.nan_count, c.nan) << "line " << c.line;
    }
}

// A plain pass in binary128: rounding errors far below those of a double.
struct Reference {
    double mean, rms, stddev, min, max;
    std::int64_t nan;
};

// Takes both ends as inclusive and needs a <= b < x.size(). In a span of nothing but NaN, min and
// max keep their starting infinities where measure_analog reports NaN, so such spans cannot be
// compared.
Reference plain_pass(const std::vector<double>& x, std::size_t a, std::size_t b) {
    __float128 sum = 0;
    __float128 sumsq = 0;
    std::int64_t count = 0;
    Reference r{NaN, NaN, NaN, Inf, -Inf, 0};
    for (std::size_t i = a; i <= b; ++i) {
        if (std::isnan(x[i])) {
            ++r.nan;
            continue;
        }
        sum += x[i];
        // The cast comes before the multiplication. Otherwise the product would be rounded to a
        // double first and the wide sum would add up those errors.
        sumsq += static_cast<__float128>(x[i]) * x[i];
        ++count;
        r.min = std::min(r.min, x[i]);
        r.max = std::max(r.max, x[i]);
    }
    const __float128 n = count;
    // The sum is rounded to a double before the division. The test compares for exact equality, so
    // dividing in binary128 and rounding afterwards could differ in the last bit.
    r.mean = static_cast<double>(sum) / static_cast<double>(count);
    r.rms = std::sqrt(static_cast<double>(sumsq) / static_cast<double>(count));
    // Two passes: the squared distances from the mean carry no cancellation.
    const __float128 mean = sum / n;
    __float128 m2 = 0;
    for (std::size_t i = a; i <= b; ++i) {
        if (!std::isnan(x[i])) {
            m2 += (x[i] - mean) * (x[i] - mean);
        }
    }
    r.stddev = std::sqrt(static_cast<double>(m2 / n));
    return r;
}

TEST(MeasureAnalog, LongRandomSignalEqualsAPlainPass) {
    // A large offset with small noise: a plain double sum would lose the last digits of the
    // mean and most of the standard deviation.
    std::mt19937_64 rng(2024);
    std::normal_distribution<double> noise(0.0, 1e-3);
    // The 37 extra samples keep the length off a power of two, so the signal does not end on a
    // large round block boundary.
    std::vector<double> x((1u << 20) + 37);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // The odd distance of 4099 puts the missing samples at shifting offsets within any block
        // whose size is a power of two.
        x[i] = i % 4099 == 17 ? NaN : 5e6 + std::sin(i * 1e-3) + noise(rng);
    }
    const Asig sig(std::nullopt, x, "a");
    std::uniform_int_distribution<std::size_t> pos(0, x.size() - 1);
    // Fixed spans cover the whole signal, a single sample and a short stretch from the start;
    // random ones follow.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, x.size() - 1}, {5, 5}, {0, 300}};
    for (int k = 0; k < 40; ++k) {
        spans.emplace_back(pos(rng), pos(rng));
    }
    for (auto [a, b] : spans) {
        // Measures with the ends as drawn and swaps them only afterwards for the reference, so
        // reversed spans are tested too.
        const AnalogMeasure m =
            measure_analog(sig, static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
        if (a > b) {
            std::swap(a, b);
        }
        const Reference r = plain_pass(x, a, b);
        EXPECT_EQ(m.mean, r.mean) << a << ".." << b;
        EXPECT_EQ(m.rms, r.rms) << a << ".." << b;
        EXPECT_EQ(m.stddev, r.stddev) << a << ".." << b;
        EXPECT_EQ(m.min, r.min) << a << ".." << b;
        EXPECT_EQ(m.max, r.max) << a << ".." << b;
        EXPECT_EQ(m.nan_count, r.nan) << a << ".." << b;
        EXPECT_EQ(m.samples, static_cast<std::int64_t>(b - a + 1));
    }
}

TEST(MeasureAnalog, SumsFollowChangesOfTheSamples) {
    Asig sig(std::nullopt, std::vector<double>(1000, 1.0), "a");
    EXPECT_EQ(measure_analog(sig, 0, 999).mean, 1.0);
    sig.set_range(0, 500, 3.0);
    // The first 500 samples become 3 and the other 500 stay 1, giving 2000 / 1000. The upper end
    // of set_range is therefore excluded.
    EXPECT_EQ(measure_analog(sig, 0, 999).mean, 2.0);
    sig.get_data()[999] = 1001.0;
    // A write through get_data goes straight into the samples, so the signal is told of it here.
    // The sum then grows from 2000 to 3000 and the mean to 3; sums kept from the last call would
    // still give 2.
    sig.taint();
    EXPECT_EQ(measure_analog(sig, 0, 999).mean, 3.0);
}

TEST(SumSummary, RangesEqualAScanOfTheirSamples) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    constexpr std::size_t B = SumSummary::BLOCK;
    // The sizes lie around the block boundary: no samples, one short of a block, exactly one, one
    // over, sixteen whole blocks, and a long run.
    for (std::size_t n : {std::size_t{0}, B - 1, B, B + 1, 16 * B, std::size_t{70000}}) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = i % 97 == 3 ? NaN : (i % 1013 == 5 ? Inf : value(rng));
        }
        const SumSummary summary(x);
        // Positions run up to n itself because the upper end is excluded here, so empty ranges and
        // ranges reaching the last sample can both be drawn.
        std::uniform_int_distribution<std::size_t> pos(0, n);
        for (int k = 0; k < 200; ++k) {
            std::size_t a = pos(rng), b = pos(rng);
            if (a > b) {
                std::swap(a, b);
            }
            const SampleSums got = summary.query(x, a, b);
            const SampleSums want = scan_sums(std::span<const double>(x).subspan(a, b - a));
            EXPECT_EQ(got.sum.value(), want.sum.value()) << n << " " << a << ".." << b;
            EXPECT_EQ(got.m2.value(), want.m2.value()) << n << " " << a << ".." << b;
            EXPECT_EQ(got.sumsq().value(), want.sumsq().value()) << n << " " << a << ".." << b;
            EXPECT_EQ(got.finite, want.finite);
            EXPECT_EQ(got.nan, want.nan);
        }
    }
}

struct BinaryCase {
    int line;
    std::int64_t a, b;
    std::optional<double> start, end;
    std::int64_t rising, falling, high;
    // Duty is the time high divided by b - a, hence NaN when both ends are the same step. The
    // period is the mean distance between rising edges and is NaN with fewer than two of them.
    double duty, period;
    std::optional<std::int64_t> shortest, longest;
};

void check(const Bsig& sig, const BinaryCase& c) {
    const BinaryMeasure m = measure_binary(sig, c.a, c.b);
    EXPECT_EQ(m.start.has_value(), c.start.has_value()) << "line " << c.line;
    // A failed EXPECT does not stop the function, so both values must be present before either is
    // read.
    if (m.start && c.start) {
        expect_same(m.start->value(), *c.start, "start", c.line);
    }
    EXPECT_EQ(m.end.has_value(), c.end.has_value()) << "line " << c.line;
    if (m.end && c.end) {
        expect_same(m.end->value(), *c.end, "end", c.line);
    }
    EXPECT_EQ(m.rising, c.rising) << "line " << c.line;
    EXPECT_EQ(m.falling, c.falling) << "line " << c.line;
    EXPECT_EQ(m.high_steps, c.high) << "line " << c.line;
    expect_same(m.duty, c.duty, "duty", c.line);
    expect_same(m.period_steps, c.period, "period", c.line);
    EXPECT_EQ(m.shortest_pulse, c.shortest) << "line " << c.line;
    EXPECT_EQ(m.longest_pulse, c.longest) << "line " << c.line;
}

TEST(MeasureBinary, HandComputedSpans) {
    // Over 0..100 the level is high for 10 + 5 + 50 = 65 steps, and the rises at 10, 30 and 50
    // give a period of 40 / 2 = 20. A pulse is the stretch between two neighbouring edges, high or
    // low: the shortest is 30..35, the longest the low one at 35..50. The stretches before the
    // first edge and after the last are not pulses.
    const Bsig pulses(100, Transitions{{0, 0}, {10, 1}, {20, 0}, {30, 1}, {35, 0}, {50, 1}}, "b");
    const BinaryCase cases[] = {
        {__LINE__, 0, 100, 0, 1, 3, 2, 65, 0.65, 20, 5, 15},
        // Edges on both ends count; the time high runs up to the second end.
        {__LINE__, 10, 30, 1, 1, 2, 1, 10, 0.5, 20, 10, 10},
        {__LINE__, 30, 10, 1, 1, 2, 1, 10, 0.5, 20, 10, 10},
        // The pulses around 20 reach past the span: none lies within.
        {__LINE__, 11, 29, 1, 0, 0, 1, 9, 0.5, NaN, std::nullopt, std::nullopt},
        {__LINE__, 12, 12, 1, 1, 0, 0, 0, NaN, NaN, std::nullopt, std::nullopt},
        {__LINE__, 12, 13, 1, 1, 0, 0, 1, 1.0, NaN, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        check(pulses, c);
    }
    // No edge at all.
    const Bsig high(100, Transitions{{0, 1}}, "b");
    check(high, {__LINE__, 0, 50, 1, 1, 0, 0, 50, 1.0, NaN, std::nullopt, std::nullopt});
    // A missing level is neither high nor low: its ends are no edges.
    const Bsig gap(100, Transitions{{0, 0}, {5, NaN}, {8, 1}, {12, 0}}, "b");
    // Going from missing to 1 at step 8 is not a rise, but 1 to 0 at 12 is a fall. The four high
    // steps are divided by all 20, missing ones included.
    check(gap, {__LINE__, 0, 20, 0, 0, 0, 1, 4, 0.2, NaN, std::nullopt, std::nullopt});
    // The ends exist but hold a missing level, so they are NaN and not empty. Duty is 0 because
    // the span has a width.
    check(gap, {__LINE__, 6, 7, NaN, NaN, 0, 0, 0, 0.0, NaN, std::nullopt, std::nullopt});
}

// Random transitions with strictly rising steps and a level that always changes.
Transitions random_transitions(std::size_t n, std::mt19937_64& rng) {
    // Repeating 0 and 1 makes real edges common. The 2 adds a change between two high levels that
    // is no edge, and NaN adds gaps.
    const double levels[] = {0, 1, 0, 1, 0, 1, 2, NaN};
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<int> gap(1, 9);
    Transitions t{{0, Level(0)}};
    while (t.size() < n) {
        const double v = levels[pick(rng)];
        const double last = t.back().value.value();
        // NaN never equals itself, so two missing levels in a row need their own test.
        if (v == last || (std::isnan(v) && std::isnan(last))) {
            continue;
        }
        t.push_back({t.back().step + gap(rng), Level(v)});
    }
    return t;
}

TEST(MeasureBinary, RandomSpansEqualAStepByStepCount) {
    std::mt19937_64 rng(99);
    const Transitions t = random_transitions(3000, rng);
    // The extra 20 steps let the last level last for a while, so spans can start or end after the
    // final transition.
    const std::int64_t steps = t.back().step + 20;
    const Bsig sig(steps, t, "b");
    // Levels step by step.
    std::vector<double> level(static_cast<std::size_t>(steps));
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::int64_t end = i + 1 < t.size() ? t[i + 1].step : steps;
        for (std::int64_t s = t[i].step; s < end; ++s) {
            level[static_cast<std::size_t>(s)] = t[i].value.value();
        }
    }
    // Any level other than 0 and NaN is high, so 2 counts like 1.
    const auto high = [](double v) { return v != 0 && !std::isnan(v); };
    std::uniform_int_distribution<std::int64_t> pos(0, steps - 1);
    for (int k = 0; k < 300; ++k) {
        std::int64_t a = pos(rng), b = pos(rng);
        if (a > b) {
            std::swap(a, b);
        }
        std::int64_t rising = 0, falling = 0, high_steps = 0;
        std::vector<std::int64_t> rises, edges;
        // An edge on a is found by looking at the step before the span. Step 0 has none before it,
        // so the loop starts at 1 at the earliest.
        for (std::int64_t s = std::max<std::int64_t>(a, 1); s <= b; ++s) {
            const double before = level[s - 1], now = level[s];
            if (before == 0 && high(now)) {
                ++rising;
                rises.push_back(s);
            }
            falling += high(before) && now == 0 ? 1 : 0;
            if ((before == 0 && high(now)) || (high(before) && now == 0)) {
                edges.push_back(s);
            }
        }
        // Stops before b, unlike the edge loop: each step counts as the time up to the next one,
        // so the last step adds an edge but no time.
        for (std::int64_t s = a; s < b; ++s) {
            high_steps += high(level[s]) ? 1 : 0;
        }
        // Pulses: consecutive edges with one level between them.
        std::optional<std::int64_t> shortest, longest;
        // Written as e + 1 < size because size - 1 would wrap round when there are no edges.
        for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
            bool steady = true;
            for (std::int64_t s = edges[e] + 1; s < edges[e + 1] && steady; ++s) {
                // A change from 1 to 2 or a gap between two edges makes no edge of its own, but it
                // breaks the pulse, which is then not counted.
                steady = level[s] == level[edges[e]];
            }
            if (steady) {
                const std::int64_t len = edges[e + 1] - edges[e];
                shortest = std::min(shortest.value_or(len), len);
                longest = std::max(longest.value_or(len), len);
            }
        }
        const BinaryMeasure m = measure_binary(sig, a, b);
        EXPECT_EQ(m.rising, rising) << a << ".." << b;
        EXPECT_EQ(m.falling, falling) << a << ".." << b;
        EXPECT_EQ(m.high_steps, high_steps) << a << ".." << b;
        EXPECT_EQ(m.shortest_pulse, shortest) << a << ".." << b;
        EXPECT_EQ(m.longest_pulse, longest) << a << ".." << b;
        if (rises.size() >= 2) {
            // With rises at 10, 30 and 50 this gives (50 - 10) / 2; the rises between the first
            // and last cancel out.
            EXPECT_DOUBLE_EQ(m.period_steps,
                             double(rises.back() - rises.front()) / double(rises.size() - 1))
                << a << ".." << b;
        } else {
            EXPECT_TRUE(std::isnan(m.period_steps));
        }
    }
}

TEST(MeasureBinary, SummaryFollowsChangesOfTheTransitions) {
    Bsig sig(100, Transitions{{0, 0}, {10, 1}, {20, 0}}, "b");
    EXPECT_EQ(measure_binary(sig, 0, 99).rising, 1);
    // The new high at 50 lasts to the end of the signal, which adds a second rise to the one at
    // 10.
    sig.set(50, Level(1));
    EXPECT_EQ(measure_binary(sig, 0, 99).rising, 2);
    sig.shift(5);
    // After the shift the pulse covers 15..25, which is 10 steps, and the last high runs from 55
    // to the excluded end at 99, which is 44.
    EXPECT_EQ(measure_binary(sig, 0, 99).high_steps, 10 + 44);
}

} // namespace
} // namespace orv::model
