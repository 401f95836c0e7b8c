// Recordings larger than the memory budget: their samples are used straight from the file when
// stored as they are used, or converted into a temporary file otherwise; either way they read,
// change and save exactly as samples in memory do. The budget is made small here.
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/disk_space.h"
#include "base/errors.h"
#include "base/mapped_memory.h"
#include "base/physical_memory.h"
#include "formats/h5.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "render/get_slices.h"
#include "support/log_capture.h"

namespace {

namespace h5 = orv::formats::h5;
using orv::formats::hdf5_save;
using orv::formats::read_hdf5_file;
using orv::model::Asig;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;

constexpr std::size_t kSamples = 20000;

double sample(std::size_t i) {
    // Exact in every type used (also 32-bit floats): files from numpy hold the same bits.
    return i % 997 == 0 ? NAN : static_cast<double>(i % 4001) * 0.25 - 500.0;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

class MappedSamplesTest : public orv::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        orv::set_large_buffer_threshold(4096);
    }
    void TearDown() override {
        orv::set_large_buffer_threshold(std::nullopt);
        orv::formats::set_deferred_samples(std::nullopt);
        TempDirTest::TearDown();
    }
    void save_ours(const std::string& name, const h5::DatasetOptions& options) {
        std::vector<double> v(kSamples);
        for (std::size_t i = 0; i < kSamples; ++i) {
            v[i] = sample(i);
        }
        SignalContainer c;
        c.add_signal(Asig::create(kSamples, std::move(v), "a", "", SamplePeriod(1, "ms")));
        hdf5_save(c, path(name).string(), options);
    }
    // Writes the test samples as h5py does, in the documented layout: the samples converted to
    // `dtype` and stored with the given create_dataset options (Python keyword text).
    void save_with_h5py(const std::string& name, const std::string& dtype,
                        const std::string& options = "") {
        orv::test::run_python(R"(
import h5py, numpy as np
i = np.arange()" + std::to_string(kSamples) +
                              R"()
v = (i % 4001) * 0.25 - 500.0
v[i % 997 == 0] = np.nan
with h5py.File(')" + path(name).string() +
                              R"(', 'w') as f:
    f.create_group('meta').attrs['nbsteps'] = len(v)
    f['meta'].attrs['period'] = 1
    d = f.create_group('signals').create_dataset('00000000', data=v.astype(')" +
                              dtype + "')" + (options.empty() ? "" : ", " + options) + R"()
    d.attrs['name'] = np.bytes_(b'a')
    d.attrs['digital'] = False
)");
    }
    SignalContainer read(const std::string& name) {
        SignalContainer c;
        read_hdf5_file(path(name).string(), c);
        return c;
    }
    static const Asig& first(const SignalContainer& c) {
        return static_cast<const Asig&>(*c.at(0));
    }
};

// Every kind of stored samples reads bit for bit; only samples stored as doubles in one block
// of our own files are used from the file itself (the file then counts as mapped).
TEST_F(MappedSamplesTest, LargeSamplesReadExactlyFromTheFileOrATemporaryOne) {
    save_ours("plain.hdf5", {});
    save_ours("zipped.hdf5", {.gzip_level = 1});
    save_with_h5py("py64.hdf5", "<f8");
    save_with_h5py("py32.hdf5", "<f4");
    save_with_h5py("pybig.hdf5", ">f8");
    const struct {
        const char* file;
        bool float32;
        bool mapped;
    } cases[] = {
        {"plain.hdf5", false, true},
        {"zipped.hdf5", false, false},
        {"py32.hdf5", true, false},
        {"pybig.hdf5", false, false},
    };
    for (const auto& c : cases) {
        const SignalContainer loaded = read(c.file);
        EXPECT_EQ(orv::is_mapped_file(path(c.file)), c.mapped) << c.file;
        const auto got = first(loaded).get_data();
        ASSERT_EQ(got.size(), kSamples) << c.file;
        for (std::size_t i = 0; i < kSamples; ++i) {
            const double want =
                c.float32 ? static_cast<double>(static_cast<float>(sample(i))) : sample(i);
            ASSERT_TRUE(same_bits(got[i], want)) << c.file << " sample " << i;
        }
    }
    // h5py places a contiguous block wherever it likes: used from the file when it lies on a
    // double's border, read otherwise; the samples are the same either way.
    const SignalContainer py = read("py64.hdf5");
    for (std::size_t i = 0; i < kSamples; ++i) {
        ASSERT_TRUE(same_bits(first(py).get_data()[i], sample(i))) << i;
    }
    EXPECT_FALSE(orv::is_mapped_file(path("plain.hdf5"))) << "the mapping outlived its signal";
}

// Changes of samples used from the file stay in memory until saved; saving over the file being
// shown replaces it atomically while the signal still reads its samples; the saved file holds
// the changes.
TEST_F(MappedSamplesTest, EditsStayInMemoryAndASaveOverTheShownFileIsSafe) {
    save_ours("shown.hdf5", {});
    const std::string before = orv::test::read_file(path("shown.hdf5"));
    SignalContainer shown = read("shown.hdf5");
    ASSERT_TRUE(orv::is_mapped_file(path("shown.hdf5")));
    auto& sig = static_cast<Asig&>(*shown.at(0));
    sig.set_range(100, 5000, 42.0);
    sig.set(kSamples - 1, -1.0);
    EXPECT_EQ(orv::test::read_file(path("shown.hdf5")), before);

    hdf5_save(shown, path("shown.hdf5").string(), h5::DatasetOptions{});
    const auto expect_edited = [](std::span<const double> data) {
        ASSERT_EQ(data.size(), kSamples);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const double want =
                i >= 100 && i < 5000 ? 42.0 : (i == kSamples - 1 ? -1.0 : sample(i));
            ASSERT_TRUE(same_bits(data[i], want)) << i;
        }
    };
    expect_edited(sig.get_data()); // the old file's mapping still holds
    orv::set_large_buffer_threshold(std::nullopt);
    const SignalContainer saved = read("shown.hdf5");
    expect_edited(first(saved).get_data());
}

// Signals opened before their samples are read (as the program opens long recordings): each
// kind of storage gives exactly the file's samples, first those asked for, then all.
TEST_F(MappedSamplesTest, DeferredSignalsReadWhatIsAskedForThenEverySample) {
    save_ours("plain.hdf5", {});
    save_ours("zipped.hdf5", {.gzip_level = 1});
    save_with_h5py("odd_chunks.hdf5", "<f8", "chunks=(3000,), compression='gzip'");
    orv::formats::set_deferred_samples(1000);
    for (const char* file : {"plain.hdf5", "zipped.hdf5", "odd_chunks.hdf5"}) {
        const SignalContainer loaded = read(file);
        const Asig& sig = first(loaded);
        ASSERT_TRUE(sig.loading()) << file;
        EXPECT_TRUE(same_bits(sig.get(kSamples - 2), sample(kSamples - 2))) << file;
        EXPECT_TRUE(sig.loading()) << file;
        const auto all = sig.get_data();
        EXPECT_FALSE(sig.loading()) << file;
        for (std::size_t i = 0; i < kSamples; ++i) {
            ASSERT_TRUE(same_bits(all[i], sample(i))) << file << " sample " << i;
        }
    }
    // Compressed samples are deferred only from four times the threshold on: below that,
    // inflating all of them costs less than a chunk at every column's edge.
    orv::formats::set_deferred_samples(kSamples / 2);
    EXPECT_TRUE(first(read("plain.hdf5")).loading());
    EXPECT_FALSE(first(read("zipped.hdf5")).loading());
    EXPECT_FALSE(first(read("odd_chunks.hdf5")).loading());
    orv::formats::set_deferred_samples(kSamples / 5);
    EXPECT_TRUE(first(read("zipped.hdf5")).loading());
}

// A compressed dataset of another tool with chunks that were never written (they hold the fill
// value) reads exactly when deferred, whichever chunks a paint asks for first.
TEST_F(MappedSamplesTest, DeferredChunksNeverWrittenHoldTheFillValue) {
    orv::test::run_python(R"(
import h5py, numpy as np
v = np.arange(40000) * 0.5
with h5py.File(')" + path("holes.hdf5").string() +
                          R"(', 'w') as f:
    f.create_group('meta').attrs['nbsteps'] = len(v)
    f['meta'].attrs['period'] = 1
    d = f.create_group('signals').create_dataset('00000000', shape=v.shape, dtype='<f8',
                                                 chunks=(8192,), compression='gzip', fillvalue=7.0)
    d[0:8192] = v[0:8192]
    d[24576:32768] = v[24576:32768]
    d.attrs['name'] = np.bytes_(b'a')
    d.attrs['digital'] = False
)");
    const auto want = [](std::size_t i) {
        return i < 8192 || (i >= 24576 && i < 32768) ? static_cast<double>(i) * 0.5 : 7.0;
    };
    orv::formats::set_deferred_samples(1000);
    const SignalContainer loaded = read("holes.hdf5");
    const Asig& sig = first(loaded);
    ASSERT_TRUE(sig.loading());
    // Units in written chunks, then a run that reaches an unwritten one.
    const orv::model::PendingSamples::Span spans[] = {{100, 200}, {30000, 30001}, {5000, 20000}};
    sig.load_ranges(spans);
    for (const auto& sp : spans) {
        for (std::size_t i = sp.begin; i < sp.end; ++i) {
            ASSERT_EQ(sig.storage()[i], want(i)) << i;
        }
    }
    const auto all = sig.get_data();
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i], want(i)) << i;
    }
}

// A file that is only partly read can be changed and saved, also over itself: the change reads
// every sample first, and the saved file holds all of them.
TEST_F(MappedSamplesTest, APartlyReadFileIsChangedAndSaved) {
    save_ours("part.hdf5", {.gzip_level = 1});
    orv::formats::set_deferred_samples(1000);
    SignalContainer shown = read("part.hdf5");
    auto& sig = static_cast<Asig&>(*shown.at(0));
    EXPECT_TRUE(same_bits(sig.get(3), sample(3)));
    ASSERT_TRUE(sig.loading());
    sig.set(kSamples / 2, 1.5);
    EXPECT_FALSE(sig.loading());
    hdf5_save(shown, path("part.hdf5").string(), h5::DatasetOptions{.gzip_level = 1});
    orv::formats::set_deferred_samples(std::nullopt);
    const SignalContainer saved = read("part.hdf5");
    const auto data = first(saved).get_data();
    for (std::size_t i = 0; i < kSamples; ++i) {
        ASSERT_TRUE(same_bits(data[i], i == kSamples / 2 ? 1.5 : sample(i))) << i;
    }
}

// A compressed dataset of many small chunks (a long chunk index) reads whole and exactly, also
// when it is read in batches of chunks.
TEST_F(MappedSamplesTest, ManySmallCompressedChunksReadExactly) {
    orv::set_large_buffer_threshold(std::nullopt);
    save_with_h5py("small_chunks.hdf5", "<f8", "chunks=(4,), compression='gzip'");
    const SignalContainer loaded = read("small_chunks.hdf5"); // 5000 chunks
    const auto got = first(loaded).get_data();
    ASSERT_EQ(got.size(), kSamples);
    for (std::size_t i = 0; i < kSamples; ++i) {
        ASSERT_TRUE(same_bits(got[i], sample(i))) << i;
    }
}

// Where the samples of the first dataset of one of our files start.
std::uint64_t samples_offset(const std::string& file) {
    return h5::File::open_read_only(file)
        .open_group("signals")
        .open_dataset("00000000")
        .contiguous_double_offset()
        .value();
}

// Another program cuts the file short while its signal is shown (a simulator rewriting its
// output): nothing crashes, whatever touches the samples; what the program kept stays, the rest
// is missing; saves and changes are refused with a message that says why; the view goes on.
// Samples within the memory budget are read into memory, so what was read before the cut
// stays; larger ones are mapped from the file, which keeps only what the file still holds.
TEST_F(MappedSamplesTest, AFileCutShortWhileShownLosesOnlyWhatWasNotKept) {
    constexpr std::size_t kRead = 5120;  // samples read before the cut: [0, kRead), whole units
    constexpr std::size_t kCut = 2000;   // the file ends inside sample kCut
    constexpr std::size_t kLarge = 4096; // the budget in bytes below which samples are mapped
    const struct {
        const char* what;
        std::size_t budget;
        bool deferred;
        bool all_read_first;
        bool keeps_what_was_read;
    } cases[] = {
        {"in memory, partly read", std::size_t{1} << 30, true, false, true},
        {"in memory, all read", std::size_t{1} << 30, true, true, true},
        {"mapped, partly read", kLarge, true, false, false},
        {"mapped, all read", kLarge, false, true, false},
    };
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orv::set_large_buffer_threshold(c.budget);
        orv::formats::set_deferred_samples(c.deferred ? std::optional<std::size_t>(1000)
                                                      : std::nullopt);
        std::filesystem::remove(path("saved.hdf5"));
        save_ours("cut.hdf5", {});
        const std::uint64_t offset = samples_offset(path("cut.hdf5").string());
        SignalContainer shown = read("cut.hdf5");
        auto& sig = static_cast<Asig&>(*shown.at(0));
        EXPECT_EQ(sig.loading(), c.deferred);
        if (c.all_read_first) {
            (void)std::as_const(sig).get_data();
        } else {
            const orv::model::PendingSamples::Span first{0, kRead};
            sig.load_ranges(std::span(&first, 1));
        }
        const std::uint64_t end = offset + kCut * sizeof(double) + 3;
        ASSERT_EQ(::truncate(path("cut.hdf5").c_str(), static_cast<off_t>(end)), 0);

        const orv::test::LogCapture log;
        // Painted, read in every way, its range asked: nothing crashes.
        EXPECT_NO_THROW((void)orv::render::get_slices(sig, 300, 0, kSamples));
        EXPECT_NO_THROW((void)sig.get(kSamples - 1));
        const auto data = std::as_const(sig).get_data();
        EXPECT_FALSE(sig.loading());
        double sum = 0;
        for (const double v : data) {
            sum += std::isnan(v) ? 0.0 : v;
        }
        EXPECT_FALSE(std::isnan(sum));
        (void)sig.get_min_and_max();

        const bool lost = !(c.all_read_first && c.keeps_what_was_read);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const std::uint64_t at = offset + i * sizeof(double);
            const bool kept = at + sizeof(double) <= end ||
                              (c.keeps_what_was_read && (c.all_read_first || i < kRead));
            const bool past_the_files_pages = at >= (end + page - 1) / page * page;
            if (kept) {
                ASSERT_TRUE(same_bits(data[i], sample(i))) << "sample " << i;
            } else if (!c.keeps_what_was_read && !past_the_files_pages) {
                continue; // the page the file ends in reads as zeros past the end
            } else {
                ASSERT_TRUE(std::isnan(data[i])) << "sample " << i;
            }
        }
        const auto why = sig.samples_lost();
        EXPECT_EQ(why.has_value(), lost);
        if (!lost) {
            // Everything was kept before the cut: the signal is whole and saves as it is.
            hdf5_save(shown, path("saved.hdf5").string(), h5::DatasetOptions{});
            sig.set(0, 1.5);
            continue;
        }
        EXPECT_NE(why->find("cut.hdf5' was cut from"), std::string::npos) << *why;
        const auto errors = log.messages(orv::log::Level::Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("the file changed while it was"), std::string::npos) << errors[0];
        // Saves and changes are refused with the reason, and nothing is written.
        for (const auto& refused : std::vector<std::function<void()>>{
                 [&] { hdf5_save(shown, path("saved.hdf5").string(), h5::DatasetOptions{}); },
                 [&] { sig.set(0, 1.5); },
                 [&] { sig.set_range(10, 20, 0.0); },
                 [&] { (void)sig.buffer(); },
                 [&] { (void)sig.resampled_samples(100); },
             }) {
            try {
                refused();
                ADD_FAILURE() << "not refused";
            } catch (const orv::OSError& e) {
                EXPECT_NE(std::string(e.what()).find("the file changed while it was shown"),
                          std::string::npos)
                    << e.what();
            }
        }
        EXPECT_FALSE(std::filesystem::exists(path("saved.hdf5")));
        EXPECT_TRUE(same_bits(sig.get(1), sample(1)));
        EXPECT_NO_THROW((void)orv::render::get_slices(sig, 300, 0, kSamples));
    }
}

// A file written to while its samples are read (its time of change moves on) is read no further,
// whichever way its samples are read: the samples read before stay, the rest is missing, and the
// signal says so.
TEST_F(MappedSamplesTest, AFileWrittenToWhileReadIsReadNoFurther) {
    orv::set_large_buffer_threshold(std::size_t{1} << 30);
    orv::formats::set_deferred_samples(1000);
    save_ours("plain.hdf5", {});
    save_ours("zipped.hdf5", {.gzip_level = 1});
    for (const char* file : {"plain.hdf5", "zipped.hdf5"}) {
        SCOPED_TRACE(file);
        SignalContainer shown = read(file);
        const Asig& sig = first(shown);
        EXPECT_TRUE(same_bits(sig.get(3), sample(3)));
        const auto changed = std::filesystem::last_write_time(path(file));
        std::filesystem::last_write_time(path(file), changed + std::chrono::seconds(2));
        const auto data = sig.get_data();
        EXPECT_TRUE(same_bits(data[3], sample(3)));
        EXPECT_TRUE(std::isnan(data[kSamples - 1]));
        const auto why = sig.samples_lost();
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->find(std::string(file) + "' was written to"), std::string::npos) << *why;
        EXPECT_THROW(hdf5_save(shown, path("saved.hdf5").string(), h5::DatasetOptions{}),
                     orv::OSError);
    }
}

// Files of a few kilobytes that declare far more samples than they hold (chunks never written,
// or contiguous storage never allocated) open without reserving the declared size: what is
// stored is read, the rest reads as the fill value 0.0 from a sparse temporary file. Disk space
// is asked for only when the samples would be written in place (an edit, numpy's view), and
// refused with a message when the disk would keep less than its margin; a fill value that is
// not zero must be written, so that needs the whole size at once.
TEST_F(MappedSamplesTest, SparseDatasetsOpenWithoutReservingTheirDeclaredSize) {
    const std::string make = R"(
import h5py, numpy as np
def signal(name, n, **options):
    f = h5py.File(')" + dir_.string() +
                             R"(/' + name, 'w')
    f.create_group('meta').attrs['nbsteps'] = n
    f['meta'].attrs['period'] = 1
    d = f.create_group('signals').create_dataset('00000000', shape=(n,), dtype='<f8', **options)
    d.attrs['name'] = np.bytes_(b'a')
    d.attrs['digital'] = False
    return f, d
for name, n in (('e8.hdf5', 10**8), ('e10.hdf5', 10**10), ('e6.hdf5', 10**6)):
    f, d = signal(name, n, chunks=(1024,))
    d[0:1024] = np.arange(1024) * 0.5
    d[n // 2:n // 2 + 10] = 3.0
    f.close()
f, d = signal('filled.hdf5', 10**8, chunks=(1024,), fillvalue=7.0)
d[0:10] = 1.0
f.close()
signal('unallocated.hdf5', 10**8)[0].close()
)";
    orv::test::run_python(make);
    for (const char* name : {"e8.hdf5", "e10.hdf5", "filled.hdf5", "unallocated.hdf5"}) {
        EXPECT_LT(std::filesystem::file_size(path(name)), 64u << 10) << name;
    }
    const std::uint64_t MB = 1000 * 1000;
    // A 452 MB file system with 400 MB free: 45.2 MB must stay free.
    const orv::ScopedDiskSpace disk({.total = 452 * MB, .available = 400 * MB});
    const struct {
        const char* file;
        std::size_t samples;
        bool deferred;
        bool written_half_way;    // the 10 samples at n / 2 hold 3.0
        const char* edit_refused; // the size an edit asks for, or null when it fits
    } cases[] = {
        {"e8.hdf5", 100'000'000, false, true, "cannot keep 800.0 MB of samples of Asig(\"a\")"},
        {"e8.hdf5", 100'000'000, true, true, "cannot keep 800.0 MB of samples of Asig(\"a\")"},
        {"e10.hdf5", 10'000'000'000, true, true, "cannot keep 80.0 GB of samples of Asig(\"a\")"},
        {"unallocated.hdf5", 100'000'000, false, false,
         "cannot keep 800.0 MB of samples of Asig(\"a\")"},
        {"e6.hdf5", 1'000'000, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.deferred ? ", deferred" : ""));
        orv::formats::set_deferred_samples(c.deferred ? std::optional<std::size_t>(1000)
                                                      : std::nullopt);
        SignalContainer loaded = read(c.file);
        auto& sig = static_cast<Asig&>(*loaded.at(0));
        ASSERT_EQ(sig.len(), static_cast<std::int64_t>(c.samples));
        const auto n = static_cast<std::int64_t>(c.samples);
        const bool stored = std::string(c.file) != "unallocated.hdf5";
        EXPECT_EQ(sig.get(0), 0.0);
        EXPECT_EQ(sig.get(1023), stored ? 1023 * 0.5 : 0.0);
        EXPECT_EQ(sig.get(1024), 0.0);
        EXPECT_EQ(sig.get(n / 2 + 9), c.written_half_way ? 3.0 : 0.0);
        EXPECT_EQ(sig.get(n / 2 + 10), 0.0);
        EXPECT_EQ(sig.get(n - 1), 0.0);
        EXPECT_TRUE(sig.samples_lost() == std::nullopt);
        if (c.edit_refused == nullptr) {
            sig.set(7, -1.0);
            EXPECT_EQ(sig.get(7), -1.0);
            EXPECT_EQ(sig.get(8), 4.0);
            continue;
        }
        // Writing in place needs the whole size: refused, and the samples stay as they were.
        for (const auto& refused : std::vector<std::function<void()>>{
                 [&] { sig.set(7, -1.0); },
                 [&] { (void)sig.buffer(); },
             }) {
            try {
                refused();
                ADD_FAILURE() << "not refused";
            } catch (const orv::OSError& e) {
                EXPECT_NE(std::string(e.what()).find(c.edit_refused), std::string::npos)
                    << e.what();
                EXPECT_NE(std::string(e.what()).find("must stay free"), std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(sig.get(7), stored ? 3.5 : 0.0);
    }
    // Opening refused with a message naming the file: a fill value that is not zero is written
    // for every sample (the whole size up front, which this disk cannot take), and samples kept
    // in memory (within the budget) are checked against the memory first.
    const auto refused = [&](const char* file, const std::string& why) {
        for (const bool deferred : {false, true}) {
            orv::formats::set_deferred_samples(deferred ? std::optional<std::size_t>(1000)
                                                        : std::nullopt);
            try {
                (void)read(file);
                ADD_FAILURE() << file << " opened";
            } catch (const orv::Error& e) {
                EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
            }
        }
    };
    refused("filled.hdf5", "cannot keep 800.0 MB of samples in");
    orv::set_large_buffer_threshold(std::size_t{1} << 40);
    const orv::ScopedPhysicalMemory memory(100 * MB);
    refused("e8.hdf5", "100000000 samples in memory) needs 900.0 MB of memory, more than this "
                       "machine has (100.0 MB)");
}

// Mappings of temporary sample files, as the system lists them.
int temporary_mappings() {
    const std::string folder = orv::temp_mapping_folder().string();
    std::istringstream maps(orv::test::read_file("/proc/self/maps"));
    int n = 0;
    for (std::string line; std::getline(maps, line);) {
        n += line.find(folder) != std::string::npos ? 1 : 0;
    }
    return n;
}

// A signal made or resampled beyond the budget keeps its samples in a temporary file that goes
// with it.
TEST_F(MappedSamplesTest, NewLargeSignalsLiveInTemporaryFiles) {
    const int before = temporary_mappings();
    {
        auto sig = Asig::create(kSamples, std::vector<double>(kSamples, 2.5), "b");
        const auto resampled = sig->resampled_samples(3 * kSamples);
        ASSERT_EQ(resampled->size(), 3 * kSamples);
        EXPECT_EQ(resampled->data()[3 * kSamples - 1], 2.5);
        const auto zeros = orv::model::SampleBuffer::zeros(kSamples);
        EXPECT_EQ(zeros->data()[kSamples / 2], 0.0);
        EXPECT_EQ(temporary_mappings(), before + 2);
    }
    EXPECT_EQ(temporary_mappings(), before);
}

} // namespace
