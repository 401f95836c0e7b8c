// Long CSV files opened before they are read to their end: whatever the later rows show, once
// read to the end the file's signals are exactly those of a whole read (kinds, names, period,
// samples, transitions, origins and the warnings), the signals given at first that stay right
// are kept, and a file that cannot be read to its end shows its rest as missing with a message.
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/num_text.h"
#include "base/physical_memory.h"
#include "formats/csv_reader.h"
#include "formats/csv_stream.h"
#include "formats/deferred_reading.h"
#include "formats/test_files.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "support/log_capture.h"

namespace orv::formats {
namespace {

constexpr std::size_t kRows = 3 * csv_first_rows;

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A file of `rows` rows: the header, then per row the fields made by `row(i)`.
std::string table(const std::string& header, std::size_t rows,
                  const std::function<std::string(std::size_t)>& row,
                  const std::string& line_end = "\n") {
    std::string out = header.empty() ? "" : header + line_end;
    for (std::size_t i = 0; i < rows; ++i) {
        out += row(i) + line_end;
    }
    return out;
}

std::string num(double v) {
    return fmt::format("{}", v);
}

class CsvStreamTest : public test::TempDirTest {
protected:
    void TearDown() override {
        set_deferred_samples(std::nullopt);
        TempDirTest::TearDown();
    }
    model::SignalContainer read(const std::string& name, bool streamed) {
        set_deferred_samples(streamed ? std::optional<std::size_t>(1) : std::nullopt);
        model::SignalContainer c;
        read_csv_file(path(name).string(), c);
        set_deferred_samples(std::nullopt);
        return c;
    }
    // Opened before it is read, then read to its end: the signals, and the errors logged.
    std::pair<model::SignalContainer, std::vector<std::string>>
    read_to_end(const std::string& name) {
        test::LogCapture log;
        model::SignalContainer shown = read(name, true);
        EXPECT_TRUE(shown.loading_file()) << name << ": not opened before it was read";
        shown.finish_loading();
        return {shown, log.messages(log::Level::Error)};
    }
};

void expect_same(const model::SignalContainer& got, const model::SignalContainer& want,
                 const std::string& what) {
    ASSERT_EQ(got.period().repr(), want.period().repr()) << what;
    ASSERT_EQ(got.period(), want.period()) << what;
    ASSERT_EQ(got.nbsteps(), want.nbsteps()) << what;
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& g = *got.at(static_cast<std::int64_t>(i));
        const auto& w = *want.at(static_cast<std::int64_t>(i));
        const std::string where = what + ", signal " + w.name();
        ASSERT_EQ(g.name(), w.name()) << where;
        ASSERT_EQ(g.isdigital(), w.isdigital()) << where;
        EXPECT_EQ(g.isstatus(), w.isstatus()) << where;
        EXPECT_EQ(g.period(), w.period()) << where;
        EXPECT_EQ(g.nbsteps(), w.nbsteps()) << where;
        EXPECT_TRUE(g.info().get_origin() == w.info().get_origin()) << where;
        if (w.isdigital()) {
            const auto& gt = static_cast<const model::Bsig&>(g).get_data();
            const auto& wt = static_cast<const model::Bsig&>(w).get_data();
            ASSERT_EQ(gt.size(), wt.size()) << where;
            for (std::size_t k = 0; k < wt.size(); ++k) {
                ASSERT_EQ(gt[k].step, wt[k].step) << where << " transition " << k;
                ASSERT_TRUE(gt[k].value.same_as(wt[k].value)) << where << " transition " << k;
            }
        } else {
            const auto gs = static_cast<const model::Asig&>(g).get_data();
            const auto ws = static_cast<const model::Asig&>(w).get_data();
            ASSERT_EQ(gs.size(), ws.size()) << where;
            for (std::size_t k = 0; k < ws.size(); ++k) {
                ASSERT_TRUE(same_bits(gs[k], ws[k])) << where << " sample " << k;
            }
        }
    }
}

// Warnings and errors, the way the message window gets them.
std::vector<std::string> warnings(const test::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& r : log.records()) {
        if (r.level >= log::Level::Warning) {
            out.push_back(r.message);
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string text;
    // The signals given at first, and those of them whose kind is not their final one (their
    // object is replaced).
    std::size_t first_signals;
    std::vector<std::size_t> replaced;
};

std::vector<Case> cases() {
    const std::size_t n = kRows;
    const std::size_t late = 2 * csv_first_rows + 17; // well after the rows read at once
    const auto ramp = [](std::size_t i) { return num(std::sin(static_cast<double>(i) * 1e-3)); };
    const auto bit = [](std::size_t i) { return std::string((i / 700) % 2 == 0 ? "0" : "1"); };
    std::vector<Case> out;
    out.push_back({"even time, analog and binary",
                   table("time,a,b,c.s", n,
                         [&](std::size_t i) {
                             return num(static_cast<double>(i) * 0.001) + "," + ramp(i) + "," +
                                    bit(i) + "," + bit(i + 350);
                         }),
                   3,
                   {}});
    out.push_back({"even time with an offset, no header, semicolons, CRLF",
                   table(
                       "", n,
                       [&](std::size_t i) {
                           return num(5.0 + static_cast<double>(i) * 0.5) + ";" + ramp(i) + ";" +
                                  bit(i);
                       },
                       "\r\n"),
                   2,
                   {}});
    out.push_back({"time uneven late",
                   table("t,a,b", n,
                         [&](std::size_t i) {
                             const double t = static_cast<double>(i) * 0.01 + (i >= late ? 0.5 : 0);
                             return num(t) + "," + ramp(i) + "," + bit(i);
                         }),
                   2,
                   {}});
    out.push_back({"time going back late",
                   table("t,a,b", n,
                         [&](std::size_t i) {
                             return num(static_cast<double>(i == late ? 1 : i) * 0.01) + "," +
                                    ramp(i) + "," + bit(i);
                         }),
                   2,
                   {}});
    out.push_back({"time uneven at once, going back late",
                   table("t,a", n,
                         [&](std::size_t i) {
                             const double t = static_cast<double>(i) + (i % 3 == 0 ? 0.25 : 0.0);
                             return num(i == late ? 2.0 : t) + "," + ramp(i);
                         }),
                   2,
                   {}});
    out.push_back({"binary column with another value late",
                   table("time,a,b,d", n,
                         [&](std::size_t i) {
                             return num(static_cast<double>(i) * 0.001) + "," + ramp(i) + "," +
                                    (i == late ? std::string("0.5") : bit(i)) + "," + bit(i + 1);
                         }),
                   3,
                   {1}});
    // A field without a value (empty, None, missing from a short row) is no level: the column
    // stays binary.
    out.push_back({"binary column with gaps late, short rows, None",
                   table("time,a,b", n,
                         [&](std::size_t i) {
                             const std::string t = num(static_cast<double>(i) * 0.001);
                             return i == late       ? t + "," + ramp(i)
                                    : i == late + 9 ? t + "," + ramp(i) + ",None"
                                                    : t + "," + ramp(i) + "," + bit(i);
                         }),
                   2,
                   {}});
    // A binary signal shifted later, as the writer saves it: no level in the rows read at
    // once. It is shown analog (it might hold numbers) until its first level makes it binary.
    const auto shifted = [&](const char* after) {
        return [&, after](std::size_t i) {
            const std::string t = num(static_cast<double>(i) * 0.001) + "," + ramp(i) + ",";
            return i < late ? t : t + (i == late ? after : bit(i));
        };
    };
    out.push_back(
        {"no level in the first rows, then 0 and 1", table("time,a,b", n, shifted("1")), 2, {1}});
    out.push_back({"no level in the first rows, then a number, 0 and 1",
                   table("time,a,b", n, shifted("7.5")),
                   2,
                   {}});
    out.push_back({"no level in a few first rows, gaps in the others",
                   table("time,a,b", n,
                         [&](std::size_t i) {
                             const std::string t =
                                 num(static_cast<double>(i) * 0.001) + "," + ramp(i) + ",";
                             return i < 5 || i % 1000 == 7 ? t : t + bit(i);
                         }),
                   2,
                   {}});
    out.push_back({"a column without any value, one with nan",
                   table("time,a,e,f", n,
                         [&](std::size_t i) {
                             return num(static_cast<double>(i) * 0.001) + "," + ramp(i) + ",," +
                                    (i == late ? "nan" : bit(i));
                         }),
                   3,
                   {2}});
    out.push_back({"tokens: True and False binary, None and text in analog, 1.0 first",
                   table("time,t,u,v", n,
                         [&](std::size_t i) {
                             const char* tf = (i / 500) % 2 == 0 ? "True" : "FALSE";
                             const char* u = i % 999 == 0 ? "None" : (i % 777 == 0 ? "abc" : "2.5");
                             return num(static_cast<double>(i) * 0.25) + "," + tf + "," + u + "," +
                                    (i == 0 ? std::string("1.0") : bit(i));
                         }),
                   3,
                   {}});
    out.push_back({"no time column at all, binary column 0",
                   table("x,a", n, [&](std::size_t i) { return bit(i) + "," + ramp(i); }),
                   2,
                   {}});
    return out;
}

TEST_F(CsvStreamTest, ReadToTheEndTheSignalsAreThoseOfAWholeRead) {
    for (const Case& c : cases()) {
        test::write_file(path("f.csv"), c.text);
        test::LogCapture whole_log;
        const model::SignalContainer whole = read("f.csv", false);
        const auto whole_warnings = warnings(whole_log);
        whole_log.clear();

        test::LogCapture stream_log;
        model::SignalContainer shown = read("f.csv", true);
        ASSERT_TRUE(shown.loading_file()) << c.name << ": not opened before it was read";
        const model::SignalContainer first = shown; // the signals given at first
        shown.finish_loading();
        EXPECT_FALSE(shown.loading_file()) << c.name;
        expect_same(shown, whole, c.name);
        EXPECT_EQ(warnings(stream_log), whole_warnings) << c.name;
        // Signals given at first are kept unless their kind changed.
        ASSERT_EQ(first.size(), c.first_signals) << c.name;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const auto& sig = first.at(static_cast<std::int64_t>(i));
            const bool replaced =
                std::find(c.replaced.begin(), c.replaced.end(), i) != c.replaced.end();
            EXPECT_EQ(shown.contains(*sig), !replaced) << c.name << ", signal " << i;
            EXPECT_EQ(sig->destroyed(), replaced) << c.name << ", signal " << i;
        }
    }
}

// The background pass's way: each signal reads a little in turn, and whoever shows them takes
// the file's signals whenever they change; the result is the same.
TEST_F(CsvStreamTest, ReadInTurnsByEverySignalGivesTheSameSignals) {
    for (const Case& c : cases()) {
        test::write_file(path("f.csv"), c.text);
        const model::SignalContainer whole = read("f.csv", false);
        model::SignalContainer shown = read("f.csv", true);
        ASSERT_TRUE(shown.loading_file()) << c.name;
        for (int turn = 0; turn < 10000 && shown.loading_file(); ++turn) {
            shown.adopt_loading_signals();
            for (const auto& sig : shown) {
                (void)sig->load_more(5000);
            }
        }
        EXPECT_FALSE(shown.loading_file()) << c.name;
        expect_same(shown, whole, c.name);
    }
}

// What is known before the end: the first rows, exactly; a step further on is read when asked.
TEST_F(CsvStreamTest, WhatIsShownBeforeTheEndIsExact) {
    const Case c = cases()[0];
    test::write_file(path("f.csv"), c.text);
    const model::SignalContainer whole = read("f.csv", false);
    model::SignalContainer shown = read("f.csv", true);
    ASSERT_EQ(shown.size(), 3u);
    const auto& a = static_cast<const model::Asig&>(*shown.at(0));
    const auto& b = static_cast<const model::Bsig&>(*shown.at(1));
    EXPECT_EQ(shown.period().repr(), whole.period().repr());
    ASSERT_TRUE(a.loading());
    ASSERT_TRUE(b.loading());
    const std::int64_t readable = a.readable_until();
    EXPECT_GE(readable, static_cast<std::int64_t>(csv_first_rows));
    EXPECT_LT(readable, static_cast<std::int64_t>(kRows));
    EXPECT_TRUE(a.known_at(readable - 1));
    EXPECT_FALSE(a.known_at(readable));
    EXPECT_FALSE(b.known_at(static_cast<std::int64_t>(kRows) - 1));
    const auto& wa = static_cast<const model::Asig&>(*whole.at(0));
    const auto& wb = static_cast<const model::Bsig&>(*whole.at(1));
    EXPECT_EQ(a.get(100), wa.get(100));
    EXPECT_EQ(b.get(100), wb.get(100));
    // The known transitions are the whole read's up to where they end.
    const model::Bsig::Known known = b.known();
    for (std::size_t k = 0; k < known.transitions.size(); ++k) {
        ASSERT_EQ(known.transitions[k].step, wb.get_data()[k].step) << k;
    }
    EXPECT_TRUE(a.loading()) << "asking the known steps read nothing more";
    // A step not read yet waits for it.
    const std::int64_t last = static_cast<std::int64_t>(kRows) - 1;
    EXPECT_EQ(a.get(last), wa.get(last));
    EXPECT_TRUE(a.known_at(last));
}

// Files that are read whole: too short, quoted fields further on, nothing but text in the
// first rows.
TEST_F(CsvStreamTest, FilesTheStreamCannotTakeAreReadWhole) {
    const auto plain = [](std::size_t i) { return num(static_cast<double>(i)) + ",2.5"; };
    std::string quoted = table("t,a", kRows, plain);
    quoted += "1e9,\"7.5\"\n";
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"short", table("t,a", csv_first_rows / 2, plain)},
        {"quoted late", quoted},
        {"words first", table("t,a", kRows,
                              [](std::size_t i) {
                                  return num(double(i)) +
                                         (i < 2 * csv_first_rows ? ",abc" : ",1.5");
                              })},
    };
    for (const auto& f : files) {
        test::write_file(path("f.csv"), f.text);
        const model::SignalContainer whole = read("f.csv", false);
        const model::SignalContainer shown = read("f.csv", true);
        EXPECT_FALSE(shown.loading_file()) << f.name;
        expect_same(shown, whole, f.name);
    }
}

// A line the parser refuses (a NUL character) far into the file: a whole read refuses the file;
// opened before it is read, the rows from that stretch on show as missing, with an error that
// says so, and the columns stay what they were taken for (a binary one has no level there).
TEST_F(CsvStreamTest, AFileThatCannotBeReadToItsEndShowsItsRestAsMissing) {
    const std::size_t bad = 2 * csv_first_rows + 5;
    std::string text = table("time,a,b", kRows, [&](std::size_t i) {
        return num(static_cast<double>(i) * 0.001) + "," +
               (i == bad ? std::string("x\0y", 3) : std::string("1.5")) + "," +
               std::to_string((i / 10) % 2);
    });
    test::write_file(path("f.csv"), text);
    EXPECT_THROW((void)read("f.csv", false), ValueError);
    const auto [shown, errors] = read_to_end("f.csv");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("they show as missing"), std::string::npos) << errors[0];
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.period().repr(), "1ms");
    const auto& a = static_cast<const model::Asig&>(*shown.get("a"));
    const auto& b = static_cast<const model::Bsig&>(*shown.get("b"));
    const model::Transitions& t = b.get_data();
    ASSERT_TRUE(t.back().value.is_nan());
    const std::int64_t missing_from = t.back().step;
    // Only the small stretch around the bad line is lost before it (the rest of the file goes
    // with it: its rows may no longer match the count).
    EXPECT_GT(missing_from, static_cast<std::int64_t>(bad) - 5000);
    EXPECT_LE(missing_from, static_cast<std::int64_t>(bad));
    const auto data = a.get_data();
    EXPECT_EQ(data[static_cast<std::size_t>(missing_from) - 1], 1.5);
    EXPECT_TRUE(std::isnan(data[static_cast<std::size_t>(missing_from)]));
    EXPECT_TRUE(std::isnan(data[kRows - 1]));
    EXPECT_EQ(b.get(missing_from - 1), model::Level(((missing_from - 1) / 10) % 2));
}

// Small files read that way from very few rows at once and in stretches of a few bytes (as the
// fuzz target reads them), to the end at once and in turns: the signals of a whole read.
TEST_F(CsvStreamTest, SmallFilesInTinyStretchesGiveTheWholeReadsSignals) {
    const std::string files[] = {
        // One row at once would leave the time column's step unknown: two are read.
        "timeeep,,dsval5;ve\n0.0,0.0,Fajjjlse\n0.0\x02\x02"
        "5,\x02\x02"
        "1.5,se\n0.0\x02\x02\x02"
        "25,1\n",
        "time,a,b\n0,1.5,0\n1,2.5,1\n2,3.5,0\n3,4.5,1\n4,5.5,1\n",
        "t,a\n0,1\n1,0\n2,1\n3,0.5\n4,1\n",
        "x;y\n1;0\n0;1\n2;1\n",
    };
    for (const std::size_t first_rows : {1, 2}) {
        CsvReadOptions options;
        options.stream_first_rows = first_rows;
        options.stream_batch_bytes = 5;
        for (const std::string& text : files) {
            test::write_file(path("f.csv"), text);
            const std::string what = fmt::format("{} rows at once, {}", first_rows, repr_str(text));
            model::SignalContainer whole;
            read_csv_file_with(path("f.csv").string(), whole, {}, options);
            for (const bool turns : {false, true}) {
                set_deferred_samples(1);
                model::SignalContainer shown;
                read_csv_file_with(path("f.csv").string(), shown, {}, options);
                set_deferred_samples(std::nullopt);
                ASSERT_TRUE(shown.loading_file()) << what;
                for (int turn = 0; turns && turn < 1000 && shown.loading_file(); ++turn) {
                    shown.adopt_loading_signals();
                    for (const auto& sig : shown) {
                        (void)sig->load_more(1);
                    }
                }
                shown.finish_loading();
                expect_same(shown, whole, what + (turns ? ", in turns" : ""));
            }
        }
    }
}

// Read this way a file holds every column's values and a binary column's transitions to its
// end, more than a whole read, which lets go of the time column and of each binary column's
// values as it takes their transitions. The transitions grow only while they fit in the memory:
// where they do not, the rest of the file is missing, with an error that says why.
TEST_F(CsvStreamTest, TransitionsThatDoNotFitEndTheReading) {
    const std::size_t late = 2 * csv_first_rows;
    test::write_file(path("f.csv"), table("time,b", kRows, [&](std::size_t i) {
                         return num(static_cast<double>(i)) +
                                (i >= late && i % 2 == 1 ? ",1" : ",0");
                     }));
    const ScopedPhysicalMemory memory(4'000'000);
    EXPECT_EQ(read("f.csv", false).nbsteps(), static_cast<std::int64_t>(kRows));
    const auto [shown, errors] = read_to_end("f.csv");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Reading the CSV file's binary columns to row "), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[0].find("more than this machine has (4.0 MB)"), std::string::npos)
        << errors[0];
    const model::Transitions& t = static_cast<const model::Bsig&>(*shown.at(0)).get_data();
    ASSERT_TRUE(t.back().value.is_nan());
    // The rows read at once stay, and those of the stretches that fitted.
    EXPECT_GE(t.back().step, static_cast<std::int64_t>(csv_first_rows));
    EXPECT_LE(t.back().step, static_cast<std::int64_t>(late) + 1);
}

} // namespace
} // namespace orv::formats
