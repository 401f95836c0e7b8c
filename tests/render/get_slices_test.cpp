#include "render/get_slices.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "model/minmax_summary.h"
#include "model/pending_samples.h"

namespace orv::render {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The decimation written the plain way: per column, the minimum and maximum that any NaN turns
// into NaN, then, when that happened, the minimum and maximum ignoring NaN. -0.0 counts as less
// than +0.0.
// Column i covers [edges[i], edges[i + 1]).
Slices reference_between(const std::vector<double>& data, const std::vector<std::int64_t>& edges) {
    Slices out;
    double last = kNaN;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const auto b = static_cast<std::size_t>(edges[i]);
        const auto e = static_cast<std::size_t>(edges[i + 1]);
        if (e <= b) {
            out.records.push_back(SliceRecord{kNaN, kNaN, false, last});
            continue;
        }
        double mn = data[b], mx = data[b];
        for (std::size_t k = b; k < e; ++k) {
            const double x = data[k];
            if (std::isnan(x) || std::isnan(mn)) {
                mn = mx = kNaN;
                continue;
            }
            mn = (x < mn || (x == mn && std::signbit(x))) ? x : mn;
            mx = (x > mx || (x == mx && !std::signbit(x))) ? x : mx;
        }
        bool naninside = false;
        if (std::isnan(mn) || std::isnan(mx)) {
            naninside = true;
            out.any_nan = true;
            mn = mx = kNaN;
            for (std::size_t k = b; k < e; ++k) {
                const double x = data[k];
                if (std::isnan(x)) {
                    continue;
                }
                if (std::isnan(mn)) {
                    mn = mx = x;
                }
                mn = (x < mn || (x == mn && std::signbit(x))) ? x : mn;
                mx = (x > mx || (x == mx && !std::signbit(x))) ? x : mx;
            }
        }
        out.records.push_back(SliceRecord{mn, mx, naninside, last});
        last = data[e - 1];
    }
    return out;
}

Slices reference_slices(const std::vector<double>& data, int pixels, std::int64_t from,
                        std::int64_t to) {
    const double s = static_cast<double>(to - from) / pixels;
    std::vector<std::int64_t> edges;
    for (int i = 0; i <= pixels; ++i) {
        edges.push_back(from + std::int64_t(double(i) * s));
    }
    return reference_between(data, edges);
}

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// NaN results compare by being NaN (the reference's NaN and the routine's may differ in payload
// only when produced, never when copied from the data).
void expect_identical(const Slices& got, const Slices& want, const std::string& where) {
    ASSERT_EQ(got.records.size(), want.records.size()) << where;
    EXPECT_EQ(got.any_nan, want.any_nan) << where;
    for (std::size_t i = 0; i < got.records.size(); ++i) {
        const SliceRecord& g = got.records[i];
        const SliceRecord& w = want.records[i];
        const auto same = [](double a, double b) {
            return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
        };
        ASSERT_TRUE(same(g.mini, w.mini) && same(g.maxi, w.maxi) && g.naninside == w.naninside &&
                    bits(g.lastvalue) == bits(w.lastvalue))
            << where << " column " << i << ": got (" << g.mini << ", " << g.maxi << ", "
            << g.naninside << ", " << g.lastvalue << ") want (" << w.mini << ", " << w.maxi << ", "
            << w.naninside << ", " << w.lastvalue << ")";
    }
}

struct Rec {
    double mini, maxi;
    bool naninside;
    double lastvalue;
};

void expect_records(const Slices& got, const std::vector<Rec>& want) {
    ASSERT_EQ(got.records.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto eq = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        EXPECT_TRUE(eq(got.records[i].mini, want[i].mini)) << "column " << i;
        EXPECT_TRUE(eq(got.records[i].maxi, want[i].maxi)) << "column " << i;
        EXPECT_EQ(got.records[i].naninside, want[i].naninside) << "column " << i;
        EXPECT_TRUE(eq(got.records[i].lastvalue, want[i].lastvalue)) << "column " << i;
    }
}

TEST(GetSlices, ColumnsOfTheDocumentedExamples) {
    const std::vector<double> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Slices r = get_slices(ten, 3, 0, 10, "a");
    expect_records(r, {{1, 3, false, kNaN}, {4, 6, false, 3}, {7, 10, false, 6}});
    EXPECT_FALSE(r.any_nan);

    // 30 steps over 11 columns: the last column ends at step 29, so step 29 is in no column.
    std::vector<double> thirty(30, 0.0);
    thirty[29] = 100.0;
    const Slices t = get_slices(thirty, 11, 0, 30, "a");
    EXPECT_EQ(column_bounds(0, 30.0 / 11, 10).end, 29);
    EXPECT_EQ(t.records.back().maxi, 0.0);
}

TEST(GetSlices, MissingSamples) {
    const std::vector<double> v{kNaN, kNaN, kNaN, 1, kNaN, 5, 2, 3, kNaN, 4, 4, 4};
    // Columns of 3: all missing; one missing; NaN as the column's last sample; no gap.
    const Slices r = get_slices(v, 4, 0, 12, "a");
    expect_records(
        r, {{kNaN, kNaN, true, kNaN}, {1, 5, true, kNaN}, {2, 3, true, 5}, {4, 4, false, kNaN}});
    EXPECT_TRUE(r.any_nan);
}

TEST(GetSlices, WindowEndBeyondTheDataFails) {
    const std::vector<double> v(10, 1.0);
    EXPECT_NO_THROW(get_slices(v, 2, 0, 10, "Asig(\"x\")"));
    try {
        get_slices(v, 2, 0, 11, "Asig(\"x\")");
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Asig(\"x\") step_to 11 > 10 len(data)");
    }
    EXPECT_THROW(get_slices(v, 2, -1, 10, "x"), ValueError);
    EXPECT_THROW(get_slices(v, 2, 8, 6, "x"), ValueError);
    EXPECT_TRUE(get_slices(v, 0, 0, 10, "x").records.empty());
}

std::vector<double> random_samples(std::size_t n, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> val(-50.0, 50.0);
    std::uniform_int_distribution<int> kind(0, 99);
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const int k = kind(rng);
        v[i] = k < 4 ? kNaN : k < 7 ? 0.0 : k < 10 ? -0.0 : k == 10 ? kInf : val(rng);
    }
    // Gaps that span whole blocks, and a stretch of plain values.
    std::uniform_int_distribution<std::size_t> pos(0, n);
    for (int g = 0; g < 3 && n > 0; ++g) {
        const std::size_t b = pos(rng);
        const std::size_t len = std::min<std::size_t>(n - b, 1 + rng() % 3000);
        for (std::size_t i = b; i < b + len; ++i) {
            v[i] = kNaN;
        }
    }
    return v;
}

TEST(GetSlices, SummaryGivesTheRecordsOfThePlainPassBitForBit) {
    std::mt19937_64 rng(20240611);
    for (std::size_t n : {30u, 97u, 1000u, 20'000u, 250'000u}) {
        const std::vector<double> data = random_samples(n, rng);
        const model::MinMaxSummary summary(data);
        std::uniform_int_distribution<std::int64_t> step(0, static_cast<std::int64_t>(n));
        for (int k = 0; k < 60; ++k) {
            std::int64_t from = step(rng), to = step(rng);
            if (from > to) {
                std::swap(from, to);
            }
            if (k == 0) {
                from = 0;
                to = static_cast<std::int64_t>(n);
            }
            if (to - from < 2) {
                continue;
            }
            // Widths from 1 column to one column per step (s >= 1).
            const std::int64_t max_pixels = std::min<std::int64_t>(to - from, 3000);
            for (int pixels : {1, 2, 3, 7, 11, 13, 100, 997, 1500}) {
                if (pixels > max_pixels) {
                    continue;
                }
                const std::string where = "n=" + std::to_string(n) + " window " +
                                          std::to_string(from) + ".." + std::to_string(to) +
                                          " pixels " + std::to_string(pixels);
                const Slices want = reference_slices(data, pixels, from, to);
                expect_identical(get_slices(data, pixels, from, to, "x", &summary), want,
                                 where + " summary");
                expect_identical(get_slices(data, pixels, from, to, "x"), want, where + " plain");
            }
        }
    }
    // 30 over 11 with the summary and random data.
    const std::vector<double> small = random_samples(30, rng);
    const model::MinMaxSummary s30(small);
    expect_identical(get_slices(small, 11, 0, 30, "x", &s30), reference_slices(small, 11, 0, 30),
                     "30 over 11");
}

// Columns of any widths, as a plot's pixel grid cuts them: empty columns, single steps, whole
// blocks and long stretches, with and without the summary.
TEST(GetSlicesBetween, ColumnsOfAnyWidthsGiveThePlainPassRecords) {
    std::mt19937_64 rng(7);
    const std::vector<double> data = random_samples(50'000, rng);
    const model::MinMaxSummary summary(data);
    const std::vector<std::vector<std::int64_t>> cases{
        {0, 50'000},
        {0, 1, 2, 2, 3, 64, 65, 4000, 4001, 49'999, 50'000},
        {17, 17, 17, 30},
        {100, 9'000, 9'063, 9'064, 12'800, 12'801},
        {},
    };
    for (const auto& edges : cases) {
        const Slices want = reference_between(data, edges);
        expect_identical(get_slices_between(data, edges, "x", &summary), want, "summary");
        expect_identical(get_slices_between(data, edges, "x"), want, "plain");
    }
}

TEST(GetSlicesBetween, EdgesOutsideTheDataOrBackwardsFail) {
    const std::vector<double> v(10, 1.0);
    for (const std::vector<std::int64_t>& edges :
         {std::vector<std::int64_t>{0, 11}, {-1, 5}, {0, 6, 5, 10}}) {
        EXPECT_THROW(get_slices_between(v, edges, "x"), ValueError);
    }
}

} // namespace
} // namespace orv::render

namespace orv::render {
namespace {

// Samples from memory for a signal that opens before its samples are read.
class MemorySource : public model::SampleSource {
public:
    explicit MemorySource(std::vector<double> v)
        : v_(std::move(v)) {}
    void read_units(std::span<const std::size_t> units, double* storage) override {
        for (const std::size_t u : units) {
            const std::size_t b = u * unit();
            const std::size_t e = std::min(v_.size(), b + unit());
            std::copy(v_.begin() + static_cast<std::ptrdiff_t>(b),
                      v_.begin() + static_cast<std::ptrdiff_t>(e), storage + b);
        }
    }
    std::size_t unit() const override { return 4096; }
    std::string describe() const override { return "memory"; }

private:
    std::vector<double> v_;
};

std::shared_ptr<model::Asig> opened_before_read(const std::vector<double>& v, bool stored) {
    std::optional<model::StoredBlocks> blocks;
    if (stored) {
        blocks.emplace();
        constexpr std::size_t B = model::PendingSamples::BLOCK;
        for (std::size_t b = 0; b + B <= v.size(); b += B) {
            const model::MinMaxNan r = model::scan_minmax(std::span(v).subspan(b, B));
            blocks->mnmx.push_back(r.mn);
            blocks->mnmx.push_back(r.mx);
            blocks->has_nan.push_back(r.has_nan ? 1 : 0);
        }
    }
    auto pending = std::make_unique<model::PendingSamples>(
        v.size(), std::make_unique<MemorySource>(v), std::move(blocks));
    return std::make_shared<model::Asig>(static_cast<std::int64_t>(v.size()),
                                         model::SampleBuffer::zeros(v.size()), std::move(pending),
                                         "s", "", model::SamplePeriod{});
}

// A signal painted before its samples are read, from the summary stored with its file, gives
// the records of the samples themselves at every zoom level, spikes at block edges included,
// while reading only the samples at the columns' edges.
TEST(GetSlicesBeforeTheSamples, StoredSummaryGivesTheRecordsOfTheSamples) {
    std::mt19937_64 rng(99);
    std::vector<double> v = random_samples(1'000'003, rng);
    for (std::size_t k = 1023; k < v.size(); k += 1024 * 97) {
        v[k] = 1e6;      // last sample of a block
        v[k + 1] = -1e6; // first sample of the next
    }
    const struct {
        std::int64_t from, to;
        int pixels;
    } windows[] = {
        {0, 1'000'003, 1500}, {0, 1'000'003, 333},       {5000, 905'000, 1000}, {1023, 1025, 2},
        {100, 4000, 1500},    {999'000, 1'000'003, 700}, {0, 1'000'003, 20},    {3, 999'999, 41},
    };
    for (const auto& w : windows) {
        const auto sig = opened_before_read(v, true);
        const std::string where = std::to_string(w.from) + ".." + std::to_string(w.to) + " over " +
                                  std::to_string(w.pixels);
        const Slices got = get_slices(*sig, w.pixels, w.from, w.to);
        expect_identical(got, reference_slices(v, w.pixels, w.from, w.to), where);
        EXPECT_FALSE(got.any_incomplete) << where;
        // Columns much wider than a unit (4096 samples) leave units between their edges unread.
        if ((w.to - w.from) / w.pixels > 4 * 4096) {
            EXPECT_TRUE(sig->loading()) << where << ": only the columns' edges are read";
            EXPECT_LT(sig->loaded_fraction(), 1.0) << where;
        }
    }
}

// Without a stored summary, columns whose blocks are not read yet are marked incomplete; the
// others are exact, and once every sample is there, so are all.
TEST(GetSlicesBeforeTheSamples, WithoutASummaryUnreadColumnsAreMarked) {
    std::mt19937_64 rng(7);
    const std::vector<double> v = random_samples(400'000, rng);
    const auto sig = opened_before_read(v, false);
    sig->load_range(0, 100'000);
    // Columns of 20,000 samples: the paint reads the units at their edges, not those inside.
    const Slices first = get_slices(*sig, 20, 0, 400'000);
    const Slices want = reference_slices(v, 20, 0, 400'000);
    EXPECT_TRUE(first.any_incomplete);
    for (std::size_t i = 0; i < first.records.size(); ++i) {
        const bool read = (i + 1) * 20'000 <= 100'000;
        EXPECT_EQ(first.records[i].incomplete, !read) << "column " << i;
        if (read) {
            EXPECT_EQ(bits(first.records[i].mini), bits(want.records[i].mini)) << i;
            EXPECT_EQ(bits(first.records[i].maxi), bits(want.records[i].maxi)) << i;
        }
    }
    sig->load_all();
    expect_identical(get_slices(*sig, 20, 0, 400'000), want, "after the read");
}

} // namespace
} // namespace orv::render
