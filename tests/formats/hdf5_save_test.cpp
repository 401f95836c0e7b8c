// Saving HDF5 files where the library writes the file by name: in place, in a folder that is
// not writable, the file is replaced only when its whole new content fits.
#include <cmath>
#include <filesystem>
#include <limits>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/closed_folder.h"

namespace {

using orv::formats::hdf5_save;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::SamplePeriod;
using orv::model::SignalContainer;
using orv::model::Transitions;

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

// A save never writes a file the reader refuses: what it cannot hold is refused before the old
// file is touched, with the signal and the step.
TEST_F(Hdf5SaveTest, WhatTheReaderRefusesIsNotSaved) {
    const auto file = path("kept.hdf5");
    hdf5_save(samples(10), file.string());
    const std::string old = orv::test::read_file(file);
    const auto binary = [](Transitions t, SamplePeriod period = SamplePeriod(1, "ms")) {
        SignalContainer c;
        c.add_signal(Bsig::create(100, std::move(t), "b", "", period));
        return c;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        SignalContainer container;
        const char* message;
    } refused[] = {
        {binary({{0, 0}, {10, 2}}),
         "cannot save Bsig(\"b\") as HDF5: its level 2 at step 10 is not "
         "0, 1 or NaN"},
        {binary({{0, 0}, {10, -0.5}}), "its level -0.5 at step 10"},
        {binary({{0, 0}, {20, 1}, {10, 0}}), "its steps go back from 20 to 10 (transition 2)"},
        {binary({{0, 0}}, SamplePeriod(-1, "ms")), "cannot save a negative period (-1ms)"},
    };
    for (const auto& c : refused) {
        try {
            hdf5_save(c.container, file.string());
            ADD_FAILURE() << "saved: " << c.message;
        } catch (const orv::ValueError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_TRUE(orv::test::read_file(file) == old);
    }
    // What the model makes by shifting and resampling (steps below 0, equal steps) and missing
    // levels are saved and read back as they are.
    const Transitions kept{{-5, 0}, {3, 1}, {3, 0}, {7, nan}, {9, 1}};
    hdf5_save(binary(kept), file.string());
    SignalContainer back;
    orv::formats::read_hdf5_file(file.string(), back);
    ASSERT_EQ(back.len(), 1u);
    const auto& read = static_cast<const Bsig&>(*back.at(0)).get_data();
    ASSERT_EQ(read.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(read[i].step, kept[i].step) << i;
        EXPECT_TRUE(read[i].value.value() == kept[i].value.value() ||
                    (std::isnan(read[i].value.value()) && std::isnan(kept[i].value.value())))
            << i;
    }
}

} // namespace
