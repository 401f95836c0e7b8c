/*
 * Measures one signal between two steps given in either order. The analog side clips the span to
 * the stored samples and gets extremes and sums from a direct scan or from the signal's summaries,
 * then derives mean, RMS and deviation. The binary side turns the span into a range of transition
 * indexes and subtracts running totals taken at its two ends. What cannot be measured comes back
 * as NaN or as an empty optional.
 */
#include "model/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/asig.h"
#include "model/bsig.h"
#include "model/minmax_summary.h"
#include "model/span_sums.h"
#include "model/transition_summary.h"

namespace orv::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A step outside the samples gives NaN, which carries over into the delta as well.
double sample_at(std::span<const double> x, std::int64_t step) {
    return step >= 0 && step < static_cast<std::int64_t>(x.size())
               ? x[static_cast<std::size_t>(step)]
               : kNaN;
}

} // namespace

AnalogMeasure measure_analog(const Asig& sig, std::int64_t lo, std::int64_t hi) {
    if (lo > hi) {
        std::swap(lo, hi);
    }
    const std::span<const double> x = sig.get_data();
    AnalogMeasure m;
    m.start = sample_at(x, lo);
    m.end = sample_at(x, hi);
    m.delta = m.end - m.start;
    const auto n = static_cast<std::int64_t>(x.size());
    const std::int64_t a = std::max<std::int64_t>(lo, 0);
    const std::int64_t b = std::min<std::int64_t>(hi, n - 1);
    m.min = m.max = m.peak_to_peak = m.mean = m.rms = m.stddev = kNaN;
    // True when the signal is empty or the span lies wholly before or after the samples; the
    // sample count then stays 0.
    if (a > b) {
        return m;
    }
    const auto begin = static_cast<std::size_t>(a);
    const auto end = static_cast<std::size_t>(b) + 1;
    m.samples = b - a + 1;
    // A short span is scanned: its signal's summaries are then not built before a long span
    // needs them (building the sums of 50 million samples takes most of a second).
    constexpr std::size_t kScanned = 4096;
    const std::span<const double> samples = x.subspan(begin, end - begin);
    const bool scan = samples.size() <= kScanned;
    const MinMaxNan mm = scan ? scan_minmax(samples) : sig.minmax_summary().query(x, begin, end);
    const SampleSums sums = scan ? scan_sums(samples) : sig.sum_summary().query(x, begin, end);
    m.nan_count = static_cast<std::int64_t>(sums.nan);
    // No number was found in the span, so the NaN count is reported and the statistics stay NaN.
    if (mm.empty()) {
        return m;
    }
    m.min = mm.mn;
    m.max = mm.mx;
    m.peak_to_peak = mm.mx - mm.mn;
    // Infinite samples decide the mean and RMS alone; the sums hold the finite ones only.
    const bool pos_inf = mm.mx == kInf;
    const bool neg_inf = mm.mn == -kInf;
    if (pos_inf || neg_inf) {
        // Infinities of both signs have no mean. The deviation is left at NaN in every case with
        // an infinite sample.
        m.mean = pos_inf && neg_inf ? kNaN : (pos_inf ? kInf : -kInf);
        m.rms = kInf;
        return m;
    }
    // At least one number was found and none is infinite, so the count is not zero. Samples 1 and
    // 3 give mean 2, RMS sqrt(5) and deviation 1.
    const auto count = static_cast<double>(sums.finite);
    m.mean = sums.sum.value() / count;
    m.rms = std::sqrt(sums.sumsq().value() / count);
    // The clamp keeps a slightly negative rounding result from turning the root into NaN.
    m.stddev = std::sqrt(std::max((sums.m2 / count).value(), 0.0));
    return m;
}

BinaryMeasure measure_binary(const Bsig& sig, std::int64_t lo, std::int64_t hi) {
    if (lo > hi) {
        std::swap(lo, hi);
    }
    const Transitions& data = sig.get_data();
    const TransitionSummary& summary = sig.transition_summary();
    BinaryMeasure m;
    m.start = sig.get(lo);
    m.end = sig.get(hi);
    // Transitions at the steps lo ... hi.
    const auto i0 = static_cast<std::size_t>(
        std::lower_bound(data.begin(), data.end(), lo,
                         [](const Transition& t, std::int64_t s) { return t.step < s; }) -
        data.begin());
    // i0 is the first transition at or after lo and i1 the first one after hi, so transitions
    // exactly on either end count.
    const std::size_t i1 = dig_bisect_right(data, hi);
    const std::int64_t rising_before = summary.edges_before(data, EdgeKind::Rising, i0);
    const std::int64_t rising_upto = summary.edges_before(data, EdgeKind::Rising, i1);
    m.rising = rising_upto - rising_before;
    m.falling = summary.edges_before(data, EdgeKind::Falling, i1) -
                summary.edges_before(data, EdgeKind::Falling, i0);
    // Both totals stop short of their own step, so the difference covers lo to hi - 1 and matches
    // the divisor hi - lo used for the duty.
    m.high_steps = summary.high_steps_before(data, hi) - summary.high_steps_before(data, lo);
    m.duty = hi > lo ? static_cast<double>(m.high_steps) / static_cast<double>(hi - lo) : kNaN;
    m.period_steps = kNaN;
    if (m.rising >= 2) {
        // Edges are numbered from 0 over the whole signal, so the span's first rising edge has the
        // number of those before it. Rising edges at 10, 20 and 40 give (40 - 10) / 2 = 15 steps.
        const std::size_t first = summary.nth_edge(data, EdgeKind::Rising, rising_before);
        const std::size_t last = summary.nth_edge(data, EdgeKind::Rising, rising_upto - 1);
        m.period_steps = static_cast<double>(data[last].step - data[first].step) /
                         static_cast<double>(m.rising - 1);
    }
    // A pulse starting at transition i ends at i + 1, which must lie within the span too.
    if (i1 > i0 + 1) {
        // With transitions 3, 4 and 5 in the span, i1 is 6 and only the pulses starting at 3 and 4
        // are taken; the one starting at 5 ends outside.
        const MinMaxNan p = summary.pulses(data, i0, i1 - 1);
        if (!p.empty()) {
            m.shortest_pulse = static_cast<std::int64_t>(p.mn);
            m.longest_pulse = static_cast<std::int64_t>(p.mx);
        }
    }
    return m;
}

} // namespace orv::model
