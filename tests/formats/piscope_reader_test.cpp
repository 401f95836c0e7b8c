// The piscope reader: 32 binary signals at 1 us, named "0" ... "31".
#include "formats/piscope_reader.h"

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/test_files.h"
#include "model/bsig.h"

namespace {

using orv::model::Bsig;
using orv::model::Level;
using orv::model::Transitions;

class PiscopeReaderTest : public orv::test::TempDirTest {};

TEST_F(PiscopeReaderTest, ExampleAndFirstLineTime) {
    orv::test::write_file(path("a.piscope"), "h1\nh2\n100 80000001\n105 80000000\n109 1\n\n");
    orv::model::SignalContainer c;
    orv::formats::read_piscope_file(path("a.piscope").string(), c);
    ASSERT_EQ(c.len(), 32u);
    EXPECT_EQ(c.period().repr(), "1us");
    EXPECT_EQ(c.get_nbsteps(), 109);
    const auto s0 = std::static_pointer_cast<Bsig>(c.signals()[0]);
    const auto s31 = std::static_pointer_cast<Bsig>(c.signals()[31]);
    EXPECT_EQ(s0->name(), "0");
    EXPECT_EQ(s31->name(), "31");
    EXPECT_EQ(s0->get_data(), (Transitions{{100, Level(1)}, {109, Level(0)}}));
    EXPECT_EQ(s31->get_data(), (Transitions{{100, Level(1)}, {105, Level(0)}, {109, Level(1)}}));
    // No level before the first data line's time.
    EXPECT_FALSE(s0->get(99).has_value());
    EXPECT_EQ(s0->get_nbsteps(), 109);
    EXPECT_FALSE(s0->isstatus());
    EXPECT_EQ(s0->info().get_origin().filetype, "csv");
    EXPECT_EQ(s31->info().get_origin().column, 31);
}

TEST_F(PiscopeReaderTest, BadLineLeavesContainerUnused) {
    orv::test::write_file(path("b.piscope"), "h1\nh2\n0 1\n12");
    orv::model::SignalContainer c;
    EXPECT_THROW(orv::formats::read_piscope_file(path("b.piscope").string(), c), orv::ValueError);
    EXPECT_TRUE(c.empty());
}

} // namespace
