// A read cancelled at any of its progress reports: the progress callback throws CancelledError
// at its n-th call, for n = 1, 2, ... until the reader makes fewer reports and reads the file.
// Every cancelled read ends with that error on the reading thread (nothing escapes a worker
// thread or a library callback: the process would end), leaves the container as it was and
// holds no temporary sample file. The readers' threaded parts run on several workers here on
// any machine.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/mapped_memory.h"
#include "formats/csv_reader.h"
#include "formats/deferred_reading.h"
#include "formats/h5.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/parallel.h"
#include "formats/piscope_reader.h"
#include "formats/test_files.h"
#include "formats/vcd_reader.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/temp_mappings.h"

namespace {

using orv::formats::Progress;
using orv::model::SignalContainer;

using Read = std::function<void(const std::string& path, SignalContainer&, const Progress&)>;

struct Case {
    const char* name;
    std::string file;
    Read read;
    bool streamed;   // opened before it is read: deferred reading on, into an empty container
    int min_reports; // the reports that come whatever the timing: the cancel points tried
};

class CancelledReadTest : public orv::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        orv::formats::set_worker_threads(4);
        orv::set_large_buffer_threshold(std::size_t{1} << 20); // samples in temporary files
    }
    void TearDown() override {
        orv::formats::set_worker_threads(std::nullopt);
        orv::set_large_buffer_threshold(std::nullopt);
        orv::formats::set_deferred_samples(std::nullopt);
        TempDirTest::TearDown();
    }

    // Three analog signals of 400,000 samples and a binary one, gzip level 1, with their stored
    // summaries: each analog one is inflated on worker threads and checked on worker threads.
    std::string ours() {
        SignalContainer c;
        for (int s = 0; s < 3; ++s) {
            std::vector<double> v(400'000);
            for (std::size_t i = 0; i < v.size(); ++i) {
                v[i] = std::sin(static_cast<double>(i) * 1e-3 * (s + 1)) +
                       static_cast<double>((i * 2654435761u) % 1000) * 1e-6;
            }
            c.add_signal(orv::model::Asig::create(400'000, std::move(v), fmt::format("a{}", s)));
        }
        using orv::model::Level;
        c.add_signal(orv::model::Bsig::create(
            400'000, orv::model::Transitions{{0, Level(1)}, {1000, Level(0)}, {5000, Level(1)}},
            "b"));
        orv::formats::h5::DatasetOptions options;
        options.gzip_level = 1;
        orv::formats::hdf5_save(c, path("ours.hdf5").string(), options);
        return path("ours.hdf5").string();
    }
    // A dataset of 4,297 chunks of 256 samples, as h5py writes it: its chunks are fetched in
    // batches through the library's index (the fetching reports too), then inflated.
    std::string small_chunks() {
        orv::test::run_python(R"(
import h5py, numpy as np
v = np.sin(np.arange(4297 * 256) * 1e-3)
with h5py.File(')" + path("small.hdf5").string() +
                              R"(', 'w') as f:
    f.create_group('meta').attrs['nbsteps'] = len(v)
    f['meta'].attrs['period'] = 1
    d = f.create_group('signals').create_dataset('00000000', data=v, chunks=(256,),
                                                 compression='gzip')
    d.attrs['name'] = np.bytes_(b'a')
    d.attrs['digital'] = False
)");
        return path("small.hdf5").string();
    }
    // 6 MB of rows: parsed in two halves by two threads.
    std::string csv() {
        std::string text = "time,speed,valve\n";
        for (int i = 0; i < 330'000; ++i) {
            text += fmt::format("{},{},{}\n", i * 0.001, (i % 977) * 0.5, (i / 5000) % 2);
        }
        orv::test::write_file(path("run.csv"), text);
        return path("run.csv").string();
    }
    std::string piscope() {
        std::string text = "piscope\nsecond line\n";
        std::uint32_t word = 1;
        for (int i = 0; i < 200'000; ++i) {
            word ^= 1u << (i % 32);
            text += fmt::format("{} {:08x}\n", 10 + 3 * i, word);
        }
        orv::test::write_file(path("long.piscope"), text);
        return path("long.piscope").string();
    }
    // A dump of a clock and a counter over 200,000 steps, parsed in 4 chunks on 4 threads.
    std::string vcd() {
        std::string text = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
                           "$var wire 8 \" count [7:0] $end\n$upscope $end\n$enddefinitions $end\n";
        for (int t = 0; t < 200'000; ++t) {
            text += fmt::format("#{}\n{}!\nb{:b} \"\n", t, t % 2, (t / 2) % 256);
        }
        orv::test::write_file(path("run.vcd"), text);
        return path("run.vcd").string();
    }
};

TEST_F(CancelledReadTest, ACancelAtAnyReportEndsTheReadCleanly) {
    const Read hdf5 = [](const std::string& p, SignalContainer& c, const Progress& progress) {
        orv::formats::read_hdf5_file(p, c, progress);
    };
    const Read read_vcd = [](const std::string& p, SignalContainer& c, const Progress& progress) {
        orv::formats::VcdOptions options;
        options.chunks = 4;
        orv::formats::read_vcd(p, c, progress, options);
    };
    const Case cases[] = {
        // The opening report, then per analog signal its own and those of its two runs on
        // worker threads; one for the binary signal.
        {"hdf5, compressed, stored summaries", ours(), hdf5, false, 1 + 3 * 3 + 1},
        // The signal's report, every 256 fetched chunks and each batch's run of the workers.
        {"hdf5, a long chunk index", small_chunks(), hdf5, false, 1 + 1 + 16 + 1 + 1},
        // The signals made at once, their samples in temporary files.
        {"hdf5, deferred", path("ours.hdf5").string(), hdf5, true, 1 + 4},
        {"csv, two halves", csv(), orv::formats::read_csv_file, false, 2},
        {"csv, streamed", path("run.csv").string(), orv::formats::read_csv_file, true, 1},
        {"piscope, streamed", piscope(), orv::formats::read_piscope_file, true, 1},
        {"vcd, four chunks", vcd(), read_vcd, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        orv::formats::set_deferred_samples(c.streamed ? std::optional<std::size_t>(1)
                                                      : std::nullopt);
        bool read = false;
        int reports = 0;
        for (int cancel_at = 1; !read && cancel_at < 10'000; ++cancel_at) {
            SCOPED_TRACE("cancel at report " + std::to_string(cancel_at));
            {
                SignalContainer container;
                const auto kept = orv::model::Asig::create(3, "kept");
                if (!c.streamed) {
                    container.add_signal(kept);
                }
                reports = 0;
                const Progress progress = [&](const std::string&, std::int64_t, std::int64_t,
                                              bool) {
                    if (++reports == cancel_at) {
                        throw orv::CancelledError("reading cancelled");
                    }
                };
                try {
                    c.read(c.file, container, progress);
                    read = true;
                    EXPECT_LT(reports, cancel_at);
                    EXPECT_GT(container.size(), c.streamed ? 0u : 1u);
                    container.finish_loading();
                } catch (const orv::CancelledError&) {
                    EXPECT_EQ(reports, cancel_at);
                    ASSERT_EQ(container.size(), c.streamed ? 0u : 1u);
                    if (!c.streamed) {
                        EXPECT_EQ(container.signals()[0], kept);
                    }
                }
            }
            EXPECT_EQ(orv::test::temporary_files_held(), std::vector<std::string>{});
        }
        EXPECT_TRUE(read);
        EXPECT_GE(reports, c.min_reports);
    }
}

} // namespace
