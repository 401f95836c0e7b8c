/*
 * Answers counts, high time and pulse extremes over stretches of a transition list by joining
 * figures stored per block with a short scan of the transitions left over. The constructor walks
 * the list once to fill the block arrays, then builds the two min/max summaries from the finished
 * pulse arrays. The queries start from a stored entry and read the remaining transitions from the
 * list passed in, so a list other than the summarised one would mix the figures of two signals.
 */
#include "model/transition_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::model {

namespace {

// Marks a block in which no pulse starts.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Needs i + 1 < data.size(): the span ends where the next transition begins, so callers leave out
// the last one.
std::int64_t high_span(const Transitions& data, std::size_t i) {
    return is_high(data[i].value) ? data[i + 1].step - data[i].step : 0;
}

} // namespace

// Compares the level with the one just before it, so 0, NaN, 1 holds no edge at all, and neither
// does a change from 1 to 2, both being high.
bool is_edge(const Transitions& data, std::size_t i, EdgeKind kind) {
    if (i == 0 || i >= data.size()) {
        return false;
    }
    const Level& before = data[i - 1].value;
    const Level& now = data[i].value;
    const bool rising = is_low(before) && is_high(now);
    const bool falling = is_high(before) && is_low(now);
    switch (kind) {
    case EdgeKind::Rising:
        return rising;
    case EdgeKind::Falling:
        return falling;
    case EdgeKind::Any:
        break;
    }
    return rising || falling;
}

// The stretch may be high or low. With (0, 0), (10, 1), (25, 0), index 1 gives 15, while index 2
// gives none because nothing follows it.
std::optional<std::int64_t> pulse_at(const Transitions& data, std::size_t i) {
    if (i + 1 < data.size() && is_edge(data, i, EdgeKind::Any) &&
        is_edge(data, i + 1, EdgeKind::Any)) {
        return data[i + 1].step - data[i].step;
    }
    return std::nullopt;
}

TransitionSummary::TransitionSummary(const Transitions& data)
    : size_(data.size()) {
    const std::size_t blocks = (size_ + BLOCK - 1) / BLOCK;
    // The running counts also need an entry at index size_ / BLOCK, which edges_before() reads
    // when i equals size_. 130 transitions give entries for 0, 64 and 128.
    rising_.assign(size_ / BLOCK + 1, 0);
    falling_.assign(size_ / BLOCK + 1, 0);
    high_.assign(size_ / BLOCK + 1, 0);
    pulse_min_.assign(blocks, kNaN);
    pulse_max_.assign(blocks, kNaN);
    std::int64_t rising = 0;
    std::int64_t falling = 0;
    std::int64_t high = 0;
    // One look at each transition: whether it and the next one are edges.
    bool edge = false;
    for (std::size_t i = 0; i < size_; ++i) {
        if (i % BLOCK == 0) {
            rising_[i / BLOCK] = rising;
            falling_[i / BLOCK] = falling;
            high_[i / BLOCK] = high;
        }
        const bool up = is_edge(data, i, EdgeKind::Rising);
        const bool down = !up && is_edge(data, i, EdgeKind::Falling);
        rising += up ? 1 : 0;
        falling += down ? 1 : 0;
        // A pulse is known only at its closing edge but is filed under the block of its start: one
        // from transition 63 to 64 belongs to block 0.
        if (i > 0 && edge && (up || down)) {
            // The pulse from the previous transition to this one.
            const auto len = static_cast<double>(data[i].step - data[i - 1].step);
            double& mn = pulse_min_[(i - 1) / BLOCK];
            double& mx = pulse_max_[(i - 1) / BLOCK];
            // The first length must replace the NaN explicitly, since std::min(NaN, len) would
            // keep the NaN.
            mn = std::isnan(mn) ? len : std::min(mn, len);
            mx = std::isnan(mx) ? len : std::max(mx, len);
        }
        edge = up || down;
        if (i + 1 < size_) {
            high += high_span(data, i);
        }
    }
    // With 128 transitions the loop stores entries 0 and 1 only; entry 2, the totals, is filled
    // here.
    if (size_ % BLOCK == 0) {
        rising_.back() = rising;
        falling_.back() = falling;
        high_.back() = high;
    }
    min_summary_ = MinMaxSummary(pulse_min_);
    max_summary_ = MinMaxSummary(pulse_max_);
}

std::int64_t TransitionSummary::edges_before(const Transitions& data, EdgeKind kind,
                                             std::size_t i) const {
    // Clamping keeps b within the count arrays; an i past the end gives the total.
    i = std::min(i, size_);
    const std::size_t b = i / BLOCK;
    std::int64_t count = 0;
    if (kind != EdgeKind::Falling) {
        count += rising_[b];
    }
    if (kind != EdgeKind::Rising) {
        count += falling_[b];
    }
    for (std::size_t j = b * BLOCK; j < i; ++j) {
        count += is_edge(data, j, kind) ? 1 : 0;
    }
    return count;
}

// Bisects the stored counts, then walks one block. With rising counts 0, 32, 64 and k = 40, block
// 1 is chosen and the walk counts on from 32 until it meets edge 40.
std::size_t TransitionSummary::nth_edge(const Transitions& data, EdgeKind kind,
                                        std::int64_t k) const {
    // The last block whose count before it is at most k holds edge k.
    std::size_t lo = 0;
    std::size_t hi = rising_.size();
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        const std::int64_t before = kind == EdgeKind::Rising    ? rising_[mid]
                                    : kind == EdgeKind::Falling ? falling_[mid]
                                                                : rising_[mid] + falling_[mid];
        // An entry at size_ itself holds only totals and has no transitions to walk, so it is not
        // chosen.
        if (before <= k && mid * BLOCK < size_) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    std::int64_t count = kind == EdgeKind::Rising    ? rising_[lo]
                         : kind == EdgeKind::Falling ? falling_[lo]
                                                     : rising_[lo] + falling_[lo];
    for (std::size_t j = lo * BLOCK; j < size_; ++j) {
        if (is_edge(data, j, kind)) {
            if (count == k) {
                return j;
            }
            ++count;
        }
    }
    return size_;
}

std::int64_t TransitionSummary::high_steps_before(const Transitions& data,
                                                  std::int64_t step) const {
    const std::size_t pos = dig_bisect_right(data, step);
    if (pos == 0) {
        return 0;
    }
    const std::size_t idx = pos - 1;
    const std::size_t b = idx / BLOCK;
    std::int64_t high = high_[b];
    for (std::size_t j = b * BLOCK; j < idx; ++j) {
        high += high_span(data, j);
    }
    // The transition in force counts only up to `step`: with (0, 0), (10, 1), (25, 0), step 18
    // gives 8 and step 30 gives 15.
    if (is_high(data[idx].value)) {
        high += step - data[idx].step;
    }
    return high;
}

// Only the start of a pulse has to lie in the range; its closing edge may be at i1.
MinMaxNan TransitionSummary::pulses(const Transitions& data, std::size_t i0, std::size_t i1) const {
    MinMaxNan r = MinMaxNan::none();
    const auto scan = [&](std::size_t a, std::size_t b) {
        for (std::size_t j = a; j < b; ++j) {
            if (const auto p = pulse_at(data, j)) {
                const auto len = static_cast<double>(*p);
                r.merge(MinMaxNan{len, len, false});
            }
        }
    };
    i1 = std::min(i1, size_);
    if (i0 >= i1) {
        return r;
    }
    const std::size_t first_block = (i0 + BLOCK - 1) / BLOCK;
    const std::size_t end_block = i1 / BLOCK;
    // No whole block fits. For [70, 100) the blocks would be 2 and 1, and the two end scans below
    // would reach outside the range.
    if (first_block >= end_block) {
        scan(i0, i1);
        return r;
    }
    // For [70, 300) this scans 70 to 127 and 256 to 299, and blocks 2 and 3 come from the
    // summaries.
    scan(i0, first_block * BLOCK);
    scan(end_block * BLOCK, i1);
    const MinMaxNan shortest = min_summary_.query(pulse_min_, first_block, end_block);
    const MinMaxNan longest = max_summary_.query(pulse_max_, first_block, end_block);
    // Both arrays are NaN in the same blocks, so testing one result covers the other.
    if (!shortest.empty()) {
        r.merge(MinMaxNan{shortest.mn, longest.mx, false});
    }
    return r;
}

std::size_t TransitionSummary::memory_bytes() const {
    return sizeof(*this) +
           (rising_.capacity() + falling_.capacity() + high_.capacity()) * sizeof(std::int64_t) +
           (pulse_min_.capacity() + pulse_max_.capacity()) * sizeof(double) +
           min_summary_.memory_bytes() + max_summary_.memory_bytes();
}

} // namespace orv::model
