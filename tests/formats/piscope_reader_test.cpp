// The piscope reader: 32 binary signals at 1 us, named "0" ... "31".
#include "formats/piscope_reader.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/errors.h"
#include "formats/deferred_reading.h"
#include "formats/test_files.h"
#include "model/bsig.h"
#include "support/log_capture.h"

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

// A recording long enough to be opened before it is read: the header, then `lines` lines of
// growing times and words in which a few bits change, with blank lines and CRLF ends here and
// there and words wider than 32 bits.
std::string long_recording(std::size_t lines) {
    std::string out = "piscope\r\nsecond line\n";
    std::uint64_t word = 0x80000001;
    std::int64_t t = 5;
    for (std::size_t i = 0; i < lines; ++i) {
        word ^= std::uint64_t{1} << ((i * 7 + i / 3) % 32);
        t += 1 + static_cast<std::int64_t>(i % 5);
        out += std::to_string(t) + (i % 11 == 0 ? "\t" : " ") +
               (i % 1000 == 0 ? fmt::format("0x{:x}0", word) : fmt::format("{:08x}", word)) +
               (i % 13 == 0 ? "\r\n" : "\n");
        if (i % 997 == 0) {
            out += "\n";
        }
    }
    return out;
}

class PiscopeStreamTest : public orv::test::TempDirTest {
protected:
    void TearDown() override {
        orv::formats::set_deferred_samples(std::nullopt);
        TempDirTest::TearDown();
    }
    orv::model::SignalContainer read(bool streamed) {
        orv::formats::set_deferred_samples(streamed ? std::optional<std::size_t>(1) : std::nullopt);
        orv::model::SignalContainer c;
        orv::formats::read_piscope_file(path("long.piscope").string(), c);
        orv::formats::set_deferred_samples(std::nullopt);
        return c;
    }
};

// Opened before it is read (the first lines at once, the rest as the signals ask for it), the
// recording gives the same 32 signals as a whole read; what is known before the end is exact.
TEST_F(PiscopeStreamTest, OpenedBeforeItIsReadItGivesTheWholeReadsSignals) {
    orv::test::write_file(path("long.piscope"), long_recording(600000));
    const orv::model::SignalContainer whole = read(false);
    const orv::model::SignalContainer shown = read(true);
    ASSERT_EQ(shown.len(), 32u);
    EXPECT_EQ(shown.period().repr(), "1us");
    EXPECT_EQ(shown.nbsteps(), whole.nbsteps());
    const auto& s7 = static_cast<const Bsig&>(*shown.at(7));
    const auto& w7 = static_cast<const Bsig&>(*whole.at(7));
    ASSERT_TRUE(s7.loading());
    const Bsig::Known known = s7.known();
    ASSERT_GT(known.until, 1000);
    ASSERT_LT(known.until, whole.nbsteps());
    for (std::size_t k = 0; k < known.transitions.size(); ++k) {
        ASSERT_EQ(known.transitions[k], w7.get_data()[k]) << k;
    }
    EXPECT_EQ(s7.get(known.until - 1), w7.get(known.until - 1));
    EXPECT_TRUE(s7.loading()) << "a known step reads nothing more";
    // Some read in turns, as the background pass does, the others all at once.
    for (int turn = 0; turn < 100; ++turn) {
        (void)shown.at(turn % 3)->load_more(20000);
    }
    for (std::size_t i = 0; i < 32; ++i) {
        const auto& s = static_cast<const Bsig&>(*shown.at(static_cast<std::int64_t>(i)));
        const auto& w = static_cast<const Bsig&>(*whole.at(static_cast<std::int64_t>(i)));
        EXPECT_EQ(s.name(), w.name());
        EXPECT_TRUE(s.info().get_origin() == w.info().get_origin());
        ASSERT_EQ(s.get_data(), w.get_data()) << "signal " << i;
        EXPECT_FALSE(s.loading());
    }
}

// A bad line far into the recording: a whole read refuses the file; opened before it is read,
// the signals keep what was read before the line's stretch, have no level from there on, and the
// error says which line it is.
TEST_F(PiscopeStreamTest, ABadLineFurtherOnEndsTheReadingThereWithAMessage) {
    std::string text = long_recording(600000);
    const std::size_t at = text.find('\n', text.size() * 8 / 10) + 1;
    text.insert(at, "123 xyz\n");
    orv::test::write_file(path("long.piscope"), text);
    EXPECT_THROW(read(false), orv::ValueError);
    orv::test::LogCapture log;
    const orv::model::SignalContainer shown = read(true);
    ASSERT_EQ(shown.len(), 32u);
    const auto& s0 = static_cast<const Bsig&>(*shown.at(0));
    const Transitions& t = s0.get_data();
    ASSERT_TRUE(t.back().value.is_nan());
    EXPECT_GT(t.back().step, 1000);
    EXPECT_LT(t.back().step, shown.nbsteps());
    const auto errors = log.messages(orv::log::Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("invalid literal for int() with base 16: 'xyz'"), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("line "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("have no level"), std::string::npos) << errors[0];
}

// Lines that a whole read refuses far into the recording (a time before the one of the line
// before, a time out of range): opened before it is read, the reading ends at that line with its
// number and reason; a time of the last possible step before the bad line leaves no step without
// a level, and the lists stay in order.
TEST_F(PiscopeStreamTest, TimesAWholeReadRefusesEndTheReadingAtTheirLine) {
    const std::string recording = long_recording(600000);
    const std::size_t at = recording.find('\n', recording.size() * 8 / 10) + 1;
    const struct {
        const char* name;
        std::string text;
        const char* error;
        bool missing; // the signals have no level from the bad line's stretch on
    } cases[] = {
        {"backwards", recording.substr(0, at) + "3 1\n" + recording.substr(at), "comes after time",
         true},
        {"out of range",
         recording.substr(0, at) + "99999999999999999999 1\n" + recording.substr(at),
         "time out of range", true},
        {"after the last step",
         recording + "9223372036854775807 1\n12 xyz\n9223372036854775807 0\n", "'xyz'", false},
    };
    for (const auto& c : cases) {
        orv::test::write_file(path("long.piscope"), c.text);
        EXPECT_THROW(read(false), orv::ValueError) << c.name;
        orv::test::LogCapture log;
        const orv::model::SignalContainer shown = read(true);
        ASSERT_EQ(shown.len(), 32u) << c.name;
        for (std::size_t i = 0; i < 32; ++i) {
            const Transitions& t =
                static_cast<const Bsig&>(*shown.at(static_cast<std::int64_t>(i))).get_data();
            for (std::size_t k = 1; k < t.size(); ++k) {
                ASSERT_LE(t[k - 1].step, t[k].step) << c.name << ", signal " << i;
            }
            EXPECT_EQ(t.back().value.is_nan(), c.missing) << c.name << ", signal " << i;
        }
        const auto errors = log.messages(orv::log::Level::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(": line "), std::string::npos) << errors[0];
    }
}

// The file cut short by another program while it is read: the reading ends where the file
// ends, with a message, and the signals have no level from there on.
TEST_F(PiscopeStreamTest, AFileCutShortWhileItIsReadEndsTheReading) {
    orv::test::write_file(path("long.piscope"), long_recording(600000));
    const orv::model::SignalContainer shown = read(true);
    ASSERT_TRUE(shown.at(0)->loading());
    std::filesystem::resize_file(path("long.piscope"), std::uintmax_t{6} << 20);
    orv::test::LogCapture log;
    const auto& s0 = static_cast<const Bsig&>(*shown.at(0));
    const Transitions& t = s0.get_data();
    ASSERT_TRUE(t.back().value.is_nan());
    EXPECT_LT(t.back().step, shown.nbsteps());
    EXPECT_EQ(log.messages(orv::log::Level::Error).size(), 1u);
}

// Files a whole read takes: too short, a last line that does not read (the whole read says why).
TEST_F(PiscopeStreamTest, FilesTheStreamCannotTakeAreReadWhole) {
    orv::test::write_file(path("long.piscope"), "h\nh\n1 1\n2 0\n");
    EXPECT_EQ(read(true).nbsteps(), 2);
    orv::test::write_file(path("long.piscope"), long_recording(300000) + "7 8 9\n");
    EXPECT_THROW(read(true), orv::ValueError);
}

} // namespace
