// What every built-in reader does with the container it is given: it adds the signals read and
// their period, and leaves the rest of the container (file information, lock flag, markers)
// as the caller set it.
#include <functional>

#include <gtest/gtest.h>

#include "formats/csv_reader.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/piscope_reader.h"
#include "formats/test_files.h"
#include "formats/vcd_reader.h"
#include "model/asig.h"

namespace {

using orv::model::Cinfo;
using orv::model::Marker;
using orv::model::SignalContainer;

class ReaderContractTest : public orv::test::TempDirTest {};

// One reader under test: make writes a small file at the given path, read loads it into the
// container, and signals and period are what the container must then hold.
struct ReaderCase {
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
    std::function<void(const std::string&, SignalContainer&)> read;
    std::size_t signals;
    orv::model::SamplePeriod period;
};

TEST_F(ReaderContractTest, ReadersFillTheGivenContainer) {
    // The expected periods come from the file contents: the CSV times 0 and 0.5 are 500 ms apart,
    // and the VCD timescale is 10 ns. The piscope file gives 32 signals at 1 us whatever its words
    // are.
    const ReaderCase cases[] = {
        {"a.csv",
         [](const auto& p) { orv::test::write_file(p, "time,x\n0,1.5\n0.5,2.5\n"); },
         [](const std::string& f, SignalContainer& c) { orv::formats::read_csv_file(f, c); },
         1,
         {500, "ms"}},
        {"a.hdf5",
         [](const auto& p) {
             // HDF5 is binary, so the file is made by the project's own writer from a separate
             // container; this case therefore relies on hdf5_save as well.
             SignalContainer src;
             src.add_signal(orv::model::Asig::create(2, std::vector<double>{1.0, 2.0}, "x", "",
                                                     orv::model::SamplePeriod(20, "ms")));
             orv::formats::hdf5_save(src, p.string());
         },
         [](const std::string& f, SignalContainer& c) { orv::formats::read_hdf5_file(f, c); },
         1,
         {20, "ms"}},
        {"a.piscope",
         [](const auto& p) { orv::test::write_file(p, "h1\nh2\n0 1\n4 0\n"); },
         [](const std::string& f, SignalContainer& c) { orv::formats::read_piscope_file(f, c); },
         32,
         {1, "us"}},
        {"a.vcd",
         [](const auto& p) {
             orv::test::write_file(p, "$timescale 10ns $end\n$scope module t $end\n"
                                      "$var wire 1 ! a $end\n$upscope $end\n"
                                      "$enddefinitions $end\n#0\n0!\n#3\n1!\n");
         },
         [](const std::string& f, SignalContainer& c) { orv::formats::read_vcd_file(f, c); },
         1,
         {10, "ns"}},
    };
    for (const ReaderCase& rc : cases) {
        SCOPED_TRACE(rc.file);
        rc.make(path(rc.file));
        // A fresh container for each reader keeps the signal count and period of one case out of
        // the next.
        SignalContainer c;
        // None of these values fits the file being read, so a reader that replaced them with its
        // own would show up in the comparison.
        const Cinfo info{"given", "/given/name", "1 KB"};
        c.set_fileinfo(info);
        // The lock is set before the read: the signals must still be added, and the flag must
        // still be set afterwards.
        c.set_locked(true);
        // The two kinds of marker are kept in separate lists and get different steps, so a mix-up
        // would show. Step 3 lies beyond the two samples of the CSV and HDF5 files, and the marker
        // must survive even so.
        c.add_stepsmarker2(Marker(3, "session"));
        c.set_marker(Marker(1, "file"));

        rc.read(path(rc.file).string(), c);

        EXPECT_EQ(c.len(), rc.signals);
        EXPECT_EQ(c.period(), rc.period) << c.period().repr();
        EXPECT_EQ(c.fileinfo().repr(), info.repr());
        EXPECT_TRUE(c.locked());
        EXPECT_EQ(c.get_stepsmarkers2(), std::vector<Marker>{Marker(3, "session")});
        EXPECT_EQ(c.get_stepsmarkers(), std::vector<Marker>{Marker(1, "file")});
    }
}

} // namespace
