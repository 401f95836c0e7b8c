#pragma once
// Exact-enough sums of analog samples over any range: the sum of the finite samples and the sum
// of their squared distances from their mean, each held as a double-double (about 106 bits),
// and the counts of finite and NaN samples. A pyramid of fixed blocks keeps them beside the
// min/max summary, so the sums of any range cost the blocks at its two ends and a few nodes per
// level instead of a pass.
//
// The squared distances are summed about each block's own mean and blocks are joined with the
// exact rule for moments about different means, so a small spread on a large offset keeps its
// digits (a sum of squares minus the squared sum would cancel them away). The results round to
// the double an exact computation gives, so a mean, RMS or standard deviation of a hundred
// million samples is the one of a plain pass in exact arithmetic.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv::model {

// An unevaluated sum hi + lo.
struct DoubleDouble {
    double hi = 0.0;
    double lo = 0.0;

    // The nearest double.
    double value() const { return hi + lo; }
    DoubleDouble operator+(const DoubleDouble& o) const;
    DoubleDouble operator-(const DoubleDouble& o) const;
    DoubleDouble operator*(const DoubleDouble& o) const;
    DoubleDouble operator/(double d) const;
};

// Sums over the finite samples of a range; infinities and NaN are only counted (infinite =
// samples - finite - nan).
struct SampleSums {
    DoubleDouble sum;
    // The sum of (x - mean)^2 over the finite samples x.
    DoubleDouble m2;
    std::uint64_t finite = 0;
    std::uint64_t nan = 0;

    void merge(const SampleSums& other);
    // The sum of x^2 over the finite samples.
    DoubleDouble sumsq() const;
};

// One pass over the samples.
SampleSums scan_sums(std::span<const double> samples);

class SumSummary {
public:
    // Samples per block of the lowest level, and blocks per node of the next level.
    static constexpr std::size_t BLOCK = 128;
    static constexpr std::size_t FANOUT = 8;

    SumSummary() = default;
    // Builds the sums of the given samples. The samples are not kept: every query is given them
    // again and must be given the same array.
    explicit SumSummary(std::span<const double> samples);

    std::size_t size() const { return size_; }
    // Sums over the samples [begin, end) (0 <= begin <= end <= size()).
    SampleSums query(std::span<const double> samples, std::size_t begin, std::size_t end) const;
    std::size_t memory_bytes() const;

private:
    // Node k of level i covers FANOUT nodes of level i - 1 (BLOCK samples on level 0).
    std::vector<std::vector<SampleSums>> levels_;
    std::size_t size_ = 0;
};

} // namespace orv::model
