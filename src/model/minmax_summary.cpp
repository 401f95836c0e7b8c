#include "model/minmax_summary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>
#include <sys/mman.h>

#include "base/errors.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orv::model {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kNegZeroBits = 0x8000000000000000ULL;

// The reductions below compare with < and >, which cannot tell -0.0 from +0.0, so a zero result
// may carry either sign depending on the order of visits. This pass settles it: the least zero
// is -0.0 when the range holds one, the greatest zero is +0.0 when the range holds one.
void settle_zero_signs(const double* p, std::size_t n, MinMaxNan& r) {
    bool neg_zero = false;
    bool pos_zero = false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(p[i]);
        neg_zero |= bits == kNegZeroBits;
        pos_zero |= bits == 0;
    }
    if (r.mn == 0.0) {
        r.mn = neg_zero ? -0.0 : 0.0;
    }
    if (r.mx == 0.0) {
        r.mx = pos_zero ? 0.0 : -0.0;
    }
}

} // namespace

MinMaxNan MinMaxNan::none() {
    return MinMaxNan{kInf, -kInf, false};
}

double total_min(double a, double b) {
    if (a < b) {
        return a;
    }
    if (b < a) {
        return b;
    }
    return std::signbit(a) ? a : b;
}

double total_max(double a, double b) {
    if (a > b) {
        return a;
    }
    if (b > a) {
        return b;
    }
    return std::signbit(a) ? b : a;
}

void MinMaxNan::merge(const MinMaxNan& other) {
    mn = total_min(mn, other.mn);
    mx = total_max(mx, other.mx);
    has_nan = has_nan || other.has_nan;
}

namespace {

// The reduction of one range; inlined into the block loop of the build, where n is a constant.
[[gnu::always_inline]] inline MinMaxNan scan_range(const double* p, std::size_t n) {
    MinMaxNan r = MinMaxNan::none();
    std::size_t i = 0;
#ifdef __SSE2__
    // Four independent accumulators of two lanes each keep the loop at memory speed.
    // _mm_min_pd(x, m) is x < m ? x : m, so a NaN in x leaves m unchanged (NaN ignored).
    if (n >= 8) {
        __m128d mn0 = _mm_set1_pd(kInf), mn1 = mn0, mn2 = mn0, mn3 = mn0;
        __m128d mx0 = _mm_set1_pd(-kInf), mx1 = mx0, mx2 = mx0, mx3 = mx0;
        __m128d nan = _mm_setzero_pd();
        for (; i + 8 <= n; i += 8) {
            const __m128d x0 = _mm_loadu_pd(p + i);
            const __m128d x1 = _mm_loadu_pd(p + i + 2);
            const __m128d x2 = _mm_loadu_pd(p + i + 4);
            const __m128d x3 = _mm_loadu_pd(p + i + 6);
            mn0 = _mm_min_pd(x0, mn0);
            mn1 = _mm_min_pd(x1, mn1);
            mn2 = _mm_min_pd(x2, mn2);
            mn3 = _mm_min_pd(x3, mn3);
            mx0 = _mm_max_pd(x0, mx0);
            mx1 = _mm_max_pd(x1, mx1);
            mx2 = _mm_max_pd(x2, mx2);
            mx3 = _mm_max_pd(x3, mx3);
            nan = _mm_or_pd(nan,
                            _mm_or_pd(_mm_or_pd(_mm_cmpunord_pd(x0, x0), _mm_cmpunord_pd(x1, x1)),
                                      _mm_or_pd(_mm_cmpunord_pd(x2, x2), _mm_cmpunord_pd(x3, x3))));
        }
        const __m128d mn = _mm_min_pd(_mm_min_pd(mn0, mn1), _mm_min_pd(mn2, mn3));
        const __m128d mx = _mm_max_pd(_mm_max_pd(mx0, mx1), _mm_max_pd(mx2, mx3));
        double lanes[2];
        _mm_storeu_pd(lanes, mn);
        r.mn = lanes[1] < lanes[0] ? lanes[1] : lanes[0];
        _mm_storeu_pd(lanes, mx);
        r.mx = lanes[1] > lanes[0] ? lanes[1] : lanes[0];
        r.has_nan = _mm_movemask_pd(nan) != 0;
    }
#endif
    for (; i < n; ++i) {
        const double x = p[i];
        r.mn = x < r.mn ? x : r.mn;
        r.mx = x > r.mx ? x : r.mx;
        r.has_nan = r.has_nan || x != x;
    }
    if (r.mn == 0.0 || r.mx == 0.0) {
        settle_zero_signs(p, n, r);
    }
    return r;
}

} // namespace

MinMaxNan scan_minmax(std::span<const double> samples) {
    return scan_range(samples.data(), samples.size());
}

void MinMaxSummary::Level::set(std::size_t k, const MinMaxNan& r) {
    mnmx[2 * k] = r.mn;
    mnmx[2 * k + 1] = r.mx;
    has_nan[k] = r.has_nan ? 1 : 0;
}

void MinMaxSummary::FreeStorage::operator()(void* p) const {
    std::free(p);
}

void MinMaxSummary::allocate_levels(std::size_t blocks) {
    // Lay out the levels in one allocation: node counts, then offsets.
    std::vector<std::size_t> counts{blocks};
    while (counts.back() >= FANOUT) {
        counts.push_back(counts.back() / FANOUT);
    }
    std::size_t nodes = 0;
    for (std::size_t c : counts) {
        nodes += c;
    }
    storage_bytes_ = nodes * (2 * sizeof(double) + 1);
    if (storage_bytes_ > 0) {
        // Large summaries go on huge pages where the system offers them: a fresh build is then
        // not slowed by faulting in thousands of small pages.
        constexpr std::size_t kHuge = std::size_t{2} << 20;
        const bool huge = storage_bytes_ >= kHuge;
        const std::size_t align = huge ? kHuge : alignof(double);
        const std::size_t bytes = (storage_bytes_ + align - 1) / align * align;
        void* p = std::aligned_alloc(align, bytes);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        if (huge) {
            ::madvise(p, bytes, MADV_HUGEPAGE);
        }
#endif
        storage_.reset(p);
    }
    auto* doubles = static_cast<double*>(storage_.get());
    auto* flags = reinterpret_cast<std::uint8_t*>(doubles + 2 * nodes);
    for (std::size_t c : counts) {
        Level l;
        l.count = c;
        l.mnmx = doubles;
        l.has_nan = flags;
        doubles += 2 * c;
        flags += c;
        levels_.push_back(l);
    }
}

void MinMaxSummary::build_upper_levels() {
    for (std::size_t i = 1; i < levels_.size(); ++i) {
        const Level& below = levels_[i - 1];
        Level& up = levels_[i];
        for (std::size_t j = 0; j < up.count; ++j) {
            MinMaxNan r = MinMaxNan::none();
            below.merge_run(r, j * FANOUT, (j + 1) * FANOUT);
            up.set(j, r);
        }
    }
}

MinMaxSummary::MinMaxSummary(std::span<const double> samples)
    : size_(samples.size()) {
    allocate_levels(size_ / BLOCK);
    const double* p = samples.data();
    Level& base = levels_.front();
    for (std::size_t b = 0; b < base.count; ++b) {
        base.set(b, scan_range(p + b * BLOCK, BLOCK));
    }
    build_upper_levels();
}

MinMaxSummary MinMaxSummary::from_blocks(std::size_t size, std::size_t block,
                                         std::span<const double> mnmx,
                                         std::span<const std::uint8_t> has_nan) {
    if (block < BLOCK || !std::has_single_bit(block)) {
        throw ValueError(fmt::format("summary block of {} samples: not a power of two of at "
                                     "least {}",
                                     block, BLOCK));
    }
    const std::size_t blocks = size / block;
    if (mnmx.size() != 2 * blocks || has_nan.size() != blocks) {
        throw ValueError(fmt::format("summary of {} samples in blocks of {} needs {} blocks, not "
                                     "{} extremes and {} flags",
                                     size, block, blocks, mnmx.size(), has_nan.size()));
    }
    MinMaxSummary s;
    s.size_ = size;
    s.block_ = block;
    s.allocate_levels(blocks);
    Level& base = s.levels_.front();
    for (std::size_t b = 0; b < blocks; ++b) {
        const double mn = mnmx[2 * b];
        const double mx = mnmx[2 * b + 1];
        // A block without numbers holds +inf/-inf; NaN extremes would break every merge.
        if (std::isnan(mn) || std::isnan(mx)) {
            throw ValueError(fmt::format("summary block {} has a NaN extreme", b));
        }
        base.set(b, MinMaxNan{mn, mx, has_nan[b] != 0});
    }
    s.build_upper_levels();
    return s;
}

void MinMaxSummary::Level::merge_run(MinMaxNan& result, std::size_t lo, std::size_t hi) const {
    // Node values are never NaN (a node without samples holds +inf/-inf), so plain comparisons
    // serve; the sign of a zero result is settled from the nodes' own signed zeros, which are
    // already settled: the least of the run is -0.0 exactly when it is a zero and some node's
    // least is -0.0.
    double m = result.mn;
    double x = result.mx;
    bool neg_zero = std::bit_cast<std::uint64_t>(m) == kNegZeroBits;
    bool pos_zero = std::bit_cast<std::uint64_t>(x) == 0;
    std::uint8_t nan = 0;
    for (std::size_t k = lo; k < hi; ++k) {
        const double a = mnmx[2 * k];
        const double b = mnmx[2 * k + 1];
        m = a < m ? a : m;
        x = b > x ? b : x;
        neg_zero |= std::bit_cast<std::uint64_t>(a) == kNegZeroBits;
        pos_zero |= std::bit_cast<std::uint64_t>(b) == 0;
        nan |= has_nan[k];
    }
    if (m == 0.0) {
        m = neg_zero ? -0.0 : 0.0;
    }
    if (x == 0.0) {
        x = pos_zero ? 0.0 : -0.0;
    }
    result.mn = m;
    result.mx = x;
    result.has_nan = result.has_nan || nan != 0;
}

void MinMaxSummary::merge_nodes(MinMaxNan& result, std::size_t lo, std::size_t hi) const {
    std::size_t level = 0;
    while (lo < hi) {
        const Level& l = levels_[level];
        if (level + 1 < levels_.size() && hi - lo >= FANOUT) {
            // Take the nodes up to the next boundary of the level above on both sides; the
            // aligned middle is covered by whole nodes of that level.
            const std::size_t lo_up = (lo + FANOUT - 1) / FANOUT;
            const std::size_t hi_up = hi / FANOUT;
            l.merge_run(result, lo, lo_up * FANOUT);
            l.merge_run(result, hi_up * FANOUT, hi);
            lo = lo_up;
            hi = hi_up;
            ++level;
        } else {
            l.merge_run(result, lo, hi);
            return;
        }
    }
}

MinMaxNan MinMaxSummary::query(std::span<const double> samples, std::size_t begin,
                               std::size_t end) const {
    const std::size_t first_block = (begin + block_ - 1) / block_;
    const std::size_t end_block = end / block_;
    if (levels_.empty() || levels_.front().count == 0 || first_block >= end_block) {
        return scan_minmax(samples.subspan(begin, end - begin));
    }
    const double* p = samples.data();
    MinMaxNan r = scan_range(p + begin, first_block * block_ - begin);
    r.merge(scan_range(p + end_block * block_, end - end_block * block_));
    merge_nodes(r, first_block, end_block);
    return r;
}

bool MinMaxSummary::matches(std::span<const double> samples) const {
    if (samples.size() != size_) {
        return false;
    }
    if (levels_.empty()) {
        return true; // fewer samples than one block: nothing summarised
    }
    const Level& base = levels_.front();
    const auto same = [](double a, double b) {
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (std::size_t b = 0; b < base.count; ++b) {
        const MinMaxNan r = scan_range(samples.data() + b * block_, block_);
        if (!same(r.mn, base.mnmx[2 * b]) || !same(r.mx, base.mnmx[2 * b + 1]) ||
            r.has_nan != (base.has_nan[b] != 0)) {
            return false;
        }
    }
    return true;
}

void MinMaxSummary::prefetch(std::span<const double> samples, std::size_t pos) const {
    // The block of samples around pos and the nodes next to it on every level: what a query
    // with an end at pos reads.
    if (pos >= size_) {
        return;
    }
    // With blocks longer than BLOCK, the BLOCK samples around pos stand for the partial blocks.
    const std::size_t from =
        block_ == BLOCK ? pos / BLOCK * BLOCK : (pos >= BLOCK / 2 ? pos - BLOCK / 2 : 0);
    const double* block = samples.data() + from;
    for (std::size_t k = 0; k < BLOCK; k += 8) {
        __builtin_prefetch(block + k);
    }
    std::size_t node = pos / block_;
    for (const Level& l : levels_) {
        if (node >= l.count) {
            break;
        }
        __builtin_prefetch(l.mnmx + 2 * node);
        __builtin_prefetch(l.has_nan + node);
        node /= FANOUT;
    }
}

std::size_t MinMaxSummary::memory_bytes() const {
    return sizeof(*this) + storage_bytes_ + levels_.capacity() * sizeof(Level);
}

std::optional<std::size_t>
MinMaxSummary::search_node(std::span<const double> samples, std::size_t level, std::size_t k,
                           std::size_t width, std::size_t block, bool forward,
                           const std::function<bool(const MinMaxNan&)>& may_hit) const {
    const std::size_t total = block_count();
    const std::size_t first = k * width;
    if (first >= total) {
        return std::nullopt;
    }
    const std::size_t last = std::min(first + width, total) - 1;
    if (forward ? last < block : first > block) {
        return std::nullopt;
    }
    if (level < levels_.size() && k < levels_[level].count) {
        const Level& l = levels_[level];
        MinMaxNan r{l.mnmx[2 * k], l.mnmx[2 * k + 1], l.has_nan[k] != 0};
        const std::size_t start = first * block_;
        const double before =
            start == 0 ? std::numeric_limits<double>::quiet_NaN() : samples[start - 1];
        if (std::isnan(before)) {
            r.has_nan = true;
        } else {
            r.merge(MinMaxNan{before, before, false});
        }
        if (!may_hit(r)) {
            return std::nullopt;
        }
    }
    if (level == 0) {
        return first;
    }
    // Nodes past the last stored one of their level (the tail) are searched through their
    // children like the others.
    const std::size_t child_width = width / FANOUT;
    const std::size_t lo = k * FANOUT;
    const std::size_t hi = lo + FANOUT - 1;
    const std::size_t from = block / child_width;
    if (forward) {
        for (std::size_t c = std::max(lo, from); c <= hi; ++c) {
            if (auto found =
                    search_node(samples, level - 1, c, child_width, block, true, may_hit)) {
                return found;
            }
        }
    } else {
        for (std::size_t c = std::min(hi, from) + 1; c-- > lo;) {
            if (auto found =
                    search_node(samples, level - 1, c, child_width, block, false, may_hit)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::size_t>
MinMaxSummary::next_block(std::span<const double> samples, std::size_t block, bool forward,
                          const std::function<bool(const MinMaxNan&)>& may_hit) const {
    const std::size_t total = block_count();
    if (total == 0 || (forward && block >= total)) {
        return std::nullopt;
    }
    block = std::min(block, total - 1);
    const std::size_t top = levels_.empty() ? 0 : levels_.size() - 1;
    std::size_t width = 1;
    for (std::size_t i = 0; i < top; ++i) {
        width *= FANOUT;
    }
    const std::size_t nodes = (total + width - 1) / width;
    if (forward) {
        for (std::size_t k = block / width; k < nodes; ++k) {
            if (auto found = search_node(samples, top, k, width, block, true, may_hit)) {
                return found;
            }
        }
    } else {
        for (std::size_t k = block / width + 1; k-- > 0;) {
            if (auto found = search_node(samples, top, k, width, block, false, may_hit)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace orv::model
