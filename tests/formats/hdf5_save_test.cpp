// Saving HDF5 files where the library writes the file by name: in place, in a folder that is
// not writable, the file is replaced only when its whole new content fits.
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "support/closed_folder.h"

namespace {

using orv::formats::hdf5_save;
using orv::model::Asig;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;

class Hdf5SaveTest : public orv::test::TempDirTest {};

SignalContainer samples(std::size_t n) {
    SignalContainer c;
    std::vector<double> data(n);
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<double>(i % 97) * 0.5;
    }
    c.add_signal(Asig::create(static_cast<std::int64_t>(n), data, "a", "", SamplePeriod(1, "ms")));
    return c;
}

TEST_F(Hdf5SaveTest, SaveInPlaceOnlyWhenTheNewContentFits) {
    const auto file = path("closed") / "in_place.hdf5";
    std::filesystem::create_directories(file.parent_path());
    hdf5_save(samples(10), file.string());
    ::chmod(file.c_str(), 0666);
    const std::string old = orv::test::read_file(file);
    const orv::test::ClosedFolder closed(file.parent_path(), path("held"));
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room enough");
        const std::string message = closed.save_error(full, [&] {
            hdf5_save(samples(20000), file.string(), orv::formats::h5::DatasetOptions{});
        });
        if (full) {
            EXPECT_NE(message.find("needed"), std::string::npos) << message;
            EXPECT_NE(message.find("the file is unchanged"), std::string::npos) << message;
            EXPECT_TRUE(orv::test::read_file(file) == old);
        } else {
            EXPECT_EQ(message, "");
            SignalContainer back;
            orv::formats::read_hdf5_file(file.string(), back);
            ASSERT_EQ(back.len(), 1u);
            EXPECT_EQ(back.get_nbsteps(), 20000);
        }
        EXPECT_TRUE(std::filesystem::is_empty(path("held")));
    }
}

} // namespace
