#include "model/minmax_summary.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace orv::model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Visits every sample once: least/greatest ignoring NaN with -0.0 below +0.0.
MinMaxNan brute(const std::vector<double>& v, std::size_t b, std::size_t e) {
    MinMaxNan r{kInf, -kInf, false};
    for (std::size_t i = b; i < e; ++i) {
        const double x = v[i];
        if (std::isnan(x)) {
            r.has_nan = true;
            continue;
        }
        if (x < r.mn || (x == r.mn && std::signbit(x))) {
            r.mn = x;
        }
        if (x > r.mx || (x == r.mx && !std::signbit(x))) {
            r.mx = x;
        }
    }
    return r;
}

void expect_same(const MinMaxNan& got, const MinMaxNan& want, std::size_t b, std::size_t e) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.mn), std::bit_cast<std::uint64_t>(want.mn))
        << "range " << b << ".." << e << " min " << got.mn << " want " << want.mn;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got.mx), std::bit_cast<std::uint64_t>(want.mx))
        << "range " << b << ".." << e << " max " << got.mx << " want " << want.mx;
    EXPECT_EQ(got.has_nan, want.has_nan) << "range " << b << ".." << e;
}

// Values from a small set, so that ties, signed zeros, infinities and NaN runs are frequent.
std::vector<double> tricky_samples(std::size_t n, std::mt19937_64& rng) {
    const double pool[] = {0.0, -0.0, 1.0, -1.0, 2.5, -7.0, 0.0, -0.0, 1e-300, -1e-300};
    std::uniform_int_distribution<int> pick(0, 40);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int k = pick(rng);
        v[i] = k < 10 ? pool[k] : (k == 10 ? kNaN : std::ldexp(double(rng() % 100000), -3));
    }
    // Infinities at a few places only, so that they do not decide every range.
    for (std::size_t i = 7; i < n; i += 9973) {
        v[i] = (i / 9973) % 2 == 0 ? kInf : -kInf;
    }
    // A long run of NaN and a long run of one signed zero cover whole blocks and levels.
    for (std::size_t i = n / 3; i < n / 3 + std::min<std::size_t>(n / 4, 5000); ++i) {
        v[i] = kNaN;
    }
    for (std::size_t i = n / 2; i < n / 2 + std::min<std::size_t>(n / 5, 3000); ++i) {
        v[i] = -0.0;
    }
    return v;
}

TEST(MinMaxSummary, QueriesEqualAScanOfEveryRange) {
    std::mt19937_64 rng(12345);
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 511u, 512u, 4097u, 40000u, 300000u}) {
        const std::vector<double> v = tricky_samples(n, rng);
        const MinMaxSummary summary(v);
        ASSERT_EQ(summary.size(), n);
        std::uniform_int_distribution<std::size_t> pos(0, n);
        for (int k = 0; k < 400; ++k) {
            std::size_t b = pos(rng), e = pos(rng);
            if (b > e) {
                std::swap(b, e);
            }
            expect_same(summary.query(v, b, e), brute(v, b, e), b, e);
        }
        expect_same(summary.query(v, 0, n), brute(v, 0, n), 0, n);
    }
}

// A summary made from blocks of 1024 samples (as stored with a file) answers every range exactly
// as a scan does: partial blocks at both ends are scanned, whole ones come from the blocks.
TEST(MinMaxSummary, FromStoredBlocksQueriesEqualAScan) {
    std::mt19937_64 rng(777);
    constexpr std::size_t kBlock = 1024;
    for (std::size_t n : {0u, 1000u, 1024u, 5000u, 300000u}) {
        const std::vector<double> v = tricky_samples(n, rng);
        std::vector<double> mnmx;
        std::vector<std::uint8_t> nan;
        for (std::size_t b = 0; b + kBlock <= n; b += kBlock) {
            const MinMaxNan r = brute(v, b, b + kBlock);
            mnmx.push_back(r.mn);
            mnmx.push_back(r.mx);
            nan.push_back(r.has_nan ? 1 : 0);
        }
        const MinMaxSummary summary = MinMaxSummary::from_blocks(n, kBlock, mnmx, nan);
        ASSERT_EQ(summary.size(), n);
        EXPECT_EQ(summary.block_size(), kBlock);
        EXPECT_TRUE(summary.matches(v)) << n;
        std::uniform_int_distribution<std::size_t> pos(0, n);
        for (int k = 0; k < 400; ++k) {
            std::size_t b = pos(rng), e = pos(rng);
            if (b > e) {
                std::swap(b, e);
            }
            expect_same(summary.query(v, b, e), brute(v, b, e), b, e);
        }
        expect_same(summary.query(v, 0, n), brute(v, 0, n), 0, n);
    }
}

TEST(MinMaxSummary, FromStoredBlocksRefusesWhatCannotDescribeTheSamples) {
    const std::vector<double> two_blocks{0.0, 1.0, 0.0, 1.0};
    const std::vector<std::uint8_t> flags{0, 0};
    const std::vector<double> nan_extreme{0.0, kNaN, 0.0, 1.0};
    const struct {
        const char* name;
        std::size_t size;
        std::size_t block;
        const std::vector<double>* mnmx;
    } cases[] = {
        {"block not a power of two", 3000, 1000, &two_blocks},
        {"block below the smallest", 128, 32, &two_blocks},
        {"too few blocks for the size", 3 * 1024, 1024, &two_blocks},
        {"too many blocks for the size", 1024, 1024, &two_blocks},
        {"a NaN extreme", 2 * 1024, 1024, &nan_extreme},
    };
    for (const auto& c : cases) {
        EXPECT_THROW((void)MinMaxSummary::from_blocks(c.size, c.block, *c.mnmx, flags), ValueError)
            << c.name;
    }
}

TEST(MinMaxSummary, SignedZerosAndNaNOnlyRanges) {
    // +0 before -0 in one block and across blocks: the least is -0, the greatest +0 whatever
    // the order of visits.
    std::vector<double> v(1024, 0.0);
    v[700] = -0.0;
    const MinMaxSummary summary(v);
    const MinMaxNan all = summary.query(v, 0, v.size());
    EXPECT_TRUE(std::signbit(all.mn));
    EXPECT_FALSE(std::signbit(all.mx));
    const MinMaxNan only_pos = summary.query(v, 0, 640);
    EXPECT_FALSE(std::signbit(only_pos.mn));

    std::vector<double> nan(300, kNaN);
    const MinMaxSummary nan_summary(nan);
    const MinMaxNan r = nan_summary.query(nan, 3, 290);
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.has_nan);
    EXPECT_FALSE(nan_summary.query(nan, 5, 5).has_nan);
}

// A summary still describes changed samples exactly when no block's least, greatest or NaN flag
// changed; samples past the last whole block (here 4992..4999) are not summarised.
TEST(MinMaxSummary, MatchesTellsWhetherTheBlocksStillHold) {
    std::vector<double> original(5000);
    for (std::size_t i = 0; i < original.size(); ++i) {
        original[i] = static_cast<double>(i % 17); // every block holds 0 .. 16, no NaN
    }
    const MinMaxSummary summary(original);
    const struct {
        const char* name;
        std::size_t index; // the sample changed
        double value;
        bool matches;
    } cases[] = {
        {"unchanged", 3, 3.0, true},
        {"a value between the block's bounds", 130, 5.5, true},
        {"a new greatest in a block", 1000, 100.0, false},
        {"a new least in the last whole block", 4990, -1.0, false},
        {"a NaN", 70, kNaN, false},
        {"a zero bound changes its sign", 68, -0.0, false}, // block 1 least: -0.0
        {"past the last whole block", 4999, 100.0, true},
    };
    for (const auto& c : cases) {
        std::vector<double> v = original;
        v[c.index] = c.value;
        EXPECT_EQ(summary.matches(v), c.matches) << c.name;
    }
    std::vector<double> longer = original;
    longer.push_back(1.0);
    EXPECT_FALSE(summary.matches(longer));
}

TEST(MinMaxSummary, MemoryIsAtMostFivePercentOfTheSamples) {
    std::vector<double> v(1'000'000, 1.0);
    const MinMaxSummary summary(v);
    EXPECT_LE(static_cast<double>(summary.memory_bytes()),
              0.05 * static_cast<double>(v.size() * sizeof(double)));
}

} // namespace
} // namespace orv::model
