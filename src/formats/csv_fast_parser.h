#pragma once
// The parts of the fast CSV parser that the whole read (csv_table.cpp) and the read in order
// while the signals are shown (csv_stream.cpp) share: counting rows and parsing the rows of a
// byte range straight into columns of doubles. The fast parser takes
// files without quoted fields and without old Mac line ends; it throws NeedGeneralPath when it
// meets either.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "formats/csv_row_reader.h"
#include "formats/read_at.h"
#include "model/transitions.h"

namespace orv::formats {

// The start of the line after the first line feed at or after `at` (the file's size when there
// is none).
std::uint64_t next_line_start(const InputFile& file, std::uint64_t at);

// Rows of [begin, end): its line feeds, and one more when its last byte is not one.
std::size_t count_rows(const InputFile& file, std::uint64_t begin, std::uint64_t end);

// The same, and whether the range needs the general path: a quote character in it, or a
// carriage return not followed by a line feed (an old Mac line end).
struct RowCount {
    std::size_t rows = 0;
    bool needs_general_path = false;
};
RowCount count_rows_checked(const InputFile& file, std::uint64_t begin, std::uint64_t end,
                            char quotechar);

// What a column of a CSV file costs besides its values and texts, in bytes: its descriptor, its
// fields while the first rows are read, its signal with the signal's summaries and, read in order
// while shown (csv_stream.h), the column's storage and the source of its samples. Measured on
// files of 100,000 columns (about 1,150 and 1,550 bytes at the most, during the read).
inline constexpr double csv_column_bytes = 1200;
inline constexpr double csv_stream_column_bytes = 1600;
// A transition of a binary column.
inline constexpr double csv_transition_bytes = sizeof(model::Transition);

// The heap bytes of a text held in a std::string (none for a short one).
double string_bytes(std::size_t size);

// What a read holds for a table: the values of `rows` rows of `columns` columns, `per_column`
// bytes for every column and `other` bytes (names, text held while reading, transitions).
double table_bytes(std::size_t rows, std::size_t columns, double per_column, double other);
// Fails with ValueError "Reading the CSV file's R rows x C columns needs ... of memory, more than
// this machine has (...)" (or "... C columns ..." for no rows) unless table_bytes() fit in the
// memory; returns them.
double check_memory(std::size_t rows, std::size_t columns, double per_column, double other);

// Where the parser puts the values: one column of doubles per CSV column, indexed by row.
struct CsvParseTarget {
    CsvDialect dialect;
    std::vector<double*> columns;
    std::size_t ncols = 0;
    // The file's line of row 0 (for messages), and what the read holds besides the parsers'
    // buffers: a line longer than a buffer makes it larger only while both fit in the memory.
    std::size_t first_line = 1;
    double held_bytes = 0;
};

// Thrown inside the fast parser when the file needs the general path after all.
struct NeedGeneralPath {};

// ValueError "CSV file ends in the middle of a line: ...".
[[noreturn]] void fail_truncated(std::size_t fields, std::size_t columns);

// Parses the rows [first_row, first_row + rows) found in the bytes [begin, end) of the file.
// Fails with ValueError for malformed text (a NUL, an overlong field, text that is not UTF-8,
// a last line cut short in the last part) and when the range holds another number of rows
// ("CSV file changed while it was read").
class CsvPartParser {
public:
    // Rows between calls of the tick.
    static constexpr std::size_t progress_every = std::size_t(1) << 16;

    CsvPartParser(const InputFile& file, const CsvParseTarget& target, std::uint64_t begin,
                  std::uint64_t end, std::size_t first_row, std::size_t rows, bool last_part)
        : file_(file)
        , target_(target)
        , begin_(begin)
        , end_(end)
        , row_(first_row)
        , row_end_(first_row + rows)
        , last_part_(last_part) {}

    std::size_t rows_done() const { return done_.load(std::memory_order_relaxed); }

    // Parses the whole part; calls tick every progress_every rows.
    template <class Tick>
    void run(const Tick& tick);
    void run() {
        run([] {});
    }

private:
    // A field the plain number parser did not take: validate it and apply the token rules.
    double general_value(const char* p, const char* fe) const;
    // Parses one line starting at p; returns the start of the next line.
    const char* parse_line(const char* p, const char* bound, bool& short_row,
                           std::size_t& fields) const;
    [[noreturn]] static void changed();
    // Fails unless a buffer of twice `cap` bytes fits in the memory beside the one it replaces.
    void grow_check(std::size_t cap) const;

    static constexpr std::size_t block_size = std::size_t(8) << 20;

    const InputFile& file_;
    const CsvParseTarget& target_;
    std::uint64_t begin_;
    std::uint64_t end_;
    std::size_t row_;
    std::size_t row_end_;
    bool last_part_;
    std::uint64_t buf_offset_ = 0;
    const char* buf_start_ = nullptr;
    std::atomic<std::size_t> done_{0};
};

template <class Tick>
void CsvPartParser::run(const Tick& tick) {
    // A part smaller than the block needs no more room than itself (and one line more).
    std::size_t cap = static_cast<std::size_t>(
        std::min<std::uint64_t>(block_size, std::max<std::uint64_t>(end_ - begin_, 4096)));
    auto buf = std::make_unique_for_overwrite<char[]>(cap);
    std::size_t have = 0;
    std::uint64_t off = begin_;
    std::size_t next_tick = progress_every;
    std::size_t local = 0;
    while (true) {
        if (have == cap) { // one line longer than the buffer
            grow_check(cap);
            auto bigger = std::make_unique_for_overwrite<char[]>(cap * 2);
            std::memcpy(bigger.get(), buf.get(), have);
            buf = std::move(bigger);
            cap *= 2;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(cap - have, end_ - off));
        const std::size_t got = file_.read_at(buf.get() + have, want, off);
        if (got < want) {
            changed();
        }
        buf_offset_ = off - have;
        off += got;
        have += got;
        const bool eof = off >= end_;
        const char* p = buf.get();
        const char* e = p + have;
        // Complete lines only, unless this is the end of the part.
        const char* bound = e;
        if (!eof) {
            const void* last_nl = ::memrchr(p, '\n', have);
            bound = last_nl != nullptr ? static_cast<const char*>(last_nl) + 1 : p;
        }
        buf_start_ = p;
        while (p < bound) {
            if (row_ >= row_end_) {
                changed();
            }
            bool short_row = false;
            std::size_t fields = 0;
            const char* next = parse_line(p, bound, short_row, fields);
            if (next == bound && eof && last_part_ && bound[-1] != '\n' && bound[-1] != '\r' &&
                short_row) {
                fail_truncated(fields, target_.ncols);
            }
            p = next;
            ++row_;
            if (++local == next_tick) {
                done_.store(local, std::memory_order_relaxed);
                tick();
                next_tick += progress_every;
            }
        }
        if (eof) {
            break;
        }
        have = static_cast<std::size_t>(e - p);
        std::memmove(buf.get(), p, have);
    }
    done_.store(local, std::memory_order_relaxed);
    if (row_ != row_end_) {
        changed();
    }
}

} // namespace orv::formats
