// The value change dump reader at its limits: identifier codes of every length and byte, dumps
// of more variables than two-character codes name, line numbers deep in a long header, the
// widest vector, the memory a dump needs, and messages that quote bytes that are not UTF-8.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/utf8.h"
#include "formats/vcd_header.h"
#include "formats/vcd_reader.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace {

using orv::formats::read_vcd_text;
using orv::formats::VcdOptions;
using orv::formats::vcd::IdTable;
using orv::model::Bsig;
using orv::model::SignalContainer;

// The code the simulators give the n-th variable: the first character counting fastest.
std::string code_of(std::uint64_t n) {
    // Codes count like a number with the 94 digits '!' to '~' but no zero digit, so 1 is added at
    // the start and taken off again for each character. For n = 95, v is 96: 95 % 94 = 1 gives the
    // double quote, then v = 95 / 94 = 1 gives '!', and v = 0 ends the code.
    std::string code;
    for (std::uint64_t v = n + 1; v > 0; v = (v - 1) / 94) {
        code += static_cast<char>('!' + (v - 1) % 94);
    }
    return code;
}

// The transitions of a bit signal: "0=1 5=0", x for no level.
std::string transitions(const orv::model::SignalPtr& sig) {
    // The cast gives null for a signal of another type and for a null pointer, so both end as a
    // text that no expected list equals, not as a crash.
    const auto s = std::dynamic_pointer_cast<Bsig>(sig);
    if (!s) {
        return "no bit signal";
    }
    std::string out;
    for (const auto& t : s->get_data()) {
        out += (out.empty() ? "" : " ") + std::to_string(t.step) + "=" +
               (t.value.is_nan() ? std::string("x")
                                 : std::to_string(static_cast<int>(t.value.value())));
    }
    return out;
}

// Takes the full dotted name, such as tb.v[2], and leaves a null lookup result to the overload
// above.
std::string transitions(const SignalContainer& c, const std::string& name) {
    return transitions(c.get(name));
}

// Reads into a container of its own and turns the outcome into text, so a test compares one string
// whether the read fails or not. ValueError alone is caught; another exception leaves the function
// and fails the calling test.
std::string error_of(const std::string& text, const VcdOptions& options = {}) {
    SignalContainer sig;
    try {
        read_vcd_text(text, "t.vcd", sig, {}, options);
    } catch (const orv::ValueError& e) {
        return e.what();
    }
    // Equals none of the expected messages, so a read that should have failed shows up as a
    // mismatch.
    return "read without an error";
}

// Numbers run on through the lengths: one-character codes take 0 to 93, the 94 * 94 = 8,836
// two-character codes 94 to 8929, and the 830,584 three-character codes 8930 to 839513. The first
// code of a length is therefore numbered by the count of shorter codes, which is the sum written
// out for nine characters. An empty code, a byte outside '!' to '~' or a tenth character gives
// no_number.
TEST(VcdCodes, NumbersInTheSimulatorsOrder) {
    const struct {
        std::string code;
        std::uint64_t number;
    } cases[] = {
        {"!", 0},
        {"~", 93},
        {"!!", 94},
        {"\"!", 95},
        {"!\"", 188},
        {"~~", 8929},
        {"!!!", 8930},
        {"~~~", 839513},
        {"!!!!", 839514},
        {"", IdTable::no_number},
        {" ", IdTable::no_number},
        {"a b", IdTable::no_number},
        {"\x7f", IdTable::no_number},
        {"\xc3\xa9", IdTable::no_number},
        {"!!!!!!!!!", 94 + 8836 + 830584 + 78074896ull + 7339040224ull + 689869781056ull +
                          64847759419264ull + 6095689385410816ull},
        {"!!!!!!!!!!", IdTable::no_number}, // ten characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdTable::number(c.code), c.number) << c.code;
    }
    // code_of() and IdTable::number() must be inverses. Apart from 123456789 the values are the
    // first and last numbers of one, two and three characters and the first of four, where a slip
    // in the carry would show.
    for (const std::uint64_t n :
         {0ull, 93ull, 94ull, 8929ull, 8930ull, 839513ull, 839514ull, 123456789ull}) {
        EXPECT_EQ(IdTable::number(code_of(n)), n);
    }
}

// Codes on both sides of the three- to four-character border, starting far beyond four times
// their count (held in the hash map until the flat table reaches them): every one finds its
// slot, and the codes next to them none.
TEST(VcdCodes, TableFindsEveryCodeAcrossTheBorderOfLengths) {
    const std::uint64_t border = 839514; // "!!!!"
    // The codes run from 689,514 to 989,513: 150,000 of three characters, then 150,000 of four.
    // Slot i belongs to number first + i, from which the lookups below work out the slot they
    // expect.
    const std::uint64_t first = border - 150000;
    const std::uint64_t count = 300000;
    IdTable table;
    // insert() returns the slot the code ends up with, which for a new code must be the one passed
    // in. ASSERT stops at the first wrong slot instead of reporting up to 300,000 of them.
    for (std::uint64_t i = 0; i < count; ++i) {
        ASSERT_EQ(table.insert(code_of(first + i), static_cast<std::int32_t>(i)),
                  static_cast<std::int32_t>(i));
    }
    // Again: the slot the code names already.
    EXPECT_EQ(table.insert(code_of(first + 7), 999999999), 7);
    // The same for the other end of the run: the slot passed in must be ignored for a code that is
    // already held.
    EXPECT_EQ(table.insert(code_of(first + count - 1), 999999999),
              static_cast<std::int32_t>(count - 1));
    // Some far and odd ones, which the hash map holds.
    const std::vector<std::string> odd = {"~~~~~~~~", "~~~~~~~~~~~~", "\xc3\xa9", "a\x7f"};
    // Their slots continue at 300,000, above those of the run, so a mix-up between the two stores
    // would give a visibly different slot.
    for (std::size_t k = 0; k < odd.size(); ++k) {
        EXPECT_EQ(table.insert(odd[k], static_cast<std::int32_t>(count + k)),
                  static_cast<std::int32_t>(count + k));
    }
    // By now the first code has moved out of the hash map, while the code of eight '~' has a
    // number far above the run and stays there.
    EXPECT_FALSE(table.hashed(code_of(first)));
    EXPECT_TRUE(table.hashed(odd[0]));
    // A step of 997 samples about 300 codes over the whole run. It shares no factor with 94, so
    // the samples do not keep starting with the same character.
    for (std::uint64_t i = 0; i < count; i += 997) {
        EXPECT_EQ(table.find(code_of(first + i)), static_cast<std::int32_t>(i)) << i;
    }
    // The two sides of the border: three '~' are number 839,513 in slot 149,999, and four '!' are
    // the next number in slot 150,000.
    EXPECT_EQ(table.find(code_of(border - 1)), 149999);
    EXPECT_EQ(table.find(code_of(border)), 150000);
    // The numbers just below and just above the run, and 1,500,000 well past it, were not inserted
    // and must not be given a neighbour's slot.
    EXPECT_EQ(table.find(code_of(first - 1)), IdTable::none);
    EXPECT_EQ(table.find(code_of(first + count)), IdTable::none);
    EXPECT_EQ(table.find(code_of(5 * count)), IdTable::none);
    for (std::size_t k = 0; k < odd.size(); ++k) {
        EXPECT_EQ(table.find(odd[k]), static_cast<std::int32_t>(count + k)) << odd[k];
    }
    // Near misses of the hashed codes: seven '~' where eight are held, eleven where twelve are,
    // another second byte, and one extra character before the last byte.
    for (const char* none : {"", "~~~~~~~", "~~~~~~~~~~~", "\xc3\xa8", "a\x7e\x7f"}) {
        EXPECT_EQ(table.find(none), IdTable::none) << none;
    }
}

// Codes of one to five characters and with bytes outside '!' ... '~', mixed, as scalars,
// vectors and reals; every code's values reach its own signals, and a code next to a declared
// one is unknown.
TEST(VcdCodes, CodesOfEveryLengthAndByteReadTheirOwnValues) {
    // Some codes begin like a value: "b1" like a vector and "0123456789abc" with a digit. In a
    // scalar change the first character is the level and the rest is the code, so "0b1" means
    // level 0 for the code b1.
    const std::vector<std::string> codes = {
        "!",     "~",  "!!",    "~~",   "abc",      "~~~",  "!!!!",   "zzzz",       "~~~~",
        "!!!!!", "Az", "hello", "\x7f", "\xc3\xa9", "\xff", "a\x80z", "~~~~~~~~~~", "0123456789abc",
        "b1"};
    std::string vars;
    std::string body0 = "#0\n";
    std::string body1 = "#4\n";
    // Levels alternate with the index and every third code flips at #4, so a value that reached a
    // neighbour would alter its list. Code 3 goes from 1 to 0 and gives "0=1 4=0"; code 1 keeps
    // "0=1".
    for (std::size_t i = 0; i < codes.size(); ++i) {
        vars += "$var wire 1 " + codes[i] + " c" + std::to_string(i) + " $end\n";
        body0 += std::to_string(i % 2) + codes[i] + "\n";
        if (i % 3 == 0) {
            body1 += std::to_string(1 - i % 2) + codes[i] + "\n";
        }
    }
    // The literal is split after the escape because a hex escape takes in all hex digits that
    // follow, and the 'a' of "al" is one.
    vars += "$var wire 3 ~~~~1 v [2:0] $end\n$var real 64 r\xc3\xa9"
            "al r $end\n";
    body0 += "b101 ~~~~1\nr2.5 r\xc3\xa9"
             "al\n";
    body1 += "b010 ~~~~1\n";
    const std::string text = "$timescale 1ns $end\n$scope module tb $end\n" + vars +
                             "$upscope $end\n$enddefinitions $end\n" + body0 + body1 + "#6\n";
    for (const std::size_t chunks : {std::size_t(1), std::size_t(2)}) {
        VcdOptions options;
        options.chunks = chunks;
        options.threads = 2;
        SignalContainer sig;
        read_vcd_text(text, "t.vcd", sig, {}, options);
        // The 19 scalars are joined by the three bits of the vector and one real, 23 signals in
        // all.
        ASSERT_EQ(sig.len(), codes.size() + 4);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const int v = static_cast<int>(i % 2);
            const std::string expect =
                "0=" + std::to_string(v) + (i % 3 == 0 ? " 4=" + std::to_string(1 - v) : "");
            EXPECT_EQ(transitions(sig, "tb.c" + std::to_string(i)), expect) << codes[i];
        }
        EXPECT_EQ(transitions(sig, "tb.v[2]"), "0=1 4=0");
        EXPECT_EQ(transitions(sig, "tb.v[1]"), "0=0 4=1");
        EXPECT_EQ(transitions(sig, "tb.v[0]"), "0=1 4=0");
        ASSERT_TRUE(sig.get("tb.r"));
    }
    // These differ from a declared code in the last character or in length, such as nine and
    // eleven '~' around the declared ten.
    for (const std::string unknown : {"\"", "!\"", "abd", "!!!\"", "!!!!\"", "hellp", "\xc3\xa8",
                                      "~~~~~~~~~", "~~~~~~~~~~~", "0123456789abd"}) {
        SCOPED_TRACE(unknown);
        // The bad change becomes a new last line, so its number is the count of newlines in the
        // text plus one.
        const std::string bad = text + "1" + unknown + "\n";
        EXPECT_EQ(error_of(bad),
                  "line " + std::to_string(std::count(text.begin(), text.end(), '\n') + 1) +
                      ": unknown identifier '" + orv::formats::utf8_excerpt(unknown) + "'");
    }
}

// A generated dump with the result it must give. The entries of expect follow the declarations, a
// vector giving three from its leftmost bit on, so they can be compared with the container's
// signals by index.
struct ManyVariables {
    std::string text;
    // Per variable its name and transitions.
    std::vector<std::pair<std::string, std::string>> expect;
};

// n variables in units of 1000, every 500th a 3-bit vector, with codes in the simulators' order
// or with the last character counting fastest; each one's values at #0 and a later step.
ManyVariables many_variables(std::size_t n, bool last_fastest) {
    ManyVariables m;
    std::string vars;
    std::string body = "#0\n$dumpvars\n";
    // Changes for steps 1 to 3 are collected apart because the loop runs over variables, not over
    // time. Index 0 stays empty, as step 0 is written to body directly.
    std::vector<std::string> later(4, "");
    // Reversing keeps the codes unique but makes neighbours differ in the last character, so their
    // numbers no longer rise one by one in the order of declaration.
    const auto code = [&](std::size_t i) {
        std::string c = code_of(i);
        if (last_fastest) {
            std::reverse(c.begin(), c.end());
        }
        return c;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 1000 == 0) {
            vars += "$scope module u" + std::to_string(i / 1000) + " $end\n";
        }
        const std::string unit = "tb.u" + std::to_string(i / 1000) + ".";
        // The change falls on step 1, 2 or 3 in turn and the first level switches after every
        // seven variables, so the pattern repeats only after 42 variables and a shifted slot is
        // noticed.
        const std::size_t when = 1 + i % 3;
        const int v = static_cast<int>((i / 7) % 2);
        // Variable 500 has v = (500 / 7) % 2 = 1 and when = 1 + 500 % 3 = 3, so it is b110 at #0
        // and b011 at #3. Bit [2] gives "0=1 3=0", bit [1] stays at "0=1" because it does not
        // change, and bit [0] gives "0=0 3=1".
        if (i % 500 == 0) {
            vars += "$var reg 3 " + code(i) + " bus" + std::to_string(i) + " [2:0] $end\n";
            body += "b" + std::string(v ? "110" : "001") + " " + code(i) + "\n";
            later[when] += "b" + std::string(v ? "011" : "100") + " " + code(i) + "\n";
            const char* bits0 = v ? "110" : "001";
            const char* bits1 = v ? "011" : "100";
            for (int b = 0; b < 3; ++b) {
                const char c0 = bits0[b];
                const char c1 = bits1[b];
                m.expect.emplace_back(unit + "bus" + std::to_string(i) + "[" +
                                          std::to_string(2 - b) + "]",
                                      std::string("0=") + c0 +
                                          (c0 != c1 ? " " + std::to_string(when) + "=" + c1 : ""));
            }
        } else {
            vars += "$var wire 1 " + code(i) + " s" + std::to_string(i) + " $end\n";
            body += std::to_string(v) + code(i) + "\n";
            later[when] += std::to_string(1 - v) + code(i) + "\n";
            m.expect.emplace_back(unit + "s" + std::to_string(i), "0=" + std::to_string(v) + " " +
                                                                      std::to_string(when) + "=" +
                                                                      std::to_string(1 - v));
        }
        // The second condition closes the scope of a last unit that has fewer than 1000 variables,
        // so scopes stay balanced for any n.
        if (i % 1000 == 999 || i + 1 == n) {
            vars += "$upscope $end\n";
        }
    }
    body += "$end\n";
    // The collected changes are added in rising time order. The #4 after them makes the dump five
    // steps long.
    for (std::size_t t = 1; t < later.size(); ++t) {
        body += "#" + std::to_string(t) + "\n" + later[t];
    }
    m.text = "$timescale 1ps $end\n$scope module tb $end\n" + vars +
             "$upscope $end\n$enddefinitions $end\n" + body + "#4\n";
    return m;
}

// More variables than one- and two-character codes name (94 + 94 * 94 = 8,930): checked signal
// by signal, names and values, in one piece and in chunks.
TEST(VcdCodes, TwelveThousandVariablesSignalBySignal) {
    // Of the 12,000 variables 24 are vectors, so 11,976 + 72 = 12,048 signals are compared.
    for (const bool last_fastest : {false, true}) {
        const ManyVariables m = many_variables(12000, last_fastest);
        for (const std::size_t chunks : {std::size_t(1), std::size_t(3)}) {
            SCOPED_TRACE(std::string(last_fastest ? "last character fastest" : "first fastest") +
                         ", chunks " + std::to_string(chunks));
            VcdOptions options;
            options.chunks = chunks;
            options.threads = 2;
            SignalContainer sig;
            read_vcd_text(m.text, "t.vcd", sig, {}, options);
            ASSERT_EQ(sig.len(), m.expect.size());
            std::size_t wrong = 0;
            for (std::size_t k = 0; k < m.expect.size(); ++k) {
                const auto& [name, expect] = m.expect[k];
                const auto& s = sig.signals()[k];
                // The expectations run for a mismatch alone. After five wrong signals FAIL leaves
                // the test, since one shifted slot could otherwise report thousands.
                if (s->name() != name || transitions(s) != expect) {
                    EXPECT_EQ(s->name(), name);
                    EXPECT_EQ(transitions(s), expect) << name;
                    if (++wrong == 5) {
                        FAIL() << "more signals wrong";
                    }
                }
            }
        }
    }
}

// Line numbers are counted as the declarations are read; the messages deep in a long header
// and in the changes after it give the right line.
TEST(VcdLines, MessagesGiveTheLineAfterALongHeader) {
    std::string header = "$date\n  today\n$end\n$comment\n\n  two\n  lines\n$end\n"
                         "$timescale 1ns $end\n$scope module tb $end\n"; // 10 lines
    for (std::size_t i = 0; i < 3000; ++i) {
        header += "$var wire 1 " + code_of(i) + " s" + std::to_string(i) + " $end\n";
    }
    // Line 3011 on.
    const std::string end = "$upscope $end\n$enddefinitions $end\n";
    const struct {
        std::string tail;
        std::string expect;
    } cases[] = {
        {"$var wire 65537 ! big $end\n",
         "line 3011: $var width 65537 is more than the 65536 bits accepted"},
        {"\n\n$var wire 2 ! again $end\n", "line 3013: identifier '!' declared again as wire 2 "
                                           "(was 1 wide)"},
        {"$var wire\n1\n", "line 3011: the file ends inside $var (truncated)"},
        {"$comment\nnever closed\n\n", "line 3011: the file ends inside $comment (truncated)"},
        {"oops\n", "line 3011: unexpected 'oops' among the declarations"},
        {end + "#0\n1!\n\n#2\n1~~~\n", "line 3017: unknown identifier '~~~'"},
        {end + "#0\n$dumpvars 1! 0\" $end #5\n#3\n", "line 3015: time goes backwards: #3 after #5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(error_of(header + c.tail), c.expect);
    }
}

TEST(VcdWidths, UpTo65536BitsAreReadAndWiderAreRefusedWithTheLine) {
    const auto header = [](const std::string& var) {
        return "$timescale 1ns $end\n$scope module tb $end\n" + var +
               "\n$upscope $end\n$enddefinitions $end\n#0\n#1\n";
    };
    const auto h = orv::formats::vcd::parse_header(header("$var wire 65536 ! wide [65535:0] $end"));
    // One slot stands for the whole vector, while the memory figure counts a signal for each of
    // its 65536 bits. Bit 0 is the leftmost, so its name carries the left index of the range.
    ASSERT_EQ(h.slots.size(), 1u);
    EXPECT_EQ(h.slots[0].width, 65536u);
    EXPECT_EQ(h.memory.bit_signals, 65536u);
    EXPECT_EQ(h.decls[0].bit_name(0, 65536), "tb.wide[65535]");
    // Two messages are told apart: a width that is read as a number but is too large is named
    // plainly, while zero or twenty digits, more than 64 bits hold, are quoted as not a whole
    // number in range.
    const struct {
        std::string var;
        std::string expect;
    } refused[] = {
        {"$var wire 65537 ! v $end", "line 3: $var width 65537 is more than the 65536 bits "
                                     "accepted"},
        {"$var wire 1048576 ! v [1048575:0] $end", "line 3: $var width 1048576 is more than the "
                                                   "65536 bits accepted"},
        {"$var wire 99999999999999999999 ! v $end", "line 3: $var width '99999999999999999999' is "
                                                    "not a whole number from 1 to 65536"},
        {"$var wire 0 ! v $end", "line 3: $var width '0' is not a whole number from 1 to 65536"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(error_of(header(c.var)), c.expect);
    }
    // Indexes at the ends of the 64-bit range, whose span does not fit a signed number: the
    // bits are numbered from the right.
    SignalContainer sig;
    // The range has far more indexes than the two bits declared, so it cannot name them and they
    // become [1] and [0].
    read_vcd_text(header("$var wire 2 ! e [9223372036854775807:-9223372036854775808] $end"),
                  "t.vcd", sig);
    ASSERT_EQ(sig.len(), 2u);
    EXPECT_EQ(sig.signals()[0]->name(), "tb.e[1]");
    // The second read adds to the same container, so its bits are signals 2 and 3. This range fits
    // its width and rises from the lowest 64-bit number; the second bit is one above it.
    read_vcd_text(header("$var wire 2 ! f [-9223372036854775808:-9223372036854775807] $end"),
                  "t.vcd", sig);
    EXPECT_EQ(sig.signals()[3]->name(), "tb.f[-9223372036854775807]");
}

// The signals a dump declares are counted before any is made: per bit (and every alias's bits
// are signals of their own) the measured bytes of a signal and its name.
TEST(VcdMemory, DeclarationsNeedingMoreThanTheMachineHasAreRefused) {
    // Four names share the identifier '!', and each brings 4096 bits, 16,384 signals together.
    std::string vars = "$var wire 4096 ! v [4095:0] $end\n";
    for (int k = 0; k < 3; ++k) {
        vars += "$var wire 4096 ! alias" + std::to_string(k) + " [4095:0] $end\n";
    }
    const std::string text = "$timescale 1ns $end\n$scope module tb $end\n" + vars +
                             "$upscope $end\n$enddefinitions $end\n#0\nb1 !\n#1\n";
    const auto h = orv::formats::vcd::parse_header(text, 5);
    EXPECT_EQ(h.memory.bit_signals, 4u * 4096);
    // The figure stays within a few percent of what the signals take (DEVELOPERS.md).
    EXPECT_GT(h.memory.bytes(), 4 * 4096 * 900.0);
    EXPECT_LT(h.memory.bytes(), 4 * 4096 * 1100.0);
    {
        const orv::ScopedPhysicalMemory machine(8 << 20);
        EXPECT_EQ(error_of(text), "line 8: a dump of 16384 signals needs " +
                                      orv::byte_size_text(h.memory.bytes()) +
                                      " of memory, more than this machine has (8.4 MB)");
    }
    const orv::ScopedPhysicalMemory machine(64 << 20);
    SignalContainer sig;
    read_vcd_text(text, "t.vcd", sig);
    EXPECT_EQ(sig.len(), 4u * 4096);
}

// The stored changes are bounded as they are read: a wide vector that changes at every step
// takes a kilobyte per change.
TEST(VcdMemory, ChangesNeedingMoreThanTheMachineHasAreRefusedWithTheLine) {
    std::string body = "#0\n";
    for (int t = 1; t <= 3000; ++t) {
        body += (t % 2 ? "b1 !\n#" : "b0 !\n#") + std::to_string(t) + "\n";
    }
    const std::string text = "$timescale 1ns $end\n$var wire 8192 ! v $end\n"
                             "$enddefinitions $end\n" +
                             body;
    VcdOptions options;
    options.chunks = 1;
    {
        const orv::ScopedPhysicalMemory machine(24 << 20);
        const std::string e = error_of(text, options);
        // rfind() with position 0 looks at the start of the text alone, so this checks that the
        // message begins with "line ".
        EXPECT_EQ(e.rfind("line ", 0), 0u) << e;
        EXPECT_NE(e.find(": reading the dump to this line needs "), std::string::npos) << e;
        EXPECT_NE(e.find(" of memory, more than this machine has (25.2 MB)"), std::string::npos)
            << e;
        // stoi() starts behind "line " and stops at the colon. The exact line depends on how
        // memory is counted, so the test asks only for one after the three header lines and before
        // the last change.
        const int line = std::stoi(e.substr(5));
        EXPECT_GT(line, 3);
        EXPECT_LT(line, 6002);
    }
    SignalContainer sig;
    const orv::ScopedPhysicalMemory machine(64 << 20);
    read_vcd_text(text, "t.vcd", sig, {}, options);
    // There is no $scope, so the name has no prefix. The twelve characters compared cover the
    // first three transitions.
    EXPECT_EQ(transitions(sig, "v[0]").substr(0, 12), "0=1 1=0 2=1 ");
}

// Every name of a real variable has samples of its own: the budget counts them, and the
// memory check too.
TEST(VcdMemory, RealSamplesAreCountedForEveryName) {
    const std::string text = "$timescale 1ns $end\n$var real 64 ! r $end\n$var real 64 ! r_alias "
                             "$end\n$var real 64 \" s $end\n$enddefinitions $end\n#0\nr1 !\n"
                             "r2 \"\n#99\n";
    VcdOptions options;
    // The steps 0 to 99 take 800 bytes for each name, so r and r_alias use up the 1600 and s is
    // skipped. If the alias were not counted, s would still fit.
    options.real_budget_bytes = 2 * 100 * 8; // two reals of 100 steps
    orv::test::LogCapture log;
    SignalContainer sig;
    const auto stats = read_vcd_text(text, "t.vcd", sig, {}, options);
    EXPECT_EQ(stats.skipped, (std::vector<std::string>{"s"}));
    ASSERT_EQ(sig.len(), 2u);
    EXPECT_EQ(sig.signals()[1]->name(), "r_alias");

    // A million steps of 8 bytes are 8 MB, which fits in 12 << 20 bytes; the two names together
    // need 16 MB and do not. The message is compared up to "16." so that the digits after it may
    // vary.
    const std::string longer = "$timescale 1ns $end\n$var real 64 ! r $end\n$var real 64 ! "
                               "r_alias $end\n$enddefinitions $end\n#0\nr1 !\n#999999\n";
    const orv::ScopedPhysicalMemory machine(12 << 20);
    const std::string e = error_of(longer);
    EXPECT_EQ(e.rfind("a dump of 2 signals and 1 value change needs 16.", 0), 0u) << e;
}

// Messages quote what the file holds; bytes that are not UTF-8 as escapes, long tokens cut at a
// character boundary; names read with U+FFFD for such bytes.
TEST(VcdMessages, ForeignBytesAreQuotedAsEscapesAndCutAtCharacters) {
    const auto dump = [](const std::string& vars, const std::string& body) {
        return "$timescale 1ns $end\n$scope module tb $end\n" + vars +
               "$upscope $end\n$enddefinitions $end\n" + body;
    };
    const std::string clk = "$var wire 1 ! clk $end\n";
    // The accented e takes two bytes. Fifty of them must be cut to forty whole characters, or 80
    // bytes, followed by dots.
    std::string e_acute_50;
    std::string e_acute_40;
    for (int i = 0; i < 50; ++i) {
        e_acute_50 += "\xc3\xa9";
        e_acute_40 += i < 40 ? "\xc3\xa9" : "";
    }
    // Valid UTF-8, such as the accented e or the euro sign, is quoted as it stands, and each
    // foreign byte becomes an escape. An incomplete sequence counts as foreign too: the two bytes
    // e2 82 give two escapes. The variable's name 't...b.clk' shows the other rule, since it was
    // already read with U+FFFD in place of the byte.
    const struct {
        std::string text;
        std::string expect;
    } cases[] = {
        {dump(clk, "#0\n1\xff\xfe\n"), "line 7: unknown identifier '\\xff\\xfe'"},
        {dump(clk + "caf\xe9\n", ""), "line 4: unexpected 'caf\\xe9' among the declarations"},
        {dump(clk + e_acute_50 + "\n", ""),
         "line 4: unexpected '" + e_acute_40 + "...' among the declarations"},
        {dump(clk, "#0\n1" + e_acute_50 + "\n"),
         "line 7: unknown identifier '" + e_acute_40 + "...'"},
        {dump("$var wire 4 ! v $end\n", "#0\nb1\xc3\xa9 !\n"),
         "line 7: '\xc3\xa9' is not a bit value (0, 1, x, z)"},
        {dump("$var wire 4 ! v $end\n", "#0\nb1\xe9 !\n"),
         "line 7: '\\xe9' is not a bit value (0, 1, x, z)"},
        {dump(clk, "#0\n#12\xff\n"), "line 7: bad time '#12\\xff'"},
        {dump(clk, "#0\nr1.5\xff !\n"), "line 7: a real value for the 1-bit variable 'tb.clk'"},
        {dump("$var real 64 ! r $end\n", "#0\nr1.5\xff !\n"),
         "line 7: '1.5\\xff' is not a real number"},
        {dump(clk, "#0\n$dumpvars\n$d\xffmp $end\n"), "line 8: $d\\xffmp inside $dumpvars"},
        {dump(clk, "#0\n$c\xffmment never closed\n"),
         "line 7: the file ends inside $c\\xffmment (truncated)"},
        {dump(clk, "#0\n\xe2\x82\n"), "line 7: unexpected '\\xe2\\x82'"},
        {"$scope module t\xff"
         "b $end\n$var wire 1 ! clk $end\n$upscope $end\n"
         "$enddefinitions $end\n#0\nr1 !\n",
         "line 6: a real value for the 1-bit variable 't\xef\xbf\xbd"
         "b.clk'"},
        {"$timescale 1 \xe2\x82\xac $end\n", "line 1: unsupported time scale '1 \xe2\x82\xac' (1, "
                                             "10 or 100 of s, ms, us, ns, ps or fs)"},
        {"$var wire 1 \xff x $end\n$var wire 2 \xff y $end\n",
         "line 2: identifier '\\xff' declared again as wire 2 (was 1 wide)"},
        {"$var w\xffre x\xff ! x $end\n", "line 1: $var width 'x\\xff' is not a whole number from "
                                          "1 to 65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        const std::string e = error_of(c.text);
        EXPECT_EQ(e, c.expect);
        // Whatever the dump held, the message itself must be valid UTF-8.
        EXPECT_FALSE(orv::formats::find_invalid_utf8(e));
    }
    SignalContainer sig;
    // Here the incomplete sequence e2 82 at the end of the name gives a single U+FFFD, while the
    // valid accented e between the foreign bytes is kept.
    read_vcd_text("$scope module caf\xe9 $end\n$var wire 1 ! \xff\xc3\xa9t\xe2\x82 $end\n"
                  "$upscope $end\n$enddefinitions $end\n#0\n1!\n#1\n",
                  "t.vcd", sig);
    ASSERT_EQ(sig.len(), 1u);
    EXPECT_EQ(sig.signals()[0]->name(), "caf\xef\xbf\xbd.\xef\xbf\xbd\xc3\xa9t\xef\xbf\xbd");
}

} // namespace
