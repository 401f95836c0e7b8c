// What a CSV file would hold is counted before it is held: columns with their signals, values,
// transitions, text read whole, a line longer than the parser's buffer. A file that does not fit
// in the memory is refused with what it needs and what the machine has; with enough memory the
// same file reads (or fails for what else is wrong with it).
#include <cstdlib>
#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/address_space.h"
#include "formats/csv_reader.h"
#include "formats/test_files.h"
#include "model/signal_container.h"

namespace orv::formats {
namespace {

class CsvMemoryTest : public test::TempDirTest {
protected:
    // The read's error, or "" when it reads.
    std::string outcome(const std::string& text) {
        test::write_file(path("m.csv"), text);
        try {
            model::SignalContainer c;
            read_csv_file(path("m.csv").string(), c);
        } catch (const ValueError& e) {
            return e.what();
        }
        return "";
    }
};

std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

std::string rows(const std::string& header, std::size_t n,
                 const std::function<std::string(std::size_t)>& row) {
    std::string out = header + "\n";
    for (std::size_t i = 0; i < n; ++i) {
        out += row(i) + "\n";
    }
    return out;
}

TEST_F(CsvMemoryTest, WhatDoesNotFitIsRefusedBeforeItIsHeld) {
    const std::size_t columns = 20000;
    std::string wide = "c0";
    for (std::size_t c = 1; c < columns; ++c) {
        wide += ",c" + std::to_string(c);
    }
    wide += "\n" + repeat("1.5,", columns - 1) + "1.5\n" + repeat("2.5,", columns - 1) + "2.5\n";
    const struct {
        const char* name;
        std::string text;
        std::uint64_t memory;
        std::string refusal;     // how the message starts
        std::string with_enough; // the outcome with enough memory
    } cases[] = {
        // One line of two million fields is refused while only its start is read (it would be
        // refused for having one row only once all of it is held).
        {"one endless line of fields", repeat("1,", 2'000'000), 64'000'000,
         "Reading line 1 of the CSV file, with at least ", "CSV file has fewer than two rows"},
        {"20,000 columns of two rows", wide, 16'000'000,
         "Reading the CSV file's 20000 columns needs 2", ""},
        // 100,000 rows: 1.6 MB of values fit, the 2.4 MB of transitions of the binary column do
        // not (the time column's values are let go first).
        {"a binary column of many transitions",
         rows("t,b", 100'000, [](std::size_t i) { return fmt::format("{},{}", i, i % 2); }),
         3'000'000,
         "Reading the CSV file's 100000 rows x 2 columns with the 100000 transitions "
         "of column 2 needs 3.2 MB",
         ""},
        // Quoted fields: the text is read whole, and held with the values.
        {"quoted fields",
         rows("\"t\",\"a\"", 100'000,
              [](std::size_t i) { return fmt::format("\"{}\",\"1.5\"", i); }),
         2'500'000, "Reading the CSV file's 100000 rows x 2 columns needs ", ""},
        // A line longer than the parser's buffer of 8 MiB makes it larger only while it fits.
        {"a line of nine million bytes", "a,b\n1,2\n" + repeat("3,", 4'500'000) + "\n", 16'000'000,
         "Reading line 3 of the CSV file, longer than 8.4 MB, needs 25.", ""},
    };
    for (const auto& c : cases) {
        {
            const ScopedPhysicalMemory memory(c.memory);
            const std::string refused = outcome(c.text);
            EXPECT_EQ(refused.rfind(c.refusal, 0), 0u) << c.name << ": " << refused;
            EXPECT_NE(refused.find(fmt::format(" of memory, more than this machine has ({})",
                                               byte_size_text(c.memory))),
                      std::string::npos)
                << c.name << ": " << refused;
        }
        const ScopedPhysicalMemory enough(std::uint64_t(16) << 30);
        EXPECT_EQ(outcome(c.text), c.with_enough) << c.name;
    }
}

// A row with many more fields than the header costs no more than the header's: the fields past
// the columns are only counted. Checked for quoted fields (the row reader) in a process whose
// address space is bounded.
TEST_F(CsvMemoryTest, FieldsPastTheColumnsCostNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::write_file(path("wide.csv"),
                     "\"a\",\"b\"\n1,2\n" + repeat("3,", std::size_t(16) << 20) + "\n5,6\n");
    const std::string file = path("wide.csv").string();
    EXPECT_EXIT(
        {
            orv::test::bound_address_space(std::size_t(160) << 20);
            model::SignalContainer c;
            read_csv_file(file, c);
            std::exit(c.nbsteps() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Rows 1 and 2 of different lengths: the message shows the first fields of each.
TEST_F(CsvMemoryTest, AMismatchOfLongRowsShowsTheirStart) {
    EXPECT_EQ(outcome("a,b\n" + repeat("1,", 999) + "1\n" + repeat("4,5\n", 30)),
              "CSV headder != data\n ['a', 'b'] != ['1', '1', '1', '1', '1', '1', '1', '1', '1', "
              "'1', '1', '1', '1', '1', '1', '1', '1', '1', '1', '1', ...]\n2  1000");
}

} // namespace
} // namespace orv::formats
