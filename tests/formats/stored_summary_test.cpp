// Min/max summaries stored in our HDF5 files: what is computed and written, which stored
// summaries are trusted and which are ignored, that a trusted one paints exactly what the samples
// paint, and that other readers see the documented layout unchanged.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <string_view>

#include <gtest/gtest.h>
#include <libdeflate.h>

#include "base/log.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/stored_summary.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/minmax_summary.h"
#include "render/get_slices.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;
namespace h5 = orv::formats::h5;
using orv::formats::hdf5_save;
using orv::formats::StoredSummaries;
using orv::model::Asig;
using orv::model::MinMaxNan;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kFine = orv::formats::summary_fine_block;
constexpr std::size_t kCoarse = orv::formats::summary_coarse_block;

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::uint32_t plain_crc(std::span<const double> s) {
    return libdeflate_crc32(0, s.data(), s.size() * sizeof(double));
}

// Noise with the features that decide a block's extremes: spikes on the first and last sample
// of blocks of both sizes, NaN runs across block edges, a block of only NaN, signed zeros and
// infinities.
std::vector<double> tricky_samples(std::size_t n, unsigned seed = 7) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> noise;
    std::vector<double> v(n);
    for (auto& x : v) {
        x = noise(rng);
    }
    const auto put = [&](std::size_t i, double x) {
        if (i < n) {
            v[i] = x;
        }
    };
    for (std::size_t k = 1; k * kFine < n; k += 3) {
        put(k * kFine - 1, 50.0 + double(k)); // last sample of a block
        put(k * kFine, -50.0 - double(k));    // first sample of the next
    }
    for (std::size_t k = 1; k * kCoarse < n; ++k) {
        put(k * kCoarse - 1, -1e6);
        put(k * kCoarse, 1e6);
        for (std::size_t i = k * kCoarse - 10; i < k * kCoarse + 10; ++i) {
            put(i, kNan); // across the edge
        }
    }
    if (n >= 8 * kFine) {
        for (std::size_t i = 5 * kFine; i < 6 * kFine; ++i) {
            v[i] = kNan; // a block without numbers
        }
        for (std::size_t i = 6 * kFine; i < 7 * kFine; ++i) {
            v[i] = (i % 2) == 0 ? 0.0 : -0.0; // only zeros of both signs
        }
        v[7 * kFine + 3] = kInf;
        v[7 * kFine + 9] = -kInf;
    }
    return v;
}

// Expected levels straight from the one min/max kernel.
void expect_level(const orv::formats::SummaryLevel& level, std::span<const double> s,
                  std::size_t block) {
    ASSERT_EQ(level.block, block);
    ASSERT_EQ(level.blocks(), s.size() / block);
    ASSERT_EQ(level.mnmx.size(), 2 * level.blocks());
    for (std::size_t k = 0; k < level.blocks(); ++k) {
        const MinMaxNan r = orv::model::scan_minmax(s.subspan(k * block, block));
        EXPECT_TRUE(same_bits(level.mnmx[2 * k], r.mn)) << "block " << k << " of " << block;
        EXPECT_TRUE(same_bits(level.mnmx[2 * k + 1], r.mx)) << "block " << k << " of " << block;
        EXPECT_EQ(level.has_nan[k] != 0, r.has_nan) << "block " << k << " of " << block;
    }
}

TEST(StoredSummaryCrc, CombinedPartsGiveTheCrcOfTheWhole) {
    // The check value of CRC-32 ("123456789"), whatever the split.
    const std::string_view text = "123456789";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        const auto a = libdeflate_crc32(0, text.data(), cut);
        const auto b = libdeflate_crc32(0, text.data() + cut, text.size() - cut);
        EXPECT_EQ(orv::formats::crc32_combine(a, b, text.size() - cut), 0xCBF43926u)
            << "cut " << cut;
    }
    // Parts of every length class, against one call over the whole.
    std::vector<unsigned char> bytes(3 * 4096 + 17);
    std::mt19937 rng(3);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(rng());
    }
    const auto whole = libdeflate_crc32(0, bytes.data(), bytes.size());
    for (const std::size_t cut : {std::size_t{1}, std::size_t{255}, std::size_t{4096},
                                  std::size_t{5000}, bytes.size() - 1}) {
        const auto a = libdeflate_crc32(0, bytes.data(), cut);
        const auto b = libdeflate_crc32(0, bytes.data() + cut, bytes.size() - cut);
        EXPECT_EQ(orv::formats::crc32_combine(a, b, bytes.size() - cut), whole) << "cut " << cut;
    }
    // Equal parts and a shorter (or equal) last one, arriving as units of samples do: some
    // ahead of their turn, some twice.
    std::vector<double> samples(5 * 1024 + 300);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<double>(rng()) / 7.0;
    }
    const std::uint32_t all = orv::formats::samples_crc32(samples);
    for (const std::size_t part :
         {std::size_t{1024}, std::size_t{2048}, samples.size(), std::size_t{1065}}) {
        const std::size_t parts = (samples.size() + part - 1) / part;
        const std::size_t last = samples.size() - (parts - 1) * part;
        const auto crc_of_part = [&](std::size_t p) {
            return orv::formats::crc32_of(
                std::span(samples).subspan(p * part, std::min(part, samples.size() - p * part)));
        };
        orv::formats::PartsCrc32 joined(parts, part * sizeof(double), last * sizeof(double));
        std::vector<std::size_t> order(parts);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        for (const std::size_t p : order) {
            EXPECT_FALSE(joined.complete());
            joined.add(p, crc_of_part(p));
            joined.add(order.front(), crc_of_part(order.front()));
        }
        ASSERT_TRUE(joined.complete()) << "parts of " << part;
        EXPECT_EQ(joined.value(), all) << "parts of " << part;
    }
}

TEST(StoredSummaryCompute, LevelsAndChecksumMatchTheSamples) {
    // Lengths around block and work-part edges (parts hold 2^20 samples).
    const std::size_t part = std::size_t{1} << 20;
    for (const std::size_t n : {std::size_t{0}, kFine - 1, kFine, kCoarse + 5, 3 * kCoarse, part,
                                part + kFine + 5, 2 * part + 3 * kCoarse + 1}) {
        SCOPED_TRACE(n);
        const auto s = tricky_samples(n, static_cast<unsigned>(n));
        const auto summary = orv::formats::compute_stored_summary(s);
        EXPECT_EQ(summary.length, n);
        EXPECT_EQ(summary.crc32, plain_crc(s));
        EXPECT_EQ(orv::formats::samples_crc32(s), plain_crc(s));
        expect_level(summary.fine, s, kFine);
        expect_level(summary.coarse, s, kCoarse);
    }
}

TEST(StoredSummaryCompute, EmptyAndSignedZeroBlocksFollowTheKernelsRules) {
    std::vector<double> s(4 * kFine, 1.0);
    std::fill(s.begin(), s.begin() + kFine, kNan);
    std::fill(s.begin() + kFine, s.begin() + 2 * kFine, -0.0);
    s[kFine + 7] = 0.0;
    const auto summary = orv::formats::compute_stored_summary(s);
    EXPECT_EQ(summary.fine.mnmx[0], kInf);
    EXPECT_EQ(summary.fine.mnmx[1], -kInf);
    EXPECT_EQ(summary.fine.has_nan[0], 1);
    EXPECT_TRUE(same_bits(summary.fine.mnmx[2], -0.0));
    EXPECT_TRUE(same_bits(summary.fine.mnmx[3], 0.0));
    EXPECT_EQ(summary.fine.has_nan[1], 0);
}

// One file per case, each changed by h5py after our save; then the summary is used or ignored.
struct SummaryCase {
    const char* name;
    const char* change; // Python on f (the file at path p, opened r+), e (the signal's entry)
                        // and d (its dataset); reseal(e) makes the summary's own checksum fit
                        // again, write_with_h5py(p, samples) writes the file anew with h5py
    bool used;
    const char* reason; // part of the reason when ignored
};

const SummaryCase summary_cases[] = {
    {"valid", "pass", true, ""},
    {"levels repacked compressed by another tool",
     "a = e['fine'][...]; del e['fine']\n"
     "e.create_dataset('fine', data=a, chunks=(64, 2), compression='gzip')\n"
     "e['fine'].attrs['block'] = 1024\n"
     "b = e['fine_nan'][...]; del e['fine_nan']\n"
     "e.create_dataset('fine_nan', data=b, chunks=(64,), compression='gzip')",
     true, ""},
    {"the same samples written by h5py in the documented layout",
     "a = d[...]; f.close(); write_with_h5py(p, a)", false, "no stored summaries"},
    {"written without summary", "del f['orvalis_summary']", false, "no stored summaries"},
    {"entry of the signal missing", "del f['orvalis_summary/00000000']", false,
     "no stored summary"},
    {"stale: a sample changed beyond the extremes", "d[5000] = 1e9", false,
     "samples' checksum differs"},
    {"stale: a sample changed within its block's range", "d[5000] = d[5001]", false,
     "samples' checksum differs"},
    {"stale: the dataset replaced by one of other values",
     "a = d[...] * 2; attrs = dict(d.attrs); del f['signals/00000000']\n"
     "d = f.create_dataset('signals/00000000', data=a)\n"
     "for k, v in attrs.items(): d.attrs[k] = v",
     false, "samples' checksum differs"},
    {"samples stored as float32",
     "a = d[...].astype('float32'); attrs = dict(d.attrs); del f['signals/00000000']\n"
     "d = f.create_dataset('signals/00000000', data=a)\n"
     "for k, v in attrs.items(): d.attrs[k] = v",
     false, "not 1-D float64"},
    {"truncated fine level",
     "a = e['fine'][:-1]; del e['fine']; e.create_dataset('fine', data=a)\n"
     "e['fine'].attrs['block'] = 1024; reseal(e)",
     false, "fine level holds"},
    {"truncated NaN flags",
     "a = e['fine_nan'][:-1]; del e['fine_nan']; e.create_dataset('fine_nan', data=a); "
     "reseal(e)",
     false, "fine level holds"},
    {"truncated coarse level",
     "a = e['coarse'][:-1]; del e['coarse']; e.create_dataset('coarse', data=a)\n"
     "e['coarse'].attrs['block'] = 65536; reseal(e)",
     false, "coarse level holds"},
    {"level dataset missing", "del e['coarse_nan']", false, "summary unreadable"},
    {"another layout version", "f['orvalis_summary'].attrs['layout'] = 2", false,
     "stored summaries of layout 2"},
    {"layout version missing", "del f['orvalis_summary'].attrs['layout']", false,
     "stored summaries unreadable"},
    {"wrong length attribute", "e.attrs['length'] = e.attrs['length'] - 1", false,
     "the dataset holds"},
    {"other dtype", "e.attrs['dtype'] = 'float32'", false, "dtype 'float32'"},
    {"wrong crc", "e.attrs['crc32'] = (int(e.attrs['crc32']) + 1) % 2**32", false,
     "samples' checksum differs"},
    {"crc out of range", "e.attrs['crc32'] = -1", false, "not a CRC-32"},
    {"other block size", "e['fine'].attrs['block'] = 512", false, "blocks of 512 samples"},
    {"NaN extreme", "e['fine'][3, 0] = np.nan; reseal(e)", false, "NaN extreme"},
    {"least above greatest", "e['fine'][3] = [5.0, 1.0]; reseal(e)", false, "above greatest"},
    {"empty form without NaN flag",
     "e['fine'][3] = [np.inf, -np.inf]; e['fine_nan'][3] = 0; reseal(e)", false, "above greatest"},
    {"NaN flag not 0 or 1", "e['fine_nan'][3] = 2; reseal(e)", false, "NaN flag 2"},
    {"fine level changed, coarse not", "e['fine'][70] = [-1e300, 1e300]; reseal(e)", false,
     "coarse level does not match"},
    {"a level changed without its checksum", "e['fine'][3, 1] = e['fine'][3, 1] + 0.5", false,
     "own checksum differs"},
};

class StoredSummaryCaseTest : public orv::test::TempDirTest {};

TEST_F(StoredSummaryCaseTest, UsedOrIgnored) {
    const std::size_t n = 3 * kCoarse + 777;
    const auto samples = tricky_samples(n);
    SignalContainer c;
    c.add_signal(
        Asig::create(std::nullopt, std::vector<double>(samples), "a", "", SamplePeriod(1, "ms")));
    hdf5_save(c, path("base.hdf5").string(), h5::DatasetOptions{});
    std::string script = R"(
import h5py, zlib, numpy as np
def reseal(e):
    crc = 0
    for name in ('fine', 'fine_nan', 'coarse', 'coarse_nan'):
        crc = zlib.crc32(np.ascontiguousarray(e[name][...]).tobytes(), crc)
    e.attrs['summary_crc32'] = np.int64(crc)
def write_with_h5py(path, samples):
    with h5py.File(path, 'w') as g:
        d = g.create_group('signals').create_dataset('00000000', data=samples)
        d.attrs['name'] = np.bytes_(b'a')
        d.attrs['digital'] = False
        m = g.create_group('meta')
        m.attrs['period'] = 1
        m.attrs['period_unit'] = 'ms'
        m.attrs['nbsteps'] = len(samples)
)";
    for (std::size_t i = 0; i < std::size(summary_cases); ++i) {
        const fs::path file = path("case" + std::to_string(i) + ".hdf5");
        fs::copy_file(path("base.hdf5"), file);
        std::string change = summary_cases[i].change;
        for (std::size_t pos = 0; (pos = change.find('\n', pos)) != std::string::npos; pos += 5) {
            change.replace(pos, 1, "\n    ");
        }
        script += "p = '" + file.string() +
                  "'\n"
                  "with h5py.File(p, 'r+') as f:\n"
                  "    d = f['signals/00000000']\n"
                  "    e = f.get('orvalis_summary/00000000')\n"
                  "    " +
                  change + "\n";
    }
    orv::test::run_python(script);

    for (std::size_t i = 0; i < std::size(summary_cases); ++i) {
        const SummaryCase& k = summary_cases[i];
        SCOPED_TRACE(k.name);
        const std::string file = path("case" + std::to_string(i) + ".hdf5").string();
        const auto check = orv::formats::check_stored_summary(file, "00000000");
        EXPECT_EQ(check.valid(), k.used) << check.reason;
        if (!k.used) {
            EXPECT_NE(check.reason.find(k.reason), std::string::npos) << check.reason;
        }
        // The file reads as it would without any summary; only a trusted summary is adopted,
        // and an ignored one is named in one debug line.
        orv::test::LogCapture log;
        SignalContainer back;
        orv::formats::read_hdf5_file(file, back);
        ASSERT_EQ(back.len(), 1u);
        const auto& a = static_cast<const Asig&>(*back.signals()[0]);
        EXPECT_EQ(a.minmax_summary().block_size(),
                  k.used ? kFine : orv::model::MinMaxSummary::BLOCK);
        std::vector<std::string> ignored;
        for (const auto& m : log.messages(orv::log::Level::Debug)) {
            if (m.find("ignored") != std::string::npos) {
                ignored.push_back(m);
            }
        }
        ASSERT_EQ(ignored.size(), k.used ? 0u : 1u);
        if (!k.used) {
            EXPECT_NE(ignored[0].find(k.reason), std::string::npos) << ignored[0];
        }

        // Opened before its samples are read (a long recording): a summary that is used
        // stays trusted through every block and ends without a complaint; any other is
        // refused at once, dropped as its pieces and blocks are checked, or (only the
        // samples' checksum can tell) found out with a warning once all samples are there.
        orv::formats::set_deferred_samples(1000);
        orv::test::LogCapture lazy_log;
        SignalContainer lazy;
        orv::formats::read_hdf5_file(file, lazy);
        orv::formats::set_deferred_samples(std::nullopt);
        const auto& b = static_cast<const Asig&>(*lazy.signals()[0]);
        ASSERT_TRUE(b.loading());
        b.load_range(0, static_cast<std::int64_t>(n / kFine * kFine)); // every whole block
        const bool trusted = b.pending() != nullptr && b.pending()->stored_trusted();
        b.load_all();
        bool checksum_warning = false;
        for (const auto& m : lazy_log.messages(orv::log::Level::Warning)) {
            checksum_warning = checksum_warning || m.find("checksum") != std::string::npos;
        }
        if (k.used) {
            EXPECT_TRUE(trusted);
            EXPECT_TRUE(lazy_log.messages(orv::log::Level::Warning).empty());
        } else {
            EXPECT_TRUE(!trusted || checksum_warning);
        }
        const auto& a_data = a.get_data();
        const auto b_data = b.get_data();
        ASSERT_EQ(a_data.size(), b_data.size());
        EXPECT_TRUE(std::equal(a_data.begin(), a_data.end(), b_data.begin(),
                               [](double x, double y) { return same_bits(x, y); }));
    }
}

// Records of the same columns compared bit for bit.
void expect_same_slices(const orv::render::Slices& a, const orv::render::Slices& b) {
    ASSERT_EQ(a.records.size(), b.records.size());
    EXPECT_EQ(a.any_nan, b.any_nan);
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto& x = a.records[i];
        const auto& y = b.records[i];
        EXPECT_TRUE(same_bits(x.mini, y.mini) && same_bits(x.maxi, y.maxi) &&
                    x.naninside == y.naninside && same_bits(x.lastvalue, y.lastvalue))
            << "column " << i << ": " << x.mini << " " << x.maxi << " vs " << y.mini << " "
            << y.maxi;
    }
}

class StoredSummaryFileTest : public orv::test::TempDirTest {};

TEST_F(StoredSummaryFileTest, AdoptedSummaryPaintsWhatTheSamplesPaint) {
    // Longer than one work part, so blocks from different parts meet.
    const std::size_t n = (std::size_t{1} << 20) + 5 * kCoarse + 333;
    SignalContainer c;
    c.add_signal(Asig::create(std::nullopt, tricky_samples(n), "a", "", SamplePeriod(1, "us")));
    hdf5_save(c, path("p.hdf5").string(), h5::DatasetOptions{.gzip_level = 1});
    SignalContainer back;
    orv::formats::read_hdf5_file(path("p.hdf5").string(), back);
    const auto& a = static_cast<const Asig&>(*back.signals()[0]);
    const auto& summary = a.minmax_summary();
    ASSERT_EQ(summary.block_size(), kFine); // adopted, not built
    const auto data = a.get_data();
    struct Zoom {
        int pixels;
        std::int64_t from;
        std::int64_t to;
    };
    const auto ni = static_cast<std::int64_t>(n);
    const auto edge = static_cast<std::int64_t>(kCoarse);
    const Zoom zooms[] = {
        {1000, 0, ni},                                      // whole signal
        {1237, 0, ni - 1},                                  // uneven columns
        {800, 3 * edge - 5000, 3 * edge + 70000},           // around a coarse edge
        {500, 1024 * 3 - 1, 1024 * 3 - 1 + 500 * 1024},     // columns of one block, shifted
        {640, 1024 * 10, 1024 * 10 + 640 * 2048},           // columns on block edges
        {333, ni - 400000, ni},                             // the tail and its partial block
        {2, 1024 * 4, 1024 * 8},                            // the NaN block and signed zeros
        {3, 1024 * 4 + 1, 1024 * 8 + 2},                    // the same, off the block edges
        {1500, (std::int64_t{1} << 20) - 70000, ni - 1000}, // across the work-part edge
    };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(::testing::Message() << z.pixels << " px over " << z.from << ".." << z.to);
        expect_same_slices(orv::render::get_slices(data, z.pixels, z.from, z.to, "a", &summary),
                           orv::render::get_slices(data, z.pixels, z.from, z.to, "a", nullptr));
    }
}

TEST_F(StoredSummaryFileTest, RoundTripKeepsEverySampleAndAdoptsTheSummary) {
    std::vector<std::vector<double>> signals = {
        {},
        tricky_samples(kFine - 1, 1),
        tricky_samples(kFine, 2),
        tricky_samples(kCoarse + 3, 3),
        tricky_samples(2 * kCoarse, 4),
    };
    // Bits that must survive: a NaN payload, the smallest subnormal, negative zero.
    signals[4][100] = std::bit_cast<double>(std::uint64_t{0x7ff8000000000123});
    signals[4][101] = std::numeric_limits<double>::denorm_min();
    signals[4][102] = -0.0;
    for (const auto& opts : {h5::DatasetOptions{}, h5::DatasetOptions{.gzip_level = 1}}) {
        SCOPED_TRACE(opts.gzip_level.value_or(0));
        SignalContainer c;
        for (std::size_t i = 0; i < signals.size(); ++i) {
            c.add_signal(Asig::create(std::nullopt, std::vector<double>(signals[i]),
                                      "s" + std::to_string(i), "", SamplePeriod(1, "ms")));
        }
        c.add_signal(orv::model::Bsig::create(10,
                                              orv::model::Transitions{{0, orv::model::Level(1)}},
                                              "bin", "", SamplePeriod(1, "ms"), false));
        hdf5_save(c, path("r.hdf5").string(), opts);
        SignalContainer back;
        orv::formats::read_hdf5_file(path("r.hdf5").string(), back);
        ASSERT_EQ(back.len(), signals.size() + 1);
        for (std::size_t i = 0; i < signals.size(); ++i) {
            const auto& a = static_cast<const Asig&>(*back.signals()[i]);
            const auto data = a.get_data();
            ASSERT_EQ(data.size(), signals[i].size());
            EXPECT_TRUE(data.empty() || std::memcmp(data.data(), signals[i].data(),
                                                    data.size() * sizeof(double)) == 0)
                << "signal " << i;
            EXPECT_EQ(a.minmax_summary().block_size(),
                      signals[i].size() >= kFine ? kFine : orv::model::MinMaxSummary::BLOCK)
                << "signal " << i;
        }
        // Only analog signals of at least one block have an entry.
        const auto out = orv::test::run_python(R"(
import h5py
f = h5py.File(')" + path("r.hdf5").string() + R"(', 'r')
print(list(f['orvalis_summary']))
)");
        EXPECT_EQ(out, "['00000002', '00000003', '00000004']\n");
    }
}

TEST_F(StoredSummaryFileTest, SaveWithoutSummariesHasTheDocumentedLayoutOnly) {
    SignalContainer c;
    c.add_signal(
        Asig::create(std::nullopt, tricky_samples(5 * kFine), "a", "", SamplePeriod(1, "ms")));
    hdf5_save(c, path("plain.hdf5").string(), h5::DatasetOptions{}, StoredSummaries::Omit);
    const auto out = orv::test::run_python(R"(
import h5py
print(list(h5py.File(')" + path("plain.hdf5").string() +
                                           R"(', 'r')))
)");
    EXPECT_EQ(out, "['meta', 'signals']\n");
    SignalContainer back;
    orv::formats::read_hdf5_file(path("plain.hdf5").string(), back);
    EXPECT_EQ(static_cast<const Asig&>(*back.signals()[0]).minmax_summary().block_size(),
              orv::model::MinMaxSummary::BLOCK);
}

TEST_F(StoredSummaryFileTest, OtherReadersSeeTheDocumentedLayoutUnchanged) {
    const auto samples = tricky_samples(2 * kCoarse + 10);
    SignalContainer c;
    c.add_signal(Asig::create(std::nullopt, std::vector<double>(samples), "volts", "",
                              SamplePeriod(20, "us")));
    c.add_signal(orv::model::Bsig::create(
        static_cast<std::int64_t>(samples.size()),
        orv::model::Transitions{{0, orv::model::Level(0)}, {10, orv::model::Level(1)}}, "bit", "",
        SamplePeriod(20, "us"), false));
    for (const bool with : {true, false}) {
        const std::string file = path(with ? "with.hdf5" : "without.hdf5").string();
        hdf5_save(c, file, h5::DatasetOptions{.gzip_level = 1},
                  with ? StoredSummaries::Use : StoredSummaries::Omit);
    }
    // What h5py sees under "signals" and "meta" is the same with and without the summaries.
    const std::string show = R"(
import h5py, hashlib
def show(name):
    f = h5py.File(name, 'r')
    s = f['signals']; m = f['meta']
    out = [sorted(s), sorted(m.attrs)]
    for k in s:
        d = s[k]
        out.append((k, d.dtype.str, d.shape, d.compression, d.chunks, sorted(d.attrs.items()),
                    hashlib.sha1(d[...].tobytes()).hexdigest()))
    out.append(sorted((k, str(v)) for k, v in m.attrs.items()))
    return out
a = show(')" + path("with.hdf5").string() +
                             R"(')
b = show(')" + path("without.hdf5").string() +
                             R"(')
print(a == b, a[0], a[1])
f = h5py.File(')" + path("with.hdf5").string() +
                             R"(', 'r')
v = f['signals/00000000'][...]
ref = open(')" + path("samples.bin").string() +
                             R"(', 'rb').read()
print(v.dtype.str, v.tobytes() == ref, f['signals/00000001'][...].tolist())
)";
    orv::test::write_file(path("samples.bin"),
                          std::string(reinterpret_cast<const char*>(samples.data()),
                                      samples.size() * sizeof(double)));
    EXPECT_EQ(orv::test::run_python(show),
              "True ['00000000', '00000001'] ['nbsteps', 'period', 'period_unit']\n"
              "<f8 True [[0, 0], [10, 1]]\n");
    // And our reader without summaries, as an older version reads it, gives the same signals.
    SignalContainer old;
    orv::formats::read_hdf5_file_with(path("with.hdf5").string(), old, {}, StoredSummaries::Omit);
    ASSERT_EQ(old.len(), 2u);
    const auto data = static_cast<const Asig&>(*old.signals()[0]).get_data();
    ASSERT_EQ(data.size(), samples.size());
    EXPECT_EQ(std::memcmp(data.data(), samples.data(), data.size() * sizeof(double)), 0);
    EXPECT_EQ(static_cast<const Asig&>(*old.signals()[0]).minmax_summary().block_size(),
              orv::model::MinMaxSummary::BLOCK);
}

} // namespace

namespace {

// Files opened before their samples are read, as the program opens long recordings: a stored
// summary that holds gives the exact first records while only the columns' edges are read; one
// that another tool made stale, or that is damaged, never gives them.
class DeferredSummaryTest : public orv::test::TempDirTest {
protected:
    void TearDown() override {
        orv::formats::set_deferred_samples(std::nullopt);
        TempDirTest::TearDown();
    }
    static constexpr std::size_t n = std::size_t{1} << 21;
    static constexpr int pixels = 64; // columns of 32 Ki samples: many units between edges

    // Saves the samples uncompressed as `name`, then lets h5py change the file: `change` runs
    // with g, the signal's summary entry.
    void save_then_change_summary(const std::string& name, const std::vector<double>& v,
                                  const std::string& change) {
        SignalContainer c;
        c.add_signal(
            Asig::create(std::nullopt, std::vector<double>(v), "a", "", SamplePeriod(1, "us")));
        hdf5_save(c, path(name).string(), h5::DatasetOptions{});
        orv::test::run_python("import h5py\nwith h5py.File('" + path(name).string() +
                              "', 'r+') as f:\n    g = f['orvalis_summary/00000000']\n" + change);
    }

    SignalContainer open(const std::string& name) {
        orv::formats::set_deferred_samples(1000);
        SignalContainer c;
        orv::formats::read_hdf5_file(path(name).string(), c);
        return c;
    }
};

TEST_F(DeferredSummaryTest, StoredSummaryGivesTheFirstRecordsOnlyWhileItHolds) {
    const std::vector<double> v = tricky_samples(n, 11);
    for (const auto& opts : {h5::DatasetOptions{}, h5::DatasetOptions{.gzip_level = 1}}) {
        SignalContainer c;
        c.add_signal(
            Asig::create(std::nullopt, std::vector<double>(v), "a", "", SamplePeriod(1, "us")));
        hdf5_save(c, path("d.hdf5").string(), opts);
        SCOPED_TRACE(opts.gzip_level ? "gzip" : "plain");

        // As saved: exact at once, nothing marked, most samples still unread.
        SignalContainer shown = open("d.hdf5");
        const auto& a = static_cast<const Asig&>(*shown.signals()[0]);
        ASSERT_TRUE(a.loading());
        ASSERT_TRUE(a.pending()->stored_trusted());
        const auto first = orv::render::get_slices(a, pixels, 0, static_cast<std::int64_t>(n));
        EXPECT_FALSE(first.any_incomplete);
        EXPECT_LT(a.loaded_fraction(), 0.5);
        expect_same_slices(first, orv::render::get_slices(
                                      v, pixels, 0, static_cast<std::int64_t>(n), "a", nullptr));
    }

    // Another tool rewrites a third of the samples of an uncompressed file in place.
    SignalContainer c;
    c.add_signal(
        Asig::create(std::nullopt, std::vector<double>(v), "a", "", SamplePeriod(1, "us")));
    hdf5_save(c, path("plain.hdf5").string(), h5::DatasetOptions{});
    orv::test::run_python(R"(
import h5py
with h5py.File(')" + path("plain.hdf5").string() +
                          R"(', 'r+') as f:
    d = f['signals/00000000']
    d[300000:1000000] = d[300000:1000000] * 3.0 + 1.0
)");
    orv::test::LogCapture cap;
    SignalContainer shown = open("plain.hdf5");
    const auto& a = static_cast<const Asig&>(*shown.signals()[0]);
    const auto first = orv::render::get_slices(a, pixels, 0, static_cast<std::int64_t>(n));
    ASSERT_NE(a.pending(), nullptr);
    EXPECT_FALSE(a.pending()->stored_trusted()) << "a changed block at a column edge was read";
    EXPECT_FALSE(cap.messages(orv::log::Level::Warning).empty());
    // Whatever is shown now comes from the samples themselves (or is marked as not known).
    a.load_all();
    const auto samples = a.get_data();
    const auto truth =
        orv::render::get_slices(samples, pixels, 0, static_cast<std::int64_t>(n), "a", nullptr);
    for (std::size_t i = 0; i < first.records.size(); ++i) {
        if (!first.records[i].incomplete) {
            EXPECT_TRUE(same_bits(first.records[i].mini, truth.records[i].mini) &&
                        same_bits(first.records[i].maxi, truth.records[i].maxi))
                << "column " << i;
        }
    }
    EXPECT_TRUE(same_bits(samples[500000], v[500000] * 3.0 + 1.0));
}

// Two fine blocks of one piece swapped, the summary's own checksum left as it was: every piece
// still fits its coarse block, so only that checksum tells, once every piece has been read and
// before the samples are.
TEST_F(DeferredSummaryTest, LevelsChecksumIsCheckedOnceEveryPieceIsRead) {
    save_then_change_summary("s.hdf5", tricky_samples(n, 13),
                             "    a = g['fine'][3:5]\n"
                             "    g['fine'][3:5] = a[::-1]\n");
    orv::test::LogCapture cap;
    SignalContainer shown = open("s.hdf5");
    const auto& a = static_cast<const Asig&>(*shown.signals()[0]);
    ASSERT_TRUE(a.loading());
    ASSERT_TRUE(a.pending()->stored_trusted());
    constexpr std::size_t per = orv::model::PendingSamples::PER_COARSE;
    for (std::size_t p = n / kFine / per; p-- > 1;) {
        EXPECT_TRUE(a.known_blocks(p * per + 1, p * per + 2).complete);
    }
    EXPECT_TRUE(a.pending()->stored_trusted()) << "one piece is still to be read";
    EXPECT_FALSE(a.known_blocks(1, 2).complete);
    EXPECT_FALSE(a.pending()->stored_trusted());
    EXPECT_EQ(cap.messages(orv::log::Level::Warning).size(), 1u);
    EXPECT_LT(a.loaded_fraction(), 0.01) << "no samples were needed";
}

TEST_F(DeferredSummaryTest, DamagedSummaryIsNotUsed) {
    save_then_change_summary("t.hdf5", tricky_samples(n, 12),
                             "    fine = g['fine'][:-3]\n"
                             "    del g['fine']\n"
                             "    g['fine'] = fine\n");
    SignalContainer shown = open("t.hdf5");
    const auto& a = static_cast<const Asig&>(*shown.signals()[0]);
    ASSERT_TRUE(a.loading());
    EXPECT_FALSE(a.pending()->stored_trusted());
    const auto first = orv::render::get_slices(a, pixels, 0, static_cast<std::int64_t>(n));
    EXPECT_TRUE(first.any_incomplete) << "unread blocks are marked, not guessed";
}

} // namespace
