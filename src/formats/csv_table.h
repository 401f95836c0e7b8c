#pragma once
// Reads a CSV file into columns of doubles: dialect and header detection, the "sep=X" line,
// the token rules, and a fast parser. The fast parser counts the rows first, allocates every
// column once without initialising it, and parses numbers straight into the columns, splitting
// the rows between two threads; files with quoted fields or old Mac line ends take a general
// row-by-row path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/csv_row_reader.h"
#include "formats/csv_tokens.h"
#include "formats/progress.h"

namespace orv::formats {

struct CsvColumn {
    std::string name;
    // One value per data row, exactly CsvTable::rows of them (uninitialised storage the
    // parser filled; it can become a signal's samples without a copy).
    std::shared_ptr<double[]> values;
    // The kind of the first data row's field (what the binary-column test looks at).
    ValueKind first_kind = ValueKind::Float;
};

struct CsvTable {
    CsvDialect dialect;
    bool detected_header = false; // what the detector said
    bool header = false;          // whether row 1 was taken as the header
    bool sep_line = false;        // the file started with "sep=X"
    std::size_t rows = 0;         // data rows
    std::vector<CsvColumn> columns;
};

// Rows parsed at once when a long file is opened before it is read (csv_stream.h), which decide
// what its columns are taken for.
inline constexpr std::size_t csv_first_rows = std::size_t(1) << 16;

struct CsvReadOptions {
    // Data of at least this many bytes is parsed by two threads, each taking one half. Only the
    // fuzz target sets it lower, so that small inputs reach the two-thread path.
    std::uint64_t split_bytes = std::uint64_t(4) << 20;
    // A long file opened before it is read (csv_stream.h): the rows parsed at once (two at
    // least; a file of no more rows is read whole) and the least bytes parsed in one go later (a
    // stretch of twice as many is shared by two threads). Only tests and the fuzz target set them
    // lower, so that small files are read that way, in many stretches.
    std::size_t stream_first_rows = csv_first_rows;
    std::uint64_t stream_batch_bytes = std::uint64_t(1) << 20;
};

class InputFile;

// The start of a CSV file as the reader takes it: the table without values (dialect, header,
// the columns' names and the kinds of their first values) and where the data rows start.
struct CsvLayout {
    CsvTable table;
    std::uint64_t data_start = 0;
    std::size_t data_line = 1; // the line of data_start (counted in line feeds)
    // The detection sample allows the fast parser: no quote character, no old Mac line end.
    bool fast = false;
};

// The heap bytes of the texts a read keeps for the table's columns: every name twice (the
// column's and its signal's) and the path in every signal's origin.
double column_text_bytes(const CsvTable& table, std::size_t path_size);

class CsvTableReader {
public:
    // Characters of the detection sample.
    static constexpr std::size_t sample_chars = 51200;

    // Reads the start of the file: fails as read() does for an undetectable dialect, fewer
    // than two rows, rows 1 and 2 of different lengths, text that is not UTF-8 or more columns
    // than fit in the memory (counted before they are held, csv_column_bytes each).
    static CsvLayout layout(const InputFile& file);

    // Reads the whole file. Fails with OSError when it cannot be read and with ValueError for
    // malformed content (undetectable dialect, fewer than two rows, "CSV headder != data ...",
    // text that is not UTF-8, a NUL character, an overlong field, a last line cut short) and for
    // a file whose columns, values, transitions or lines do not fit in the memory ("Reading ...
    // needs ... of memory, more than this machine has ...").
    static CsvTable read(const std::string& path, const Progress& progress = {},
                         const CsvReadOptions& options = {});
};

} // namespace orv::formats
