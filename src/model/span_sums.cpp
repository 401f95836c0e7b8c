#include "model/span_sums.h"

#include <cmath>
#include <limits>

// The error-free transformations below need every product and sum rounded on its own: the
// library builds this file with floating-point contraction off (no fused multiply-add).

namespace orv::model {

namespace {

// s + e == a + b exactly.
inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// The same when |a| >= |b| (or a == 0).
inline void fast_two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    e = b - (s - a);
}

// p + e == a * b exactly (Dekker's product; |a|, |b| below about 1e300).
inline void two_prod(double a, double b, double& p, double& e) {
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    p = a * b;
    const double ca = kSplit * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplit * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

DoubleDouble normalised(double hi, double lo) {
    if (!std::isfinite(hi)) {
        return {hi, 0.0};
    }
    DoubleDouble r;
    fast_two_sum(hi, lo, r.hi, r.lo);
    return r;
}

// A running float sum and, beside it, the sum of its rounding errors.
struct Running {
    double s = 0.0;
    double e = 0.0;

    void add(double x) {
        double err;
        two_sum(s, x, s, err);
        e += err;
    }
    void add(const Running& o) {
        add(o.s);
        e += o.e;
    }
};

DoubleDouble dd(double x) {
    return {x, 0.0};
}

} // namespace

DoubleDouble DoubleDouble::operator+(const DoubleDouble& o) const {
    double s1, s2, t1, t2;
    two_sum(hi, o.hi, s1, s2);
    if (!std::isfinite(s1)) {
        return {s1, 0.0};
    }
    two_sum(lo, o.lo, t1, t2);
    s2 += t1;
    fast_two_sum(s1, s2, s1, s2);
    s2 += t2;
    return normalised(s1, s2);
}

DoubleDouble DoubleDouble::operator-(const DoubleDouble& o) const {
    return *this + DoubleDouble{-o.hi, -o.lo};
}

DoubleDouble DoubleDouble::operator*(const DoubleDouble& o) const {
    double p, e;
    two_prod(hi, o.hi, p, e);
    if (!std::isfinite(p)) {
        return {p, 0.0};
    }
    e += hi * o.lo + lo * o.hi;
    return normalised(p, e);
}

DoubleDouble DoubleDouble::operator/(double d) const {
    const double q1 = hi / d;
    if (!std::isfinite(q1)) {
        return {q1, 0.0};
    }
    double p, pe, s, e;
    two_prod(q1, d, p, pe);
    two_sum(hi, -p, s, e);
    e -= pe;
    e += lo;
    const double q2 = (s + e) / d;
    return normalised(q1, q2);
}

void SampleSums::merge(const SampleSums& other) {
    nan += other.nan;
    if (other.finite == 0) {
        return;
    }
    if (finite == 0) {
        sum = other.sum;
        m2 = other.m2;
        finite = other.finite;
        return;
    }
    // Moments about two means: m2 = m2a + m2b + (mean_b - mean_a)^2 * na * nb / n.
    const auto na = static_cast<double>(finite);
    const auto nb = static_cast<double>(other.finite);
    const DoubleDouble delta = other.sum / nb - sum / na;
    m2 = m2 + other.m2 + delta * delta * dd(na) * dd(nb) / (na + nb);
    sum = sum + other.sum;
    finite += other.finite;
}

DoubleDouble SampleSums::sumsq() const {
    if (finite == 0) {
        return {};
    }
    return m2 + sum * sum / static_cast<double>(finite);
}

SampleSums scan_sums(std::span<const double> samples) {
    // First the sum, in four independent lanes so that one lane's dependent additions do not
    // set the pace; then the squared distances from the rounded mean m, each x - m = d + e and
    // d * d split exactly, corrected at the end for the distance of m from the exact mean.
    const double* p = samples.data();
    const std::size_t n = samples.size();
    Running lanes[4];
    std::uint64_t finite[4] = {0, 0, 0, 0};
    SampleSums r;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = p[i];
        const bool fin = std::isfinite(x);
        finite[i % 4] += fin ? 1 : 0;
        r.nan += x != x ? 1 : 0;
        lanes[i % 4].add(fin ? x : 0.0);
    }
    for (int k = 1; k < 4; ++k) {
        lanes[0].add(lanes[k]);
    }
    r.finite = finite[0] + finite[1] + finite[2] + finite[3];
    if (r.finite == 0) {
        return r;
    }
    r.sum = normalised(lanes[0].s, lanes[0].e);
    const auto count = static_cast<double>(r.finite);
    const DoubleDouble mean = r.sum / count;
    const double m = mean.value();
    if (!std::isfinite(m)) {
        r.m2 = {std::numeric_limits<double>::infinity(), 0.0};
        return r;
    }
    Running sq;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = p[i];
        if (!std::isfinite(x)) {
            continue;
        }
        double d, e, dd2, dde;
        two_sum(x, -m, d, e);
        two_prod(d, d, dd2, dde);
        sq.add(dd2);
        sq.e += std::isfinite(dd2) ? dde + 2.0 * d * e + e * e : 0.0;
    }
    const DoubleDouble off = mean - dd(m);
    r.m2 = normalised(sq.s, sq.e) - off * off * dd(count);
    return r;
}

SumSummary::SumSummary(std::span<const double> samples)
    : size_(samples.size()) {
    std::vector<SampleSums> base(size_ / BLOCK);
    for (std::size_t b = 0; b < base.size(); ++b) {
        base[b] = scan_sums(samples.subspan(b * BLOCK, BLOCK));
    }
    levels_.push_back(std::move(base));
    while (levels_.back().size() >= FANOUT) {
        const std::vector<SampleSums>& below = levels_.back();
        std::vector<SampleSums> up(below.size() / FANOUT);
        for (std::size_t j = 0; j < up.size(); ++j) {
            for (std::size_t k = j * FANOUT; k < (j + 1) * FANOUT; ++k) {
                up[j].merge(below[k]);
            }
        }
        levels_.push_back(std::move(up));
    }
}

SampleSums SumSummary::query(std::span<const double> samples, std::size_t begin,
                             std::size_t end) const {
    std::size_t lo = (begin + BLOCK - 1) / BLOCK;
    std::size_t hi = end / BLOCK;
    if (levels_.empty() || lo >= hi) {
        return scan_sums(samples.subspan(begin, end - begin));
    }
    SampleSums r = scan_sums(samples.subspan(begin, lo * BLOCK - begin));
    r.merge(scan_sums(samples.subspan(hi * BLOCK, end - hi * BLOCK)));
    // Whole nodes: on each level take the nodes up to the next boundary of the level above on
    // both sides; the aligned middle is covered by that level.
    for (std::size_t level = 0; lo < hi; ++level) {
        const std::vector<SampleSums>& l = levels_[level];
        if (level + 1 < levels_.size() && hi - lo >= FANOUT) {
            const std::size_t lo_up = (lo + FANOUT - 1) / FANOUT;
            const std::size_t hi_up = hi / FANOUT;
            for (std::size_t k = lo; k < lo_up * FANOUT; ++k) {
                r.merge(l[k]);
            }
            for (std::size_t k = hi_up * FANOUT; k < hi; ++k) {
                r.merge(l[k]);
            }
            lo = lo_up;
            hi = hi_up;
        } else {
            for (std::size_t k = lo; k < hi; ++k) {
                r.merge(l[k]);
            }
            break;
        }
    }
    return r;
}

std::size_t SumSummary::memory_bytes() const {
    std::size_t bytes = sizeof(*this);
    for (const auto& l : levels_) {
        bytes += l.capacity() * sizeof(SampleSums);
    }
    return bytes;
}

} // namespace orv::model
