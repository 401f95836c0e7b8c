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

} // namespace
} // namespace orv::model
