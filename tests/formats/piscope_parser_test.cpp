// The piscope text parser: bit mapping, padding, transitions and malformed lines.
#include "formats/piscope_parser.h"

#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/address_space.h"

namespace {

using orv::formats::PiscopeParser;
using Transitions = orv::model::Transitions;

// The first two lines are skipped as headers. Signal 0 is the most significant bit of the word and
// signal 31 the least, so 80000001 sets both. At time 5 the word 80000000 drops only signal 31,
// and at 9 the word 00000001 swaps the two. A list gains an entry only where its level changes,
// which is why signal 0 has nothing at 5.
TEST(PiscopeParser, ExampleTransitions) {
    const auto d = PiscopeParser::parse("head 1\nhead 2\n0 80000001\n5 80000000\n9 00000001\n");
    EXPECT_EQ(d.transitions[0], (Transitions{{0, 1}, {9, 0}}));
    EXPECT_EQ(d.transitions[31], (Transitions{{0, 1}, {5, 0}, {9, 1}}));
    // A signal that never changes still gets its level at the first time, so no list is empty.
    for (int i = 1; i < 31; ++i) {
        EXPECT_EQ(d.transitions[static_cast<std::size_t>(i)], (Transitions{{0, 0}}));
    }
    EXPECT_EQ(d.last_time, 9);
}

// A short word is filled with zeros on the left, so "1" lands on signal 31. A word of more than 32
// bits keeps its leading 32: 1ffffffff is 33 ones and loses the last, and 100000000 keeps the one
// at signal 0.
TEST(PiscopeParser, WordsArePaddedNotShifted) {
    struct Case {
        const char* word;
        std::vector<int> ones; // signals at level 1
    };
    const Case cases[] = {
        {"1", {31}},
        {"0x1", {31}},
        {"0X80000000", {0}},
        {"ff", {24, 25, 26, 27, 28, 29, 30, 31}},
        {"0", {}},
        {"1ffffffff", {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                       16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},
        {"100000000", {0}}, // 33 digits: the 32 most significant
    };
    for (const auto& c : cases) {
        const auto [t, digits] = PiscopeParser::parse_line(std::string("7 ") + c.word);
        EXPECT_EQ(t, 7);
        std::vector<int> ones;
        for (int i = 0; i < 32; ++i) {
            if (digits[static_cast<std::size_t>(i)] == 1) {
                ones.push_back(i);
            }
        }
        EXPECT_EQ(ones, c.ones) << c.word;
    }
}

// Lines of every form, through the quick path and the general one: the same time and word, or
// the same error.
TEST(PiscopeParser, EveryLineReadsAsTheGeneralParserReadsIt) {
    // The fixed seed gives the same 20000 lines on every run, so a failing line can be reproduced.
    std::mt19937_64 rng(5);
    // Besides spaces and tabs these hold rarer control characters, which Python's split also takes
    // as blanks; both paths must treat them alike.
    const char* blanks[] = {"", " ", "\t", "  \t ", "\v", "\f ", "\x1c"};
    const char* signs[] = {"", "-", "+", "++"};
    const char* prefixes[] = {"", "0x", "0X", "+", "+0x", "00"};
    const char* hexdigits = "0123456789abcdefABCDEF";
    int checked = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string line = blanks[rng() % 7];
        line += signs[rng() % 4];
        // From 0 to 20 digits: none leaves the time missing or a bare sign, and 19 or 20 can pass
        // the 64-bit range.
        const int tdigits = static_cast<int>(rng() % 21);
        for (int i = 0; i < tdigits; ++i) {
            line += static_cast<char>('0' + rng() % 10);
        }
        // One line in ten has no separator, so the time and the word run together.
        line += rng() % 10 == 0 ? "" : (rng() % 2 == 0 ? " " : "\t ");
        line += prefixes[rng() % 6];
        // Up to 13 digits, so words of more than 8 digits, whose low bits are dropped, come up
        // often.
        const int wdigits = static_cast<int>(rng() % 14);
        for (int i = 0; i < wdigits; ++i) {
            // Zeros are drawn more often than other digits, which makes leading zeros common.
            line += rng() % 3 == 0 ? '0' : hexdigits[rng() % 22];
        }
        // A digit outside base 16 now and then makes the word itself unreadable.
        if (rng() % 30 == 0) {
            line += "g";
        }
        line += blanks[rng() % 7];
        std::optional<std::pair<std::int64_t, std::uint32_t>> general;
        std::string general_error;
        try {
            const auto [t, digits] = PiscopeParser::parse_line(line);
            std::uint32_t w = 0;
            for (const auto d : digits) {
                // The first digit ends up as bit 31, the same order as in the word: 31 zeros and a
                // final one fold to 1.
                w = (w << 1) | d;
            }
            general = std::pair(t, w);
        } catch (const orv::ValueError& e) {
            general_error = e.what();
        }
        try {
            const auto got = PiscopeParser::parse_line_word(line);
            // Reading a line that the general parser refused is a failure too, not only reading it
            // differently.
            ASSERT_TRUE(general) << "'" << line << "' reads, but not generally: " << general_error;
            ASSERT_EQ(got, *general) << "'" << line << "'";
            ++checked;
        } catch (const orv::ValueError& e) {
            ASSERT_FALSE(general) << "'" << line << "'";
            ASSERT_EQ(e.what(), general_error);
        }
    }
    // Most random lines could be refused by both paths, so this makes sure that enough of them
    // compared real values and not just error texts.
    EXPECT_GT(checked, 5000);
}

// Times of up to 19 digits within the 64-bit range read in either form of line; a time may
// repeat (the later level holds at that step).
TEST(PiscopeParser, LongTimesAndRepeatedTimesRead) {
    const auto d = PiscopeParser::parse("h\nh\n-9223372036854775807 0\n-12 1\n5 1\n5 0\n5 1\n"
                                        "9223372036854775806\v1\n9223372036854775807 0\n");
    // Repeating a level adds nothing (5 1 after -12 1), but both changes within step 5 are kept,
    // in file order.
    EXPECT_EQ(d.transitions[31],
              (Transitions{
                  {-9223372036854775807, 0}, {-12, 1}, {5, 0}, {5, 1}, {9223372036854775807, 0}}));
    EXPECT_EQ(d.last_time, 9223372036854775807);
}

// The transition lists are counted against the memory as they grow: a file whose levels change
// on every line needs 32 transitions of 24 bytes a line, and is refused with the line it reached.
TEST(PiscopeParser, TransitionsBeyondTheMemoryAreRefusedWithTheLine) {
    // All 32 signals flip on every line, which costs 32 * 24 = 768 bytes a line, or about 15.4 MB
    // for the 20000 lines.
    std::string text = "h\nh\n";
    for (int t = 0; t < 20000; ++t) {
        text += std::to_string(t) + (t % 2 == 0 ? " ffffffff\n" : " 0\n");
    }
    const orv::ScopedPhysicalMemory memory(std::size_t(4) << 20);
    try {
        PiscopeParser::parse(text);
        ADD_FAILURE() << "no error";
    } catch (const orv::ValueError& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match only at the start. The prefix is 33
        // characters long, so the line number begins at offset 33, where it is cut out below.
        EXPECT_EQ(message.rfind("Reading the piscope file to line ", 0), 0u) << message;
        // The limit of 4 << 20 is 4194304 bytes, shown in decimal units as 4.2 MB.
        EXPECT_NE(message.find("of memory, more than this machine has (4.2 MB)"), std::string::npos)
            << message;
        // 4 MB hold the transitions of a few thousand lines.
        const auto line = std::stoul(message.substr(33));
        // 4194304 / 768 is about 5461 lines; the bounds are wide because the exact line depends on
        // how the lists grow.
        EXPECT_GT(line, 2000u) << message;
        EXPECT_LT(line, 10000u) << message;
    }
    // The same text reads once the limit is above what its transitions need, so the refusal came
    // from the memory and not from the lines.
    const orv::ScopedPhysicalMemory enough(std::size_t(64) << 20);
    EXPECT_EQ(PiscopeParser::parse(text).last_time, 19999);
}

// What a line costs does not grow with its length: a line of many fields and a word of many
// digits (through the general parser: a vertical tab is a blank only it knows) are read with a
// few bytes. Checked in a process whose address space is bounded.
TEST(PiscopeParserDeathTest, ALongLineCostsNoMoreThanAShortOne) {
    // In this style the child process runs the test again from its start, so the texts are built
    // before the address space is bounded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t n = std::size_t(32) << 20;
    std::string many_fields = "h\nh\n";
    // Each field takes two bytes, so the third line is 32 MB long with about 16.8 million fields.
    for (std::size_t i = 0; i < n / 2; ++i) {
        many_fields += "1 ";
    }
    const std::string long_word = "h\nh\n0\v" + std::string(n, 'f') + "\n";
    EXPECT_EXIT(
        {
            orv::test::bound_address_space(std::size_t(96) << 20);
            bool ok = false;
            try {
                PiscopeParser::parse(many_fields);
            } catch (const orv::ValueError& e) {
                // Only this exact error counts: a parse that succeeds leaves ok false.
                ok = std::string(e.what()) == "line 3: too many values to unpack (expected 2)";
            }
            ok = ok && PiscopeParser::parse(long_word).transitions[0] == (Transitions{{0, 1}});
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PiscopeParser, BlankLinesAreSkipped) {
    // A line holding only blanks and a carriage return is skipped like an empty one. The first
    // level stands at 100, the first time read, not at 0.
    const auto d = PiscopeParser::parse("h\nh\n100 1\n\n  \r\n200 0\n\n");
    EXPECT_EQ(d.transitions[31], (Transitions{{100, 1}, {200, 0}}));
    EXPECT_EQ(d.transitions[0], (Transitions{{100, 0}}));
    EXPECT_EQ(d.last_time, 200);
}

TEST(PiscopeParser, MalformedInputFails) {
    const std::pair<std::string, std::string> cases[] = {
        {"h\nh\n", "piscope file has no data lines"},
        {"h\n", "piscope file has no data lines"},
        {"h\nh\n5\n", "line 3: not enough values to unpack (expected 2, got 1)"},
        {"h\nh\n5 1 2\n", "line 3: too many values to unpack (expected 2)"},
        {"h\nh\n0 1\n1.5 1\n", "line 4: invalid literal for int() with base 10: '1.5'"},
        {"h\nh\n0 xyz\n", "line 3: invalid literal for int() with base 16: 'xyz'"},
        {"h\nh\n0 -1\n", "line 3: invalid literal for int() with base 16: '-1'"},
        {"h\nh\n99999999999999999999 1\n",
         "line 3: time out of range: '99999999999999999999' (times are whole microseconds from "
         "-9223372036854775807 to 9223372036854775807)"},
        {"h\nh\n0 1\n9999999999999999999 1\n",
         "line 4: time out of range: '9999999999999999999' (times are whole microseconds from "
         "-9223372036854775807 to 9223372036854775807)"},
        {"h\nh\n-9223372036854775808 1\n",
         "line 3: time out of range: '-9223372036854775808' (times are whole microseconds from "
         "-9223372036854775807 to 9223372036854775807)"},
        {"h\nh\n5 1\n\n7 0\n6 1\n",
         "line 6: time 6 comes after time 7: the times of a piscope file must not go backwards"},
        {"h\nh\n-5 1\n-6 0\n",
         "line 4: time -6 comes after time -5: the times of a piscope file must not go backwards"},
        {"h\xff\nh\n0 1\n",
         "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte"},
        {"h\nh\n0 1\n1 \x80\x80\n",
         "'utf-8' codec can't decode byte 0x80 in position 10: invalid start byte"},
    };
    for (const auto& [text, message] : cases) {
        try {
            PiscopeParser::parse(text);
            // This records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << text;
        } catch (const orv::ValueError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // A missing file and a directory are reported as system errors, apart from the ValueError of
    // bad content.
    EXPECT_THROW(PiscopeParser::read("/no/such/file.piscope"), orv::OSError);
    EXPECT_THROW(PiscopeParser::read("/tmp"), orv::OSError);
}

} // namespace
