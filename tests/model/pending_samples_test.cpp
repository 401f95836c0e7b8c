// Signals whose samples arrive after they are shown: only what is asked for is read, anything
// that needs every sample reads them all first, a stored summary is checked as blocks arrive,
// and unreadable parts become missing samples.
#include "model/pending_samples.h"

#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "model/asig.h"
#include "support/log_capture.h"

namespace orv::model {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kUnit = 8192;

// Samples from memory, counting the units read; listed units fail as a damaged file would.
class FakeSource : public SampleSource {
public:
    FakeSource(const std::vector<double>& truth, std::set<std::size_t> failing = {})
        : truth_(truth)
        , failing_(std::move(failing)) {}
    void read_units(std::span<const std::size_t> units, double* storage) override {
        for (const std::size_t u : units) {
            if (failing_.count(u) != 0) {
                throw OSError("damaged chunk " + std::to_string(u));
            }
        }
        for (const std::size_t u : units) {
            ++*reads_;
            const std::size_t b = u * kUnit;
            const std::size_t e = std::min(truth_.size(), b + kUnit);
            std::copy(truth_.begin() + static_cast<std::ptrdiff_t>(b),
                      truth_.begin() + static_cast<std::ptrdiff_t>(e), storage + b);
        }
    }
    std::size_t unit() const override { return kUnit; }
    std::string describe() const override { return "test file: signal s"; }

    std::shared_ptr<int> reads_ = std::make_shared<int>(0);

private:
    std::vector<double> truth_;
    std::set<std::size_t> failing_;
};

std::vector<double> truth(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = static_cast<double>((i * 7919) % 1000) - 500.0;
    }
    v[n / 3] = kNaN;
    v[1023] = 9000.0;  // a spike on a block's last sample
    v[2048] = -9000.0; // and on a block's first
    return v;
}

StoredBlocks stored_from(const std::vector<double>& v) {
    StoredBlocks s;
    for (std::size_t b = 0; b + PendingSamples::BLOCK <= v.size(); b += PendingSamples::BLOCK) {
        const MinMaxNan r = scan_minmax(std::span(v).subspan(b, PendingSamples::BLOCK));
        s.mnmx.push_back(r.mn);
        s.mnmx.push_back(r.mx);
        s.has_nan.push_back(r.has_nan ? 1 : 0);
    }
    return s;
}

struct Made {
    std::shared_ptr<Asig> sig;
    std::shared_ptr<int> reads;
};

Made pending_asig(const std::vector<double>& v, std::optional<StoredBlocks> stored = {},
                  std::set<std::size_t> failing = {}) {
    auto source = std::make_unique<FakeSource>(v, std::move(failing));
    auto reads = source->reads_;
    auto pending = std::make_unique<PendingSamples>(v.size(), std::move(source), std::move(stored));
    auto sig = std::make_shared<Asig>(static_cast<std::int64_t>(v.size()),
                                      SampleBuffer::filled(v.size(), 12345.0), std::move(pending),
                                      "s", "", SamplePeriod{});
    return {sig, reads};
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void expect_samples(std::span<const double> got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(same_bits(got[i], want[i])) << "sample " << i;
    }
}

TEST(PendingAsig, ReadsOnlyWhatIsAskedForUntilEverySampleIsNeeded) {
    const auto v = truth(50000); // 7 units, the last one short
    auto [sig, reads] = pending_asig(v);
    EXPECT_TRUE(sig->loading());
    EXPECT_TRUE(same_bits(sig->get(12345), v[12345]));
    EXPECT_EQ(*reads, 1);
    EXPECT_EQ(sig->get_range(8190, 8194), std::vector<double>(v.begin() + 8190, v.begin() + 8194));
    EXPECT_EQ(*reads, 2); // unit 1 was there already
    EXPECT_NEAR(sig->loaded_fraction(), 2.0 / 7.0, 1e-12);
    EXPECT_TRUE(sig->loading());

    expect_samples(sig->get_data(), v);
    EXPECT_FALSE(sig->loading());
    EXPECT_EQ(*reads, 7);
    // The summary made as the samples arrived answers as a scan does.
    const MinMaxSummary& summary = sig->minmax_summary();
    EXPECT_EQ(summary.block_size(), PendingSamples::BLOCK);
    const MinMaxNan all = summary.query(sig->get_data(), 100, 49999);
    const MinMaxNan scan = scan_minmax(std::span(v).subspan(100, 49899));
    EXPECT_TRUE(same_bits(all.mn, scan.mn) && same_bits(all.mx, scan.mx));
    EXPECT_EQ(all.has_nan, scan.has_nan);
}

// Every member that changes samples or needs all of them reads every sample first; the samples
// it does not change are the file's.
TEST(PendingAsig, ChangesReadEverySampleFirst) {
    const auto v = truth(30000);
    const struct {
        const char* name;
        std::function<void(Asig&)> change;
        std::size_t unchanged_from; // samples from here on are the file's
    } cases[] = {
        {"set", [](Asig& s) { s.set(0, 1.0); }, 1},
        {"set_range", [](Asig& s) { s.set_range(0, 5, 2.0); }, 5},
        {"del_item", [](Asig& s) { s.del_item(0); }, 1},
        {"append_steps", [](Asig& s) { s.append_steps(3); }, 0},
        {"expand_or_shrink", [](Asig& s) { s.expand_or_shrink(29000); }, 0},
        {"count_transitions", [](Asig& s) { (void)s.count_transitions(); }, 0},
        {"buffer", [](Asig& s) { (void)s.buffer(); }, 0},
        {"minmax_summary", [](Asig& s) { (void)s.minmax_summary(); }, 0},
    };
    for (const auto& c : cases) {
        auto [sig, reads] = pending_asig(v);
        c.change(*sig);
        EXPECT_FALSE(sig->loading()) << c.name;
        const auto data = sig->storage();
        for (std::size_t i = c.unchanged_from; i < std::min(data.size(), v.size()); ++i) {
            ASSERT_TRUE(same_bits(data[i], v[i])) << c.name << " sample " << i;
        }
    }
}

// A stored summary answers for blocks not read yet; the first block that arrives and differs
// from it discards it for good (a file changed after it was written).
TEST(PendingAsig, StoredSummaryIsCheckedAsBlocksArrive) {
    const auto v = truth(40000);
    {
        auto [sig, reads] = pending_asig(v, stored_from(v));
        const MinMax range = sig->get_min_and_max(true);
        const MinMaxNan scan = scan_minmax(v);
        EXPECT_EQ(range.min, scan.mn);
        EXPECT_EQ(range.max, scan.mx);
        EXPECT_EQ(*reads, 1) << "only the samples past the last whole block are read";
        ASSERT_NE(sig->pending(), nullptr);
        EXPECT_TRUE(sig->pending()->block(20).has_value());
        sig->load_all();
        EXPECT_FALSE(sig->loading());
    }
    auto changed = v;
    changed[30000] = 77777.0; // another tool changed a sample of block 29 after the save
    test::LogCapture cap;
    auto [sig, reads] = pending_asig(changed, stored_from(v));
    ASSERT_TRUE(sig->pending()->stored_trusted());
    sig->load_range(0, 10); // unit 0: its blocks agree
    EXPECT_TRUE(sig->pending()->stored_trusted());
    sig->load_range(30000, 30001); // unit 3 holds block 29
    ASSERT_NE(sig->pending(), nullptr);
    EXPECT_FALSE(sig->pending()->stored_trusted());
    EXPECT_FALSE(sig->pending()->block(20).has_value()) << "blocks not read are unknown again";
    EXPECT_TRUE(sig->pending()->block(29).has_value());
    EXPECT_EQ(cap.messages(log::Level::Warning).size(), 1u);
    EXPECT_EQ(sig->get_min_and_max(true).max, 77777.0 > 9000.0 ? 77777.0 : 9000.0);
    expect_samples(sig->get_data(), changed);
}

TEST(PendingAsig, StoredSummaryOfAnotherSizeIsIgnored) {
    const auto v = truth(40000);
    auto stored = stored_from(v);
    stored.has_nan.pop_back();
    auto [sig, reads] = pending_asig(v, stored);
    EXPECT_FALSE(sig->pending()->stored_trusted());
    EXPECT_FALSE(sig->pending()->block(0).has_value());
}

// Units that cannot be read become missing samples, logged once; the rest reads normally.
TEST(PendingAsig, UnreadableUnitsBecomeMissingSamples) {
    const auto v = truth(50000);
    test::LogCapture cap;
    auto [sig, reads] = pending_asig(v, {}, {2, 4});
    sig->load_all();
    EXPECT_FALSE(sig->loading());
    const auto data = sig->storage();
    for (std::size_t i = 0; i < v.size(); ++i) {
        const std::size_t u = i / kUnit;
        if (u == 2 || u == 4) {
            ASSERT_TRUE(std::isnan(data[i])) << i;
        } else {
            ASSERT_TRUE(same_bits(data[i], v[i])) << i;
        }
    }
    EXPECT_EQ(cap.messages(log::Level::Error).size(), 1u);
}

// A stored summary counting the pieces of its fine level that are read; listed pieces fail to
// read, or (when `disagree`) come back changed so that they no longer fit their coarse block.
class CountingSummary : public StoredSummarySource {
public:
    CountingSummary(std::size_t size, StoredBlocks fine, std::set<std::size_t> bad, bool disagree)
        : inner_(stored_summary_in_memory(size, std::move(fine)))
        , bad_(std::move(bad))
        , disagree_(disagree) {}
    const StoredBlocks& coarse() const override { return inner_->coarse(); }
    bool read_piece(std::size_t p, double* mnmx, std::uint8_t* has_nan) override {
        ++*pieces_read_;
        if (bad_.count(p) != 0 && !disagree_) {
            return false;
        }
        const bool ok = inner_->read_piece(p, mnmx, has_nan);
        if (bad_.count(p) != 0) {
            mnmx[5] += 1e6; // a greatest sample that no coarse block holds
        }
        return ok;
    }

    std::shared_ptr<int> pieces_read_ = std::make_shared<int>(0);

private:
    std::unique_ptr<StoredSummarySource> inner_;
    std::set<std::size_t> bad_;
    bool disagree_;
};

MinMaxNan scan_blocks(const std::vector<double>& v, std::size_t first, std::size_t last) {
    return scan_minmax(std::span(v).subspan(first * PendingSamples::BLOCK,
                                            (last - first) * PendingSamples::BLOCK));
}

// Opening reads only the coarse level; the fine level is read a piece at a time where a range
// does not cover whole coarse blocks, and what is known equals a scan of the samples.
TEST(PendingSamplesStored, FineLevelIsReadOnlyWhereRangesNeedIt) {
    const std::size_t n = 10 * PendingSamples::COARSE + 5000; // 644 fine blocks in 11 pieces
    const auto v = truth(n);
    auto summary =
        std::make_unique<CountingSummary>(n, stored_from(v), std::set<std::size_t>{}, false);
    auto pieces = summary->pieces_read_;
    auto source = std::make_unique<FakeSource>(v);
    auto reads = source->reads_;
    auto pending = std::make_unique<PendingSamples>(n, std::move(source), std::move(summary));
    auto sig =
        std::make_shared<Asig>(static_cast<std::int64_t>(n), SampleBuffer::filled(n, 12345.0),
                               std::move(pending), "s", "", SamplePeriod{});
    EXPECT_EQ(*pieces, 0);

    const MinMax range = sig->get_min_and_max(true);
    const MinMaxNan all = scan_minmax(v);
    EXPECT_EQ(range.min, all.mn);
    EXPECT_EQ(range.max, all.mx);
    EXPECT_EQ(*pieces, 1) << "only the piece past the last whole coarse block";

    const struct {
        std::size_t first, last;
        int pieces_after;
    } ranges[] = {
        {0, 640, 1},   // whole coarse blocks only
        {100, 300, 3}, // pieces 1 and 4 at its ends
        {64, 320, 3},  // whole coarse blocks again
        {101, 126, 3}, // inside piece 1, read already
        {130, 640, 4}, // piece 2 at its start
        {5, 644, 5},   // piece 0 at its start, the tail piece read already
    };
    for (const auto& r : ranges) {
        const auto known = sig->known_blocks(r.first, r.last);
        const MinMaxNan scan = scan_blocks(v, r.first, r.last);
        EXPECT_TRUE(known.complete);
        EXPECT_TRUE(same_bits(known.r.mn, scan.mn) && same_bits(known.r.mx, scan.mx) &&
                    known.r.has_nan == scan.has_nan)
            << r.first << " .. " << r.last;
        EXPECT_EQ(*pieces, r.pieces_after) << r.first << " .. " << r.last;
    }
    EXPECT_TRUE(sig->pending()->stored_trusted());
    EXPECT_EQ(*reads, 1) << "only the samples past the last whole block";
}

// A piece that cannot be read, or that does not fit its coarse block, discards the whole
// summary: nothing of it answers afterwards, with one warning.
TEST(PendingSamplesStored, DamagedPieceDiscardsTheSummary) {
    const std::size_t n = 4 * PendingSamples::COARSE;
    const auto v = truth(n);
    for (const bool disagree : {false, true}) {
        SCOPED_TRACE(disagree ? "disagrees with its coarse block" : "unreadable");
        test::LogCapture cap;
        auto pending = std::make_unique<PendingSamples>(
            n, std::make_unique<FakeSource>(v),
            std::make_unique<CountingSummary>(n, stored_from(v), std::set<std::size_t>{2},
                                              disagree));
        auto sig =
            std::make_shared<Asig>(static_cast<std::int64_t>(n), SampleBuffer::filled(n, 12345.0),
                                   std::move(pending), "s", "", SamplePeriod{});
        EXPECT_TRUE(sig->known_blocks(0, 256).complete) << "whole coarse blocks, no piece read";
        EXPECT_TRUE(sig->known_blocks(10, 20).complete); // piece 0 is sound
        const auto known = sig->known_blocks(130, 140);  // piece 2 is not
        EXPECT_FALSE(known.complete);
        EXPECT_TRUE(known.r.empty());
        EXPECT_FALSE(sig->pending()->stored_trusted());
        EXPECT_FALSE(sig->known_blocks(0, 256).complete);
        EXPECT_FALSE(sig->pending()->block(12).has_value()) << "piece 0 is forgotten too";
        EXPECT_EQ(cap.messages(log::Level::Warning).size(), 1u);
        // The samples still give everything, exactly.
        expect_samples(sig->get_data(), v);
    }
}

} // namespace
} // namespace orv::model
