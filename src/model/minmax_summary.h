#pragma once
// Min/max summary of an array of samples: a pyramid of fixed blocks, each holding the least and
// greatest sample ignoring NaN and whether the block holds a NaN. Range queries combine whole
// blocks and scan only the partial blocks at the range's ends, so their result is exactly the
// result of a scan over every sample of the range.
//
// Order of values: NaN is ignored; -0.0 counts as less than +0.0. Both rules make the result of
// a range independent of the order in which its samples are visited, so the summary and a plain
// scan always agree bit for bit.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orv::model {

// Least and greatest non-NaN sample of a range and whether the range holds a NaN. A range
// without any non-NaN sample has mn = +inf and mx = -inf (empty() is true).
struct MinMaxNan {
    double mn;
    double mx;
    bool has_nan;

    bool empty() const { return mn > mx; }
    // The neutral element: no sample, no NaN.
    static MinMaxNan none();
    // Combine with the result of another range.
    void merge(const MinMaxNan& other);
};

// Least of two non-NaN values where -0.0 < +0.0 (and the greatest); any order of visits gives
// the same bits.
double total_min(double a, double b);
double total_max(double a, double b);

// Scan every sample of the array: the reduction that summary blocks and partial ends use.
MinMaxNan scan_minmax(std::span<const double> samples);

class MinMaxSummary {
public:
    // Samples per block of the lowest level of a summary built from samples, and blocks per
    // block of the next level.
    static constexpr std::size_t BLOCK = 64;
    static constexpr std::size_t FANOUT = 8;

    MinMaxSummary() = default;
    // Builds the summary of the given samples. The samples are not kept: every query is given
    // them again and must be given the same array.
    explicit MinMaxSummary(std::span<const double> samples);
    // A summary made elsewhere (stored with a file): the least, greatest and NaN flag of each of
    // the size / block whole blocks of `block` samples (mnmx holds least and greatest of block k
    // at 2k and 2k + 1). The caller vouches that they describe the samples later queries are
    // given. `block` is a power of two, at least BLOCK; wrong sizes are a ValueError.
    static MinMaxSummary from_blocks(std::size_t size, std::size_t block,
                                     std::span<const double> mnmx,
                                     std::span<const std::uint8_t> has_nan);
    MinMaxSummary(MinMaxSummary&&) noexcept = default;
    MinMaxSummary& operator=(MinMaxSummary&&) noexcept = default;

    // The number of samples summarised.
    std::size_t size() const { return size_; }

    // Result over the samples [begin, end) of the array the summary was built from
    // (0 <= begin <= end <= size()).
    MinMaxNan query(std::span<const double> samples, std::size_t begin, std::size_t end) const;

    // True when the summary still describes these samples: every summarised block has the
    // least and greatest sample and the NaN flag it had when the summary was built. One pass
    // over the samples, ending at the first block that differs.
    bool matches(std::span<const double> samples) const;

    // Asks the processor to fetch what a query with a bound at `pos` will read; callers that
    // walk a row of adjacent ranges call it a few ranges ahead.
    void prefetch(std::span<const double> samples, std::size_t pos) const;

    // Memory held by the summary, in bytes.
    std::size_t memory_bytes() const;

    // Samples per block of the lowest level (BLOCK unless made by from_blocks()).
    std::size_t block_size() const { return block_; }
    // Blocks of block_size() samples, the last one possibly shorter.
    std::size_t block_count() const { return (size_ + block_ - 1) / block_; }
    // Search support: the first block from `block` on towards the end (forward) or towards the
    // start (backward) that may hold a hit, or none. Whole nodes are skipped when `may_hit` of
    // their result, taken together with the sample just before the node (NaN for the first
    // node), is false; a search for something that depends on a sample and the one before it
    // thus never skips a hit. A last block shorter than block_size() is always offered.
    std::optional<std::size_t>
    next_block(std::span<const double> samples, std::size_t block, bool forward,
               const std::function<bool(const MinMaxNan&)>& may_hit) const;

private:
    // One level: node k covers FANOUT nodes of the level below (BLOCK samples on level 0).
    struct Level {
        // Least and greatest of node k at 2k and 2k + 1: both in one cache line.
        double* mnmx = nullptr;
        std::uint8_t* has_nan = nullptr;
        std::size_t count = 0;

        void set(std::size_t k, const MinMaxNan& r);
        // Merges nodes [lo, hi) into the result.
        void merge_run(MinMaxNan& result, std::size_t lo, std::size_t hi) const;
    };
    struct FreeStorage {
        void operator()(void* p) const;
    };

    // Lays out the levels over `blocks` whole blocks in one allocation.
    void allocate_levels(std::size_t blocks);
    // Fills every level above the lowest one from the level below it.
    void build_upper_levels();
    void merge_nodes(MinMaxNan& result, std::size_t begin_block, std::size_t end_block) const;
    // next_block() within node k of a level whose nodes span `width` blocks.
    std::optional<std::size_t>
    search_node(std::span<const double> samples, std::size_t level, std::size_t k,
                std::size_t width, std::size_t block, bool forward,
                const std::function<bool(const MinMaxNan&)>& may_hit) const;

    std::size_t size_ = 0;
    std::size_t block_ = BLOCK;
    std::size_t storage_bytes_ = 0;
    // All levels live in one allocation, so a build touches few fresh pages.
    std::unique_ptr<void, FreeStorage> storage_;
    std::vector<Level> levels_;
};

} // namespace orv::model
