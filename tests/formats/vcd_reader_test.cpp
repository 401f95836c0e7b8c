// The value change dump reader: time scales, names, values, aliases, dump control, errors with
// their line numbers, a dump written by Icarus Verilog, and the round trip through HDF5.
#include "formats/vcd_reader.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/num_text.h"
#include "formats/file_manager.h"
#include "formats/hdf5_reader.h"
#include "formats/hdf5_writer.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace {

using orv::formats::read_vcd_text;
using orv::formats::VcdOptions;
using orv::model::Asig;
using orv::model::Bsig;
using orv::model::SignalContainer;

// The cast drops the fraction, so a level prints as "1" and not as "1.000000"; NaN stands for x
// and z alike.
std::string level_text(const orv::model::Level& l) {
    return l.is_nan() ? "x" : std::to_string(static_cast<long long>(l.value()));
}

// "<period> <steps>", then per signal "<name>: <step>=<level> ..." (binary) or
// "<name>: <sample> ..." (analog, x for NaN); only the named signals when `pick` is given.
std::string describe(const SignalContainer& c, const std::vector<std::string>& pick = {}) {
    // Turns a container into one text, so a test can compare names, order, step count and values
    // at once. Binary signals list their transitions, analog ones a sample for every step.
    std::string out = c.period().repr() + " " + std::to_string(c.get_nbsteps()) + "\n";
    for (const auto& s : c.signals()) {
        // The order stays that of the container, not of pick, and a name in pick that no signal
        // has is left out without notice, so the comparison with the expected text has to catch
        // it.
        if (!pick.empty() && std::find(pick.begin(), pick.end(), s->name()) == pick.end()) {
            continue;
        }
        out += s->name() + ":";
        if (s->isdigital()) {
            // The static casts here and below rely on isdigital() to tell the two signal types
            // apart.
            for (const auto& t : std::static_pointer_cast<Bsig>(s)->get_data()) {
                out += " " + std::to_string(t.step) + "=" + level_text(t.value);
            }
        } else {
            for (const double v : std::static_pointer_cast<Asig>(s)->get_data()) {
                out += " " + (std::isnan(v) ? std::string("x") : orv::repr_double(v));
            }
        }
        out += "\n";
    }
    return out;
}

// A header with one scope "tb" holding the given $var lines.
std::string dump(const std::string& timescale, const std::string& vars, const std::string& body) {
    return "$timescale " + timescale + " $end\n$scope module tb $end\n" + vars +
           "$upscope $end\n$enddefinitions $end\n" + body;
}

// One dump and its outcome. The text in expect is read in two ways, chosen by error, and pick
// keeps wide vectors out of the expected text.
struct Case {
    const char* what;
    std::string text;
    std::string expect; // describe() of the result, or the error message
    std::vector<std::string> pick = {};
    bool error = false;
};

// The two variables that many cases share: clk has the code '!' and the four-bit cnt the double
// quote.
const std::string clk = "$var wire 1 ! clk $end\n";
const std::string bus = "$var reg 4 \" cnt [3:0] $end\n";

// The step count is the last time plus one, so a dump ending at #12 has 13 steps. A short vector
// is filled on the left, with 0 after a leading 0 or 1 and with x after x or z: b1z in four bits
// is 0, 0, 1, x, so cnt[1] becomes 1 and cnt[0] x. A signal without a value at step 0 starts as x.
std::vector<Case> cases() {
    // Times in femtoseconds are divided down to picoseconds: at 10 fs, #300 is 3000 fs and becomes
    // step 3. At 1 fs, #1500 would be one and a half steps and is refused. Several values within
    // one step leave only the last, and a transition is made only if that differs from the level
    // before the step.
    return {
        {"scalars and vectors with x and z, shorter vectors extended",
         dump("1ps", clk + bus,
              "#0\n$dumpvars\n0!\nbx \"\n$end\n#5\n1!\nb1 \"\n#10\n0!\nb1z \"\n#12\n"),
         "1ps 13\ntb.clk: 0=0 5=1 10=0\ntb.cnt[3]: 0=x 5=0\ntb.cnt[2]: 0=x 5=0\n"
         "tb.cnt[1]: 0=x 5=0 10=1\ntb.cnt[0]: 0=x 5=1 10=x\n"},
        {"a vector starting with z or x is extended with it",
         dump("1ns", bus, "#0\nb0 \"\n#1\nbz1 \"\n#2\nbx0 \"\n#3\n"),
         "1ns 4\ntb.cnt[3]: 0=0 1=x\ntb.cnt[2]: 0=0 1=x\ntb.cnt[1]: 0=0 1=x\n"
         "tb.cnt[0]: 0=0 1=1 2=0\n"},
        {"time scale written in two tokens and on its own lines",
         "$timescale\n\t10 ns\n$end\n$var wire 1 ! a $end\n$enddefinitions $end\n#0\n1!\n#3\n",
         "10ns 4\na: 0=1\n"},
        {"time scale 100 us", dump("100us", clk, "#0\n1!\n#2\n0!\n"), "100us 3\ntb.clk: 0=1 2=0\n"},
        {"time scale 1 s, no level before the first value", dump("1 s", clk, "#4\n1!\n#6\n"),
         "1s 7\ntb.clk: 0=x 4=1\n"},
        {"femtoseconds in whole picoseconds", dump("1fs", clk, "#0\n1!\n#2000\n0!\n#3000\n"),
         "1ps 4\ntb.clk: 0=1 2=0\n"},
        {"10 fs in whole picoseconds", dump("10 fs", clk, "#0\n1!\n#300\n0!\n#400\n"),
         "1ps 5\ntb.clk: 0=1 3=0\n"},
        {"nested scopes, ranges written in every form, parameters and events",
         "$timescale 1ns $end\n$scope module top $end\n$scope module u0 $end\n"
         "$var reg 2 # state [1:0] $end\n$upscope $end\n$scope begin blk $end\n"
         "$var wire 2 % bus [0:1] $end\n$var wire 1 & d [3] $end\n$var wire 2 ' e[5:4] $end\n"
         "$var parameter 2 ( P $end\n$var event 1 ) ev $end\n$upscope $end\n$upscope $end\n"
         "$enddefinitions $end\n#0\n$dumpvars\nb10 #\nb01 %\n1&\nb11 '\nb10 (\n$end\n#1\n1)\n#2\n",
         "1ns 3\ntop.u0.state[1]: 0=1\ntop.u0.state[0]: 0=0\ntop.blk.bus[0]: 0=0\n"
         "top.blk.bus[1]: 0=1\ntop.blk.d[3]: 0=1\ntop.blk.e[5]: 0=1\ntop.blk.e[4]: 0=1\n"
         "top.blk.P[1]: 0=1\ntop.blk.P[0]: 0=0\ntop.blk.ev: 0=x 1=1\n"},
        {"reals (r and R, nan) and 32-bit integers and parameters",
         dump("1ns",
              "$var real 64 ! r $end\n$var parameter 32 \" P $end\n"
              "$var integer 32 # k [31:0] $end\n",
              "#0\n$dumpvars\nr0.5 !\nb101 \"\nb11 #\n$end\n#2\nR-1e3 !\n#3\nrnan !\n#4\n"
              "r2 !\nb100 #\n#5\n"),
         "1ns 6\ntb.r: 0.5 0.5 -1000.0 x 2.0 2.0\ntb.P[31]: 0=0\ntb.P[2]: 0=1\ntb.P[1]: 0=0\n"
         "tb.P[0]: 0=1\ntb.k[2]: 0=0 4=1\ntb.k[0]: 0=1 4=0\n",
         {"tb.r", "tb.P[31]", "tb.P[2]", "tb.P[1]", "tb.P[0]", "tb.k[2]", "tb.k[0]"}},
        {"aliases: one identifier under several names",
         "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
         "$scope module u0 $end\n$var wire 1 ! clk $end\n$var wire 2 \" a [1:0] $end\n"
         "$upscope $end\n$var wire 2 \" a_alias [1:0] $end\n$upscope $end\n"
         "$enddefinitions $end\n#0\n0!\nb10 \"\n#1\n1!\n#2\n0!\nb01 \"\n#3\n",
         "1ns 4\ntb.clk: 0=0 1=1 2=0\ntb.u0.clk: 0=0 1=1 2=0\ntb.u0.a[1]: 0=1 2=0\n"
         "tb.u0.a[0]: 0=0 2=1\ntb.a_alias[1]: 0=1 2=0\ntb.a_alias[0]: 0=0 2=1\n"},
        {"$dumpoff with x values and $dumpon",
         dump("1ns", clk + "$var reg 2 \" v [1:0] $end\n$var real 64 # r $end\n",
              "#0\n$dumpvars\n1!\nb10 \"\nr1.5 #\n$end\n#5\n$dumpoff\nx!\nbx \"\nrNaN #\n$end\n"
              "#8\n$dumpon\n1!\nb11 \"\nr2 #\n$end\n#9\n"),
         "1ns 10\ntb.clk: 0=1 5=x 8=1\ntb.v[1]: 0=1 5=x 8=1\ntb.v[0]: 0=0 5=x 8=1\n"
         "tb.r: 1.5 1.5 1.5 1.5 1.5 x x x 2.0 2.0\n"},
        {"an empty $dumpoff still gives no level",
         dump("1ns", clk + "$var real 64 # r $end\n",
              "#0\n1!\nr1 #\n#2\n$dumpoff $end\n#3\n$dumpon 1! r1 # $end\n#4\n"),
         "1ns 5\ntb.clk: 0=1 2=x 3=1\ntb.r: 1.0 1.0 x 1.0 1.0\n"},
        {"comments, date and version; a comment line that looks like a time",
         "$date today $end\n$version sim 1.0 $end\n$comment any # text $end\n" +
             dump("1ns", clk, "#0\n0!\n$comment\n#7\n1!\n$end\n#9\n1!\n#10\n"),
         "1ns 11\ntb.clk: 0=0 9=1\n"},
        {"tokens on one line, changes going back within a step",
         dump("1ns", clk, "#0 0! #5 1! 0! #6 1! 1! #7 x! #7 0! #8"),
         "1ns 9\ntb.clk: 0=0 6=1 7=0\n"},
        {"the same time marker twice",
         dump("1ns", clk, "#0\n0!\n#5\n1!\n#5\n0!\n#6\n1!\n#6\nx!\n#7\n"),
         "1ns 8\ntb.clk: 0=0 6=x\n"},
        {"a change undone within its step, also at a chunk's start",
         dump("1ns", clk, "#0\n0!\n#5\n1!\n0!\n#6\n1!\n#7\n0!\n1!\n#8\n"),
         "1ns 9\ntb.clk: 0=0 6=1\n"},
        {"a string variable is skipped",
         dump("1ns", clk + "$var string 1 $ msg $end\n", "#0\n1!\nshello $\n#1\n"),
         "1ns 2\ntb.clk: 0=1\n"},
        // Errors: "line <n>: <what>".
        {"time going backwards",
         dump("1ns", clk, "#0\n0!\n#10\n1!\n#5\n0!\n"),
         "line 10: time goes backwards: #5 after #10",
         {},
         true},
        {"unknown identifier",
         dump("1ns", clk, "#0\n0!\n1?\n"),
         "line 8: unknown identifier '?'",
         {},
         true},
        {"a vector value too wide",
         dump("1ns", bus, "#0\nb10101 \"\n"),
         "line 7: a 5-bit value for the 4-bit variable 'tb.cnt'",
         {},
         true},
        {"a scalar value for a vector",
         dump("1ns", bus, "#0\n1\"\n"),
         "line 7: a 1-bit value for the 4-bit variable 'tb.cnt'",
         {},
         true},
        {"a real value for a bit",
         dump("1ns", clk, "#0\nr1.5 !\n"),
         "line 7: a real value for the 1-bit variable 'tb.clk'",
         {},
         true},
        {"a bit value for a real",
         dump("1ns", "$var real 64 ! r $end\n", "#0\n1!\n"),
         "line 7: a bit value for the real variable 'tb.r'",
         {},
         true},
        {"a string value for a real",
         dump("1ns", "$var real 64 ! r $end\n", "#0\nshello !\n"),
         "line 7: a string value for the variable 'tb.r'",
         {},
         true},
        {"a bad bit character",
         dump("1ns", bus, "#0\nb1q \"\n"),
         "line 7: 'q' is not a bit value (0, 1, x, z)",
         {},
         true},
        {"a real that is no number",
         dump("1ns", "$var real 64 ! r $end\n", "#0\nr1.5x !\n"),
         "line 7: '1.5x' is not a real number",
         {},
         true},
        {"femtoseconds that are not whole picoseconds",
         dump("1 fs", clk, "#0\n1!\n#1500\n0!\n"),
         "line 8: time #1500 is not a whole picosecond at the time scale 1 fs; femtosecond dumps "
         "are read only when every time is a multiple of 1000 fs",
         {},
         true},
        {"an unsupported time scale",
         dump("2 ns", clk, "#0\n"),
         "line 1: unsupported time scale '2 ns' (1, 10 or 100 of s, ms, us, ns, ps or fs)",
         {},
         true},
        {"an alias of another width",
         dump("1ns", clk + "$var wire 2 ! clk2 $end\n", "#0\n"),
         "line 4: identifier '!' declared again as wire 2 (was 1 wide)",
         {},
         true},
        {"truncated in the declarations",
         "$timescale 1ns $end\n$scope module tb $end\n$var wire 1",
         "line 3: the file ends inside $var (truncated)",
         {},
         true},
        {"truncated before the changes",
         "$timescale 1ns $end\n$var wire 1 ! a $end\n",
         "line 2: the file ends before $enddefinitions (truncated)",
         {},
         true},
        {"truncated in $dumpvars",
         dump("1ns", clk, "#0\n$dumpvars\n1!\n"),
         "line 7: the file ends inside $dumpvars (truncated)",
         {},
         true},
        {"truncated in a value change",
         dump("1ns", bus, "#0\nb0 \"\n#5\nb1"),
         "line 9: value change without an identifier: the file is truncated",
         {},
         true},
        {"a stray $end",
         dump("1ns", clk, "#0\n1!\n$end\n"),
         "line 8: $end without a command",
         {},
         true},
    };
}

// Runs each case twice, since splitting the text must change neither the result nor the message,
// including the line number in it.
TEST(VcdReader, CasesInOnePieceAndSplitAtEveryTimeMarker) {
    for (const Case& c : cases()) {
        // One chunk, and as many chunks as there are time markers (every border a merge).
        for (const std::size_t chunks : {std::size_t(1), c.text.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", chunks " + std::to_string(chunks));
            VcdOptions options;
            options.chunks = chunks;
            options.threads = 2;
            // The given container keeps what the caller put in it, the read adds its signals.
            SignalContainer sig;
            // A marker placed before the read shows whether the read leaves the caller's own
            // content alone.
            sig.add_stepsmarker2(orv::model::Marker(3, "session"));
            try {
                read_vcd_text(c.text, "t.vcd", sig, {}, options);
                // Getting here means that no exception was thrown, which is a failure for a case
                // that expects a message.
                EXPECT_FALSE(c.error) << "read without the error " << c.expect;
                EXPECT_EQ(describe(sig, c.pick), c.expect);
                EXPECT_EQ(sig.get_stepsmarkers2().size(), 1u);
            } catch (const orv::ValueError& e) {
                // A case that should have been read fails here with the message it got; an
                // expected error is then compared word for word.
                EXPECT_TRUE(c.error) << e.what();
                EXPECT_EQ(e.what(), c.expect);
                // A failed read leaves the container as it was.
                EXPECT_EQ(sig.len(), 0u);
            }
        }
    }
}

TEST(VcdReader, ChunkBorderInsideACommentParsesAgainInOnePiece) {
    // The #7 inside the comment looks like a time marker, so a chunk can start there and take 1!
    // for a change. The reader has to notice this and parse the text again as one piece, which
    // leaves 9=1 as the only rise.
    const std::string text = dump("1ns", clk, "#0\n0!\n$comment\n#7\n1!\n$end\n#9\n1!\n#10\n");
    VcdOptions options;
    options.chunks = text.size();
    SignalContainer sig;
    const auto stats = read_vcd_text(text, "t.vcd", sig, {}, options);
    EXPECT_TRUE(stats.parsed_again);
    EXPECT_EQ(describe(sig), "1ns 11\ntb.clk: 0=0 9=1\n");
    // With a single chunk there is no border to fall inside the comment, so the second parse is
    // not needed.
    options.chunks = 1;
    EXPECT_FALSE(read_vcd_text(text, "t.vcd", sig, {}, options).parsed_again);
}

TEST(VcdReader, StatsAndOriginAndLevelsAreWholeNumbers) {
    // A vector value counts as one value change whatever its width: 0!, b1, 1! and bx make the
    // four.
    const std::string text = dump("1ns", clk + bus, "#0\n0!\nb1 \"\n#1\n1!\n#2\nbx \"\n#3\n");
    SignalContainer sig;
    const auto stats = read_vcd_text(text, "/data/run.vcd", sig);
    EXPECT_EQ(stats.value_changes, 4u);
    // clk 0, 1; cnt[3..1] 0, x; cnt[0] 1, x.
    ASSERT_EQ(sig.len(), 5u);
    // Transitions are counted per signal, unlike value changes: two for clk and two for each of
    // the four bits of cnt.
    std::int64_t transitions = 0;
    for (const auto& s : sig.signals()) {
        transitions += s->data_length();
    }
    EXPECT_EQ(transitions, 2 + 4 * 2);
    // Each signal carries the path given to the read, so a bit can be traced back to its file.
    const auto& origin = sig.signals()[2]->info().get_origin();
    EXPECT_EQ(origin.filename, "/data/run.vcd");
    EXPECT_EQ(origin.filetype, "vcd");
    EXPECT_EQ(origin.column, 2);
    // Signal 4 is cnt[0], the last bit of the vector. Its length is four steps although it has two
    // transitions, because #3 is the last time.
    const auto b = std::static_pointer_cast<Bsig>(sig.signals()[4]);
    EXPECT_EQ(b->get_data()[0].value.repr(), "1");
    EXPECT_EQ(b->len(), 4);
    EXPECT_EQ(b->period().repr(), "1ns");
}

TEST(VcdReader, RealsBeyondTheBudgetAreSkippedAndListed) {
    const std::string text =
        dump("1ns", "$var real 64 ! r1 $end\n$var real 64 \" r2 $end\n$var real 64 # r3 $end\n",
             "#0\nr1 !\nr2 \"\nr3 #\n#99\n");
    VcdOptions options;
    // The steps 0 to 99 take 800 bytes a real. The 50 bytes left over are too few for a second
    // one, so r2 and r3 are skipped whole and not cut short.
    options.real_budget_bytes = 100 * 8 + 50; // one real of 100 steps
    orv::test::LogCapture log;
    SignalContainer sig;
    const auto stats = read_vcd_text(text, "t.vcd", sig, {}, options);
    EXPECT_EQ(stats.skipped, (std::vector<std::string>{"tb.r2", "tb.r3"}));
    ASSERT_EQ(sig.len(), 1u);
    EXPECT_EQ(sig.signals()[0]->name(), "tb.r1");
    // One warning has to cover both variables, with their number and their names, instead of one
    // message each.
    const auto warnings = log.messages(orv::log::Level::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("2 real variables skipped"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("tb.r2, tb.r3"), std::string::npos) << warnings[0];
}

// The reals are kept while parsing when the dump's last time marker says they fit; a comment
// at the end holding a later "time" must not lose them.
TEST(VcdReader, RealsFitWhenAClosingCommentLooksLikeALateTime) {
    // The first round has no comment and gives the plain result that the second must match.
    for (const char* tail : {"", "$comment\n#99999999999\n$end\n"}) {
        SCOPED_TRACE(tail);
        const std::string text = dump("1ns", "$var real 64 ! r $end\n$var wire 1 \" c $end\n",
                                      "#0\nr1 !\n0\"\n#2\nr2.5 !\n#3\n" + std::string(tail));
        VcdOptions options;
        // The budget is exactly what the steps 0 to 3 need, so a need equal to the budget still
        // counts as fitting. A step count taken from the comment would be far above it.
        options.real_budget_bytes = 4 * 8; // one real of 4 steps
        SignalContainer sig;
        const auto stats = read_vcd_text(text, "t.vcd", sig, {}, options);
        EXPECT_TRUE(stats.skipped.empty());
        EXPECT_EQ(describe(sig, {"tb.r"}), "1ns 4\ntb.r: 1.0 1.0 2.5 2.5\n");
    }
}

// One identifier under several names, and the bits of a vector, share one copy of the changes;
// an edit of one name decodes that signal's own list and reaches no other.
TEST(VcdReader, AliasesShareTheChangesUntilOneIsEdited) {
    const std::string text =
        "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
        "$scope module u0 $end\n$var wire 1 ! clk $end\n$var wire 2 \" a [1:0] $end\n"
        "$upscope $end\n$var wire 2 \" a_alias [1:0] $end\n$upscope $end\n"
        "$enddefinitions $end\n#0\n0!\nb10 \"\n#1\n1!\n#2\n0!\nb01 \"\n#3\n";
    SignalContainer sig;
    read_vcd_text(text, "t.vcd", sig);
    const auto bit = [&](const std::string& name) {
        return std::static_pointer_cast<Bsig>(sig.get(name));
    };
    // These pointers are taken before the edits and compared by identity afterwards. Equal lists
    // would not be enough, as the test is about one shared copy.
    const auto clk = bit("tb.clk")->shared_changes();
    const auto a = bit("tb.u0.a[1]")->shared_changes();
    ASSERT_TRUE(clk);
    ASSERT_TRUE(a);
    // Two identifiers have two copies; sharing is between the names and bits of one identifier.
    EXPECT_NE(clk, a);
    EXPECT_EQ(bit("tb.u0.clk")->shared_changes(), clk);
    for (const char* name : {"tb.u0.a[0]", "tb.a_alias[1]", "tb.a_alias[0]"}) {
        EXPECT_EQ(bit(name)->shared_changes(), a) << name;
    }

    // The first edit removes the transition at step 1, the second adds one there to a bit that had
    // none.
    bit("tb.u0.clk")->set(1, std::nullopt);
    bit("tb.a_alias[0]")->set(1, orv::model::Level(1));
    // An edited signal no longer refers to the shared copy and gives null here, while the others
    // still hold the pointers taken above.
    EXPECT_EQ(bit("tb.u0.clk")->shared_changes(), nullptr);
    EXPECT_EQ(bit("tb.a_alias[0]")->shared_changes(), nullptr);
    EXPECT_EQ(bit("tb.clk")->shared_changes(), clk);
    for (const char* name : {"tb.u0.a[1]", "tb.u0.a[0]", "tb.a_alias[1]"}) {
        EXPECT_EQ(bit(name)->shared_changes(), a) << name;
    }
    // An edit does not tidy the list: tb.u0.clk keeps 2=0 although the level is already 0 from
    // step 0, and tb.a_alias[0] keeps 2=1 after the new 1=1. The other signals still show what was
    // read.
    EXPECT_EQ(describe(sig), "1ns 4\ntb.clk: 0=0 1=1 2=0\ntb.u0.clk: 0=0 2=0\n"
                             "tb.u0.a[1]: 0=1 2=0\ntb.u0.a[0]: 0=0 2=1\n"
                             "tb.a_alias[1]: 0=1 2=0\ntb.a_alias[0]: 0=0 1=1 2=1\n");
}

// Random dumps (vectors across word borders, x and z, shorter values, several values at one
// step, repeated time markers, $dumpoff) against a plain model of their levels: the level of a
// bit at a step is its last value there, and a transition is made wherever that differs from
// the level before.
TEST(VcdReader, RandomDumpsMatchAPlainModelInAnyNumberOfChunks) {
    // The widths include exactly 64, one more than that, and 100, so values fill a 64-bit word,
    // just spill over it, and end inside a second one.
    const std::vector<std::uint32_t> widths = {1, 1, 3, 8, 64, 65, 100};
    for (const unsigned seed : {1u, 2u, 3u}) {
        // The output of mt19937 for a seed is fixed by the C++ standard, while that of the
        // library's distributions is not. Taking the remainder by hand gives the same dumps with
        // every standard library, so a failing seed can be repeated.
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        std::string vars;
        for (std::size_t v = 0; v < widths.size(); ++v) {
            // The codes follow the index from '!' on, so variable 5 has '&', the code that the
            // alias below repeats.
            const std::string code(1, static_cast<char>('!' + v));
            vars += widths[v] == 1 ? "$var wire 1 " + code + " s" + std::to_string(v) + " $end\n"
                                   : "$var wire " + std::to_string(widths[v]) + " " + code + " v" +
                                         std::to_string(v) + " [" + std::to_string(widths[v] - 1) +
                                         ":0] $end\n";
        }
        vars += "$var wire 65 & v5_alias [64:0] $end\n"; // the code of v5
        // Per variable and bit (leftmost first) the last level at every step that had a value.
        std::vector<std::vector<std::map<std::int64_t, char>>> levels(widths.size());
        // A map per bit keeps the steps in order, and a second value at the same step replaces the
        // first, which is the rule the reader has to follow.
        for (std::size_t v = 0; v < widths.size(); ++v) {
            levels[v].resize(widths[v]);
        }
        std::int64_t time = 0;
        std::string body;
        // Writes one value to the model and to the dump together, so the two cannot drift apart.
        // The value must have at least one character and no more than the variable's width.
        const auto set = [&](std::size_t v, const std::string& value) {
            // Shorter values are extended on the left: 0 after 0 or 1, else the first level.
            const char pad = value[0] == '1' ? '0' : value[0];
            // For a width of 3, "1z" becomes "01z" and "z1" becomes "zz1". The dump gets the short
            // form, so the reader has to do the same extension.
            const std::string full = std::string(widths[v] - value.size(), pad) + value;
            for (std::uint32_t j = 0; j < widths[v]; ++j) {
                // The reader gives no level for z as well as for x, so the model stores both as x.
                levels[v][j][time] = full[j] == 'z' ? 'x' : full[j];
            }
            const std::string code(1, static_cast<char>('!' + static_cast<int>(v)));
            // A scalar has its code right behind the level, a vector a space between them.
            body += widths[v] == 1 ? value + code + "\n" : "b" + value + " " + code + "\n";
        };
        const auto random_value = [&](std::size_t v) {
            const char* chars = "0101010xz";
            // One value in three gets a random length from a single character to the full width;
            // the others have the full width.
            const std::size_t n = pick(3) == 0 ? 1 + pick(static_cast<int>(widths[v])) : widths[v];
            std::string value;
            for (std::size_t i = 0; i < n; ++i) {
                // The first seven characters are only 0 and 1. One draw in eight may also take x
                // or z, so about one bit in 36 has no level and the known levels still change
                // often.
                value += chars[pick(pick(8) == 0 ? 9 : 7)];
            }
            return value;
        };
        body += "#0\n$dumpvars\n";
        // Every variable gets a value at step 0, so the model has a level for each bit from the
        // start.
        for (std::size_t v = 0; v < widths.size(); ++v) {
            set(v, random_value(v));
        }
        body += "$end\n";
        for (int n = 0; n < 300; ++n) {
            // One round in twenty repeats the last time marker, and one in twenty writes a
            // $dumpoff; the others move on by 1 to 4 steps and write values.
            const int roll = pick(20);
            if (roll == 0) {
                body += "#" + std::to_string(time) + "\n"; // the same time again
            } else {
                time += 1 + pick(4);
                body += "#" + std::to_string(time) + "\n";
            }
            // The block is empty, yet every bit loses its level at this step. No $dumpon follows:
            // a variable has levels again from its next value on. Values from a repeated marker
            // may still replace the x at this same time.
            if (roll == 1) {
                body += "$dumpoff\n";
                for (auto& var : levels) {
                    for (auto& b : var) {
                        b[time] = 'x';
                    }
                }
                body += "$end\n";
                continue;
            }
            // Writes up to four values at this time. The same variable may be drawn twice, and
            // then the later value counts.
            for (int k = pick(5); k > 0; --k) {
                const auto v = static_cast<std::size_t>(pick(static_cast<int>(widths.size())));
                set(v, random_value(v));
            }
        }
        // A closing marker one step on gives the last values a step after them and fixes the step
        // count at time + 1.
        time += 1;
        body += "#" + std::to_string(time) + "\n";
        const std::string text = dump("1ns", vars, body);

        std::string expect = "1ns " + std::to_string(time + 1) + "\n";
        // Builds the list of one bit from its map. Step 0 is written whatever its level, and later
        // steps only where the level differs from the one before: levels 1 at step 0, 1 at step 3
        // and x at step 5 give "0=1 5=x".
        const auto model_list = [&](std::size_t v, std::uint32_t j) {
            std::string list = "0=x";
            char level = 'x';
            for (const auto& [step, l] : levels[v][j]) {
                if (step == 0) {
                    list = std::string("0=") + l;
                } else if (l != level) {
                    list += " " + std::to_string(step) + "=" + l;
                }
                // The level is carried on also when no transition was written, so a comparison is
                // with the step before and not with the last entry of the list.
                level = l;
            }
            return list;
        };
        // The expected text follows the order of the declarations, with a vector's leftmost bit
        // first: j = 0 of the 100-bit variable is index [99].
        for (std::size_t v = 0; v < widths.size(); ++v) {
            for (std::uint32_t j = 0; j < widths[v]; ++j) {
                const std::string name = widths[v] == 1
                                             ? "tb.s" + std::to_string(v)
                                             : "tb.v" + std::to_string(v) + "[" +
                                                   std::to_string(widths[v] - 1 - j) + "]";
                expect += name + ": " + model_list(v, j) + "\n";
            }
        }
        // The alias was declared last and has no model of its own; its bits must repeat those of
        // variable 5 under other names.
        for (std::uint32_t j = 0; j < 65; ++j) {
            expect += "tb.v5_alias[" + std::to_string(64 - j) + "]: " + model_list(5, j) + "\n";
        }
        // Seven chunks put a few borders among some 300 markers, and as many chunks as characters
        // let every marker be one.
        for (const std::size_t chunks : {std::size_t(1), std::size_t(7), text.size()}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", chunks " + std::to_string(chunks));
            VcdOptions options;
            options.chunks = chunks;
            options.threads = 2;
            SignalContainer sig;
            read_vcd_text(text, "t.vcd", sig, {}, options);
            EXPECT_EQ(describe(sig), expect);
        }
    }
}

class VcdFileTest : public orv::test::TempDirTest {};

// Reads through the registry instead of calling the reader directly, then saves as HDF5 and reads
// that back. The same text before and after shows that x levels, NaN samples, the period and the
// order of the signals survive.
TEST_F(VcdFileTest, RegisteredAndRoundTripThroughHdf5) {
    const std::string text =
        dump("10ns", clk + bus + "$var real 64 # r $end\n",
             "#0\n$dumpvars\n0!\nbx \"\nr0.25 #\n$end\n#2\n1!\nb1z \"\n#3\n$dumpoff $end\n#5\n"
             "$dumpon\n0!\nb1010 \"\nr-3 #\n$end\n#6\n");
    orv::test::write_file(path("run.vcd"), text);
    const auto& registry = orv::formats::FileManager::instance();
    // The registry is asked with a bare name that is not the path of the file written, so the
    // answer rests on the name.
    ASSERT_TRUE(registry.knowhowtoopen("run.vcd"));
    const auto file = registry.read_file(path("run.vcd").string());
    // The text is made before unload_allsig() is called, so the comparison does not depend on what
    // that call leaves in the container.
    const std::string before = describe(*file.all_sig);
    EXPECT_EQ(before, "10ns 7\ntb.clk: 0=0 2=1 3=x 5=0\ntb.cnt[3]: 0=x 2=0 3=x 5=1\n"
                      "tb.cnt[2]: 0=x 2=0 3=x 5=0\ntb.cnt[1]: 0=x 2=1 3=x 5=1\n"
                      "tb.cnt[0]: 0=x 5=0\ntb.r: 0.25 0.25 0.25 x x -3.0 -3.0\n");
    orv::formats::hdf5_save(file.all_sig->unload_allsig(), path("run.hdf5").string());
    SignalContainer back;
    orv::formats::read_hdf5_file(path("run.hdf5").string(), back);
    EXPECT_EQ(describe(back), before);
}

// A path that cannot be read as a file is an OSError. An empty file can be read, but what it holds
// is no dump, which is a ValueError like the other format errors.
TEST_F(VcdFileTest, MissingFileAndDirectory) {
    SignalContainer sig;
    EXPECT_THROW(orv::formats::read_vcd(path("missing.vcd").string(), sig), orv::OSError);
    EXPECT_THROW(orv::formats::read_vcd(dir_.string(), sig), orv::OSError);
    orv::test::write_file(path("empty.vcd"), "");
    EXPECT_THROW(orv::formats::read_vcd(path("empty.vcd").string(), sig), orv::ValueError);
}

// A dump written by Icarus Verilog: a unit with a counter, a data bus that is x in reset and a
// real, its clock an alias of the test bench's.
TEST_F(VcdFileTest, IcarusVerilogDump) {
    // The shell's own command -v finds out whether both programs exist; without them the test is
    // skipped and does not fail.
    if (std::system("command -v iverilog >/dev/null 2>&1 && command -v vvp >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "iverilog is not installed (scripts/install-deps.sh installs it)";
    }
    orv::test::write_file(path("tb.v"), R"(`timescale 1ns/1ps
module unit(input clk, input rst, output reg [3:0] cnt, output reg [7:0] data);
  real level;
  always @(posedge clk)
    if (rst) begin cnt <= 0; data <= 8'bx; level <= 0.0; end
    else begin cnt <= cnt + 1; data <= {cnt, 4'b1010}; level <= level + 0.5; end
endmodule
module tb;
  reg clk = 0, rst = 1;
  wire [3:0] cnt;
  wire [7:0] data;
  integer k = 0;
  always #5 clk = ~clk;
  always @(posedge clk) k <= k + 3;
  unit u0(.clk(clk), .rst(rst), .cnt(cnt), .data(data));
  initial begin $dumpfile("tb.vcd"); $dumpvars(0, tb); #12 rst = 0; #198 $finish; end
endmodule
)");
    // The bench names its dump tb.vcd without a folder, so the simulator has to run inside the
    // test's folder to keep parallel tests apart.
    const std::string cmd =
        "cd '" + dir_.string() + "' && iverilog -o tb.sim tb.v && vvp -n tb.sim >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    SignalContainer sig;
    const auto stats = orv::formats::read_vcd(path("tb.vcd").string(), sig);
    // The second part of the bench's timescale, the precision, sets the unit of the dump, so 1 ns
    // is 1000 steps.
    EXPECT_EQ(sig.period().repr(), "1ps");
    // The step count is the last time plus one.
    const std::string written = orv::test::read_file(path("tb.vcd"));
    // The newline in the search text makes sure that '#' starts a line, as it may also be an
    // identifier. The two characters are skipped before the number, and stoll() stops at the end
    // of that line.
    const std::size_t last_marker = written.rfind("\n#");
    ASSERT_NE(last_marker, std::string::npos);
    EXPECT_EQ(sig.get_nbsteps(), std::stoll(written.substr(last_marker + 2)) + 1);
    EXPECT_GT(stats.value_changes, 100u);
    // The lambda returns a value, so it cannot use ASSERT, which needs a void function; a missing
    // or analog signal is reported by name and the cast goes on.
    const auto bit = [&](const std::string& name) {
        const auto s = sig.get(name);
        EXPECT_TRUE(s && s->isdigital()) << name;
        return std::static_pointer_cast<Bsig>(s);
    };
    // Gives the level that holds at a step, also between transitions. A step without an answer
    // becomes "none" so that it cannot be taken for x.
    const auto level = [](const std::shared_ptr<Bsig>& s, std::int64_t step) {
        const auto v = s->get(step);
        return v ? level_text(*v) : std::string("none");
    };
    // The unit's clock is the bench's (an alias), with an edge every 5 ns.
    EXPECT_EQ(bit("tb.clk")->get_data(), bit("tb.u0.clk")->get_data());
    const auto& edges = bit("tb.clk")->get_data();
    // This must hold before the loop, which would check nothing on an empty list.
    ASSERT_GT(edges.size(), 40u);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        // The clock starts at 0 and toggles every 5000 steps, so entry i is at 5000 * i with a
        // level of 0 for even i and 1 for odd.
        EXPECT_EQ(edges[i].step, 5000 * static_cast<std::int64_t>(i));
        EXPECT_EQ(level_text(edges[i].value), std::to_string(i % 2));
    }
    // The data bus is x during reset.
    EXPECT_EQ(level(bit("tb.u0.data[7]"), 10000), "x");
    // Rising edges at 5, 15, 25 ... ns; the counter is cleared at 5 ns and counts from 15 ns.
    for (std::int64_t edge = 15; edge <= 205; edge += 10) {
        // The edge at 15 ns gives 1 and the one at 205 ns gives 20. Only the low four bits are
        // compared, which matches the wrap of the four-bit counter: at 165 ns the count is 16 and
        // cnt reads 0.
        const std::int64_t count = (edge - 15) / 10 + 1;
        // One picosecond after the edge the registers have their new values, so the check does not
        // depend on the step of the change itself.
        const std::int64_t step = edge * 1000 + 1;
        for (int b = 0; b < 4; ++b) {
            EXPECT_EQ(level(bit("tb.u0.cnt[" + std::to_string(b) + "]"), step),
                      std::to_string((count >> b) & 1))
                << "cnt at " << edge << " ns";
            // data = {cnt before the edge, 1010}
            EXPECT_EQ(level(bit("tb.u0.data[" + std::to_string(b + 4) + "]"), step),
                      std::to_string(((count - 1) >> b) & 1));
        }
        // Bit 1 of the constant 1010 in the lower half of data is 1.
        EXPECT_EQ(level(bit("tb.u0.data[1]"), step), "1");
        // Unlike the counter, k is not held by reset, so the edge at 5 ns counts as well: at 15 ns
        // two edges have passed and k is 6, whose bit 1 is 1.
        const std::int64_t k = 3 * ((edge - 5) / 10 + 1);
        EXPECT_EQ(level(bit("tb.k[1]"), step), std::to_string((k >> 1) & 1));
        const auto real = std::static_pointer_cast<Asig>(sig.get("tb.u0.level"));
        ASSERT_TRUE(real);
        // Multiples of 0.5 are exact in binary, so the sum built up by the simulator can be
        // compared without a tolerance.
        EXPECT_EQ(real->get(step), 0.5 * static_cast<double>(count));
    }
    // A Verilog integer has 32 bits, so its highest bit must be there as a signal.
    EXPECT_TRUE(sig.get("tb.k[31]"));

    // Saved as read (nothing decoded yet) and read back: every bit and every alias the same.
    SignalContainer fresh;
    // The file is read a second time because the checks above have already asked sig for its
    // transitions.
    orv::formats::read_vcd(path("tb.vcd").string(), fresh);
    // The unit's clock and the bench's must share one copy at this point, so the save below works
    // on shared changes.
    EXPECT_EQ(std::static_pointer_cast<Bsig>(fresh.get("tb.u0.clk"))->shared_changes(),
              std::static_pointer_cast<Bsig>(fresh.get("tb.clk"))->shared_changes());
    orv::formats::hdf5_save(fresh.unload_allsig(), path("tb.hdf5").string());
    SignalContainer back;
    orv::formats::read_hdf5_file(path("tb.hdf5").string(), back);
    // The comparison is with sig, which was not handed to unload_allsig().
    EXPECT_EQ(describe(back), describe(sig));
    EXPECT_EQ(back.len(), sig.len());
}

} // namespace
