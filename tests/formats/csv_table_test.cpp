// Reading CSV files into columns: detection, the sep line, the fast and the general path, and
// malformed input that must fail with a clear error instead of crashing or hanging.
#include "formats/csv_table.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "formats/test_files.h"

namespace {

using orv::formats::CsvTable;
using orv::formats::CsvTableReader;
using orv::formats::ValueKind;

class CsvTableTest : public orv::test::TempDirTest {
protected:
    CsvTable read_text(const std::string& text) {
        const auto p = path("t.csv");
        orv::test::write_file(p, text);
        return CsvTableReader::read(p.string());
    }
    std::string error_of(const std::string& text) {
        try {
            read_text(text);
        } catch (const orv::ValueError& e) {
            return e.what();
        }
        return "no error";
    }
    static std::vector<double> column(const CsvTable& t, std::size_t c) {
        return {t.columns[c].values.get(), t.columns[c].values.get() + t.rows};
    }
    static std::vector<std::string> names(const CsvTable& t) {
        std::vector<std::string> n;
        for (const auto& c : t.columns) {
            n.push_back(c.name);
        }
        return n;
    }
};

TEST_F(CsvTableTest, WrittenExampleReadsBack) {
    const auto t = read_text("time,speed,valve\n0.0,0.0,False\n0.05,1.5,1\n0.1,2.25,1\n");
    EXPECT_TRUE(t.header);
    EXPECT_EQ(names(t), (std::vector<std::string>{"time", "speed", "valve"}));
    ASSERT_EQ(t.rows, 3u);
    EXPECT_EQ(column(t, 0), (std::vector<double>{0.0, 0.05, 0.1}));
    EXPECT_EQ(column(t, 1), (std::vector<double>{0.0, 1.5, 2.25}));
    EXPECT_EQ(column(t, 2), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(t.columns[0].first_kind, ValueKind::Float);
    EXPECT_EQ(t.columns[2].first_kind, ValueKind::Boolean);
}

TEST_F(CsvTableTest, SepLineSetsDelimiterAndIsNotARow) {
    for (const char* text : {"sep=,\ntime,a,b\n0.0,1.5,0\n0.05,2.5,1\n",
                             "sep=;\r\ntime;a;b\r\n0.0;1.5;0\r\n0.05;2.5;1\r\n",
                             "\xEF\xBB\xBFsep=,\ntime,a,b\n0.0,1.5,0\n0.05,2.5,1\n"}) {
        const auto t = read_text(text);
        EXPECT_TRUE(t.sep_line) << text;
        EXPECT_EQ(names(t), (std::vector<std::string>{"time", "a", "b"})) << text;
        ASSERT_EQ(t.rows, 2u) << text;
        EXPECT_EQ(column(t, 1), (std::vector<double>{1.5, 2.5})) << text;
        EXPECT_EQ(t.columns[2].first_kind, ValueKind::Integer) << text;
    }
}

TEST_F(CsvTableTest, HeaderRules) {
    // No header: names by column index.
    auto t = read_text("0,5.5\n1,6.5\n2.5,7.5\n");
    EXPECT_FALSE(t.header);
    EXPECT_EQ(names(t), (std::vector<std::string>{"col_0", "col_1"}));
    EXPECT_EQ(t.rows, 3u);
    EXPECT_EQ(t.columns[0].first_kind, ValueKind::Integer);
    // "time" in row 1 forces a header even when the detector says no (same lengths below).
    t = read_text("Time,abcd\n0,wxyz\n1,stuv\n");
    EXPECT_FALSE(t.detected_header);
    EXPECT_TRUE(t.header);
    EXPECT_EQ(t.rows, 2u);
}

TEST_F(CsvTableTest, ShortRowsAndBlankLinesGiveNaN) {
    const auto t = read_text("a,b,c\n1,2,3\n4,5\n\n7,8,9,10,11\n");
    ASSERT_EQ(t.rows, 4u);
    EXPECT_EQ(column(t, 0)[1], 4);
    EXPECT_TRUE(std::isnan(column(t, 2)[1]));
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_TRUE(std::isnan(column(t, c)[2]));
    }
    EXPECT_EQ(column(t, 2)[3], 9);
}

TEST_F(CsvTableTest, OutsideDialects) {
    // Decimal commas with semicolons.
    auto t = read_text("zeit;wert\n0;1,5\n1;2\n2;3,25\n");
    EXPECT_EQ(column(t, 1), (std::vector<double>{1.5, 2, 3.25}));
    // CRLF line ends with a byte-order mark.
    t = read_text("\xEF\xBB\xBFtime,v\r\n0,1.5\r\n1,2.5\r\n");
    EXPECT_EQ(names(t), (std::vector<std::string>{"time", "v"}));
    EXPECT_EQ(column(t, 1), (std::vector<double>{1.5, 2.5}));
    // Old Mac line ends.
    t = read_text("time,v\r0,1.5\r1,2.5\r");
    EXPECT_EQ(t.rows, 2u);
    EXPECT_EQ(column(t, 1), (std::vector<double>{1.5, 2.5}));
    // Quoted fields, one with a line break: the general path.
    t = read_text("\"time\",\"v\"\n\"a\nb\",\"1,5\"\n\"c\",2\n");
    EXPECT_EQ(names(t), (std::vector<std::string>{"time", "v"}));
    ASSERT_EQ(t.rows, 2u);
    EXPECT_EQ(column(t, 1), (std::vector<double>{1.5, 2}));
    // Blanks after delimiters.
    t = read_text("t, a\n0, '3,5'\n1, 2\n");
    EXPECT_EQ(column(t, 1), (std::vector<double>{3.5, 2}));
}

TEST_F(CsvTableTest, MalformedFilesFailClearly) {
    std::string mostly_two = "a,b\n1,2,3\n";
    for (int i = 0; i < 30; ++i) {
        mostly_two += "4,5\n";
    }
    EXPECT_EQ(error_of(mostly_two), "CSV headder != data\n ['a', 'b'] != ['1', '2', '3']\n2  3");
    EXPECT_EQ(error_of("sep=,\ntime,a,b\n"), "CSV file has fewer than two rows");
    EXPECT_EQ(error_of("a,b\n"), "CSV file has fewer than two rows");
    EXPECT_EQ(error_of(""), "Could not determine delimiter");
    EXPECT_EQ(error_of("hello\nworld\n"), "Could not determine delimiter");
    // A file cut in the middle of its last line.
    EXPECT_EQ(error_of("a,b,c\n1,2,3\n4,5"),
              "CSV file ends in the middle of a line: the last line has 2 of 3 fields");
    EXPECT_EQ(error_of("\"a\",\"b\"\n\"1\",\"2\"\n\"3\",\"4"), "unexpected end of data");
    // Not UTF-8: in the header, in a value, in a field beyond the columns.
    EXPECT_EQ(error_of("a\xff,b\n1,2\n3,4\n"),
              "'utf-8' codec can't decode byte 0xff in position 1: invalid start byte");
    EXPECT_EQ(error_of("a,b\n1,2\n3,\xc3(\n"),
              "'utf-8' codec can't decode byte 0xc3 in position 10: invalid continuation byte");
    EXPECT_EQ(error_of("a,b\n1,2\n3,4,\xe2\x82\n"),
              "'utf-8' codec can't decode byte 0xe2 in position 12: invalid continuation byte");
    EXPECT_EQ(error_of(std::string("a,b\n1,2\n3,4\0\n", 13)), "line contains NUL");
    // An endless line of garbage without delimiter.
    EXPECT_EQ(error_of("a,b\n1,2\n" + std::string(300000, 'x') + "\n"),
              "field larger than field limit (131072)");
}

TEST_F(CsvTableTest, RandomGarbageNeverCrashes) {
    std::mt19937 rng(42);
    for (int i = 0; i < 200; ++i) {
        std::string bytes(static_cast<std::size_t>(rng() % 400), '\0');
        for (char& c : bytes) {
            // Mostly CSV-ish characters, with some arbitrary bytes.
            const char alphabet[] = "0123456789.,;\n\r\"' -eETrueFalsN";
            c = rng() % 8 == 0 ? static_cast<char>(rng()) : alphabet[rng() % (sizeof alphabet - 1)];
        }
        try {
            const auto t = read_text(bytes);
            for (const auto& col : t.columns) {
                EXPECT_NE(col.values, nullptr);
            }
        } catch (const orv::Error&) {
        }
    }
}

TEST_F(CsvTableTest, LargeFileSplitsBetweenThreadsAndKeepsOrder) {
    // About 8 MB: both threads parse a part; row order and values must match the text.
    std::string text = "time,a,b\n";
    const std::size_t rows = 300000;
    text.reserve(rows * 30);
    for (std::size_t i = 0; i < rows; ++i) {
        text +=
            std::to_string(i) + "," + std::to_string(i * 0.5) + "," + (i % 3 ? "1" : "0") + "\n";
    }
    auto t = read_text(text);
    ASSERT_EQ(t.rows, rows);
    auto a = column(t, 1);
    for (std::size_t i = 0; i < rows; i += 997) {
        ASSERT_EQ(column(t, 0)[i], double(i));
        ASSERT_EQ(a[i], i * 0.5);
    }
    EXPECT_EQ(a.back(), (rows - 1) * 0.5);

    // A quoted field late in the file (beyond the sample) switches to the general path with the
    // same result.
    const std::string quoted = text + "\"300000\",\"150000\",1\n";
    t = read_text(quoted);
    ASSERT_EQ(t.rows, rows + 1);
    EXPECT_EQ(column(t, 1)[rows], 150000);
    EXPECT_EQ(column(t, 1)[rows - 1], (rows - 1) * 0.5);

    // A bad byte in the second half is reported with its position.
    std::string bad = text;
    bad[bad.size() - 5] = '\xfe';
    EXPECT_NE(
        error_of(bad).find("can't decode byte 0xfe in position " + std::to_string(bad.size() - 5)),
        std::string::npos);
}

// Small files parsed by two threads (a split threshold of one byte) give what one thread gives:
// the same values in order, and of two faults the one that comes first in the file.
TEST_F(CsvTableTest, TwoThreadsAgreeWithOneOnSmallFiles) {
    const std::string rows = "1,2\n3,4\n5,6\n7,8\n9,10\n11,12\n";
    const std::string cases[] = {
        "a,b\n" + rows,
        "a,b\n" + rows + "13,\"14\"\n",              // a quote in the second half: general path
        "a,b\n1,x\n" + rows,                         // a token that is not a number
        "a,b\n" + rows + "13,1\xff\n",               // bad byte in the second half
        "a,b\n1,\xfe\n" + rows + "13,1\xff\n",       // in both halves: the first one counts
        "a,b\n" + rows + std::string("13,1\0\n", 6), // NUL in the second half
        "a,b\n" + rows + "13",                       // last line cut short
    };
    const auto outcome = [&](const std::string& text, std::uint64_t split) {
        const auto p = path("t.csv");
        orv::test::write_file(p, text);
        try {
            const CsvTable t = CsvTableReader::read(p.string(), {}, {split});
            std::string values;
            for (std::size_t c = 0; c < t.columns.size(); ++c) {
                for (const double v : column(t, c)) {
                    values += std::to_string(v) + " ";
                }
            }
            return values;
        } catch (const orv::Error& e) {
            return std::string("error: ") + e.what();
        }
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(outcome(text, 1), outcome(text, orv::formats::CsvReadOptions{}.split_bytes))
            << text;
    }
}

TEST_F(CsvTableTest, ProgressIsReportedAndCheap) {
    std::string text = "time,a\n";
    for (int i = 0; i < 200000; ++i) {
        text += std::to_string(i) + ",1.5\n";
    }
    const auto p = path("p.csv");
    orv::test::write_file(p, text);
    int calls = 0;
    std::int64_t last = -1;
    const auto t = CsvTableReader::read(
        p.string(), [&](const std::string& msg, std::int64_t cur, std::int64_t total, bool events) {
            ++calls;
            EXPECT_EQ(msg, "reading csv file");
            EXPECT_EQ(total, 200000);
            EXPECT_GE(cur, last);
            EXPECT_TRUE(events);
            last = cur;
        });
    EXPECT_EQ(t.rows, 200000u);
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, 10);
}

TEST_F(CsvTableTest, MissingFileIsOSError) {
    EXPECT_THROW(CsvTableReader::read(path("none.csv").string()), orv::OSError);
    EXPECT_THROW(CsvTableReader::read(dir_.string()), orv::OSError);
}

} // namespace
