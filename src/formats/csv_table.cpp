#include "formats/csv_table.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <optional>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"
#include "base/physical_memory.h"
#include "formats/csv_fast_parser.h"
#include "formats/csv_sniffer.h"
#include "formats/large_buffer.h"
#include "formats/parallel.h"
#include "formats/utf8.h"

namespace orv::formats {

namespace {

constexpr std::size_t progress_every = CsvPartParser::progress_every;
const std::string progress_message = "reading csv file";

// --- texts of messages ---

// The first fields of a row in list form, ['a', 'b']; a row of more fields ends with "...".
std::string py_list_repr(const std::vector<std::string>& fields) {
    constexpr std::size_t shown = 20;
    std::string out = "[";
    for (std::size_t i = 0; i < std::min(fields.size(), shown); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += repr_str(fields[i]);
    }
    return out + (fields.size() > shown ? ", ...]" : "]");
}

// --- the start of the file: sep line, detection sample, rows 1 and 2 ---

struct Head {
    std::string bytes;     // the first bytes of the file
    bool whole = false;    // bytes holds the whole file
    std::size_t start = 0; // after the byte-order mark and the "sep=X" line
    std::optional<char> sep;
};

void load_head(const InputFile& file, Head& head, std::size_t want) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, file.size()));
    head.bytes.resize(n);
    head.bytes.resize(file.read_at(head.bytes.data(), n, 0));
    head.whole = head.bytes.size() >= file.size();
}

// Offset of the end of the sample: sample_chars characters (not bytes) from start.
std::size_t sample_end(const std::string& bytes, std::size_t start, std::size_t chars) {
    std::size_t i = start;
    std::size_t seen = 0;
    while (i < bytes.size()) {
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            if (seen == chars) {
                break;
            }
            ++seen;
        }
        ++i;
    }
    return i;
}

// The first n lines of the text (line ends included).
std::string_view first_lines(std::string_view text, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n && pos < text.size(); ++i) {
        const std::size_t e = text.find_first_of("\r\n", pos);
        if (e == std::string_view::npos) {
            return text;
        }
        pos = e + 1;
        if (text[e] == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return text.substr(0, pos);
}

struct Detection {
    CsvDialect dialect;
    bool has_header = false;
};

// The dialect and the header of the sample, else of the first two lines. `check(dialect, stable)`
// runs before the header test reads the first row's fields (stable: the dialect is the sample's,
// which more of the file does not change); its errors stand.
template <class Check>
Detection detect(std::string_view sample, std::string_view two_lines, std::optional<char> sep,
                 const Check& check) {
    std::optional<CsvDialect> d;
    try {
        d = CsvSniffer::sniff(sample, sep);
    } catch (const ValueError&) {
    }
    if (d) {
        check(*d, true);
        try {
            return {*d, CsvSniffer::has_header(sample, *d)};
        } catch (const ValueError&) {
        }
    }
    const CsvDialect from_lines = CsvSniffer::sniff(two_lines, sep);
    check(from_lines, false);
    return {from_lines, CsvSniffer::has_header(two_lines, from_lines)};
}

// Rows 1 and 2 of the text counted, not kept: row 1's fields (so far, when it is cut or fails)
// and whether both rows end within the text. `error_inside` tells a row that fails before the
// end of the text (a NUL, an overlong field) from one the end of the text cuts.
struct FirstRows {
    std::size_t fields = 0;
    bool row1_complete = false;
    bool complete = false;
    bool error_inside = false;
    std::size_t row1_bytes = 0;
};

FirstRows count_first_rows(std::string_view text, const CsvDialect& dialect) {
    CsvRowReader reader(text, dialect);
    std::vector<std::string> none;
    FirstRows out;
    try {
        reader.next(none, 0);
        out.fields = reader.fields_read();
        out.row1_bytes = reader.position();
        out.row1_complete = reader.row_terminated();
        const bool row2 = out.row1_complete && reader.next(none, 0);
        out.complete = out.row1_complete && (!row2 || reader.row_terminated());
    } catch (const ValueError&) {
        if (!out.row1_complete) {
            out.fields = reader.fields_read();
        }
        out.complete = false;
        out.error_inside = reader.position() < text.size();
    }
    return out;
}

bool fast_path_possible(const CsvDialect& d, std::string_view sample) {
    const auto del = static_cast<unsigned char>(d.delimiter);
    // A delimiter that can be part of a number would be swallowed by the number parser.
    if (std::isalnum(del) != 0 || del == '.' || del == '+' || del == '-' || del == '\n' ||
        del == '\r' || del == '\0' || del >= 0x80) {
        return false;
    }
    if (sample.find(d.quotechar) != std::string_view::npos) {
        return false;
    }
    // Old Mac line ends: a carriage return not followed by a line feed.
    for (std::size_t i = sample.find('\r'); i != std::string_view::npos;
         i = sample.find('\r', i + 1)) {
        if (i + 1 < sample.size() && sample[i + 1] != '\n') {
            return false;
        }
    }
    return true;
}

// Returns false when the file needs the general path.
bool parse_fast(const InputFile& file, const CsvLayout& layout, CsvTable& table,
                const Progress& progress, std::uint64_t split_bytes) {
    const std::uint64_t data_start = layout.data_start;
    const std::uint64_t size = file.size();
    const std::size_t ncols = table.columns.size();
    if (data_start >= size) {
        table.rows = 0;
        for (auto& col : table.columns) {
            col.values = allocate_doubles(0);
        }
        return true;
    }
    // Split the data into two parts at a line start near the middle.
    std::uint64_t split = size;
    if (size - data_start >= split_bytes && worker_threads() > 1) {
        split = next_line_start(file, data_start + (size - data_start) / 2);
    }
    const bool two = split < size;

    // Count rows of both parts at once.
    std::size_t rows1 = 0;
    std::size_t rows2 = 0;
    if (two) {
        run_parallel(2, [&](std::size_t part) {
            if (part == 0) {
                rows1 = count_rows(file, data_start, split);
            } else {
                rows2 = count_rows(file, split, size);
            }
        });
    } else {
        rows1 = count_rows(file, data_start, size);
    }
    const std::size_t rows = rows1 + rows2;

    CsvParseTarget ctx;
    ctx.dialect = table.dialect;
    ctx.ncols = ncols;
    ctx.first_line = layout.data_line;
    ctx.held_bytes =
        check_memory(rows, ncols, csv_column_bytes, column_text_bytes(table, file.path().size()));
    for (auto& col : table.columns) {
        col.values = allocate_doubles(rows);
        ctx.columns.push_back(col.values.get());
    }
    table.rows = rows;

    CsvPartParser first(file, ctx, data_start, two ? split : size, 0, rows1, !two);
    if (!two) {
        try {
            first.run([&] {
                if (progress) {
                    progress(progress_message, static_cast<std::int64_t>(first.rows_done()),
                             static_cast<std::int64_t>(rows), true);
                }
            });
        } catch (const NeedGeneralPath&) {
            return false;
        }
        return true;
    }
    CsvPartParser second(file, ctx, split, size, rows1, rows2, true);
    // What comes first in the file is reported: the second part runs to its end unless the
    // first one ended early (an error, the general path needed, a cancelled read), which
    // makes the second part's work useless.
    std::exception_ptr errors[2];
    bool needs_general[2] = {false, false};
    std::atomic<bool> first_ended_early{false};
    struct SecondStopped {};
    run_parallel(2, [&](std::size_t part) {
        try {
            if (part == 0) { // on this thread: it alone reports progress
                first.run([&] {
                    if (progress) {
                        progress(progress_message,
                                 static_cast<std::int64_t>(first.rows_done() + second.rows_done()),
                                 static_cast<std::int64_t>(rows), true);
                    }
                });
            } else {
                second.run([&] {
                    if (first_ended_early) {
                        throw SecondStopped{};
                    }
                });
            }
        } catch (const SecondStopped&) {
        } catch (const NeedGeneralPath&) {
            needs_general[part] = true;
            first_ended_early = first_ended_early || part == 0;
        } catch (...) {
            errors[part] = std::current_exception();
            first_ended_early = first_ended_early || part == 0;
        }
    });
    for (std::size_t part = 0; part < 2; ++part) {
        if (needs_general[part]) {
            return false;
        }
        if (errors[part]) {
            std::rethrow_exception(errors[part]);
        }
    }
    return true;
}

// --- the general path ---

void parse_general(const InputFile& file, std::uint64_t data_start, CsvTable& table,
                   const Progress& progress) {
    const std::uint64_t size = file.size();
    const std::size_t ncols = table.columns.size();
    for (CsvColumn& col : table.columns) {
        col.values.reset(); // what the fast parser may have filled
    }
    const double texts = column_text_bytes(table, file.path().size());
    // The text is held whole while it is read: with the columns, it must fit before it is read,
    // and with the values once the rows are counted.
    const auto text_size = static_cast<std::size_t>(size - std::min(size, data_start));
    require_memory(table_bytes(0, ncols, csv_column_bytes, static_cast<double>(text_size) + texts),
                   fmt::format("Reading the CSV file's {} of text with quoted fields",
                               byte_size_text(static_cast<double>(text_size))));
    std::string text(text_size, '\0');
    if (file.read_at(text.data(), text.size(), data_start) != text.size()) {
        throw ValueError("CSV file changed while it was read");
    }
    check_utf8(text, data_start);
    // Two passes over the text: the rows counted, then parsed into columns of their length.
    const auto tick = [&](std::size_t pass, const CsvRowReader& reader, std::size_t row) {
        if ((row + 1) % progress_every == 0 && progress) {
            progress(progress_message,
                     static_cast<std::int64_t>(pass * text.size() + reader.position()),
                     static_cast<std::int64_t>(2 * text.size()), true);
        }
    };
    std::vector<std::string> fields;
    std::size_t rows = 0;
    {
        CsvRowReader counter(text, table.dialect);
        while (counter.next(fields, 0)) {
            tick(0, counter, rows++);
        }
    }
    check_memory(rows, ncols, csv_column_bytes, static_cast<double>(text_size) + texts);
    table.rows = rows;
    for (CsvColumn& col : table.columns) {
        col.values = allocate_doubles(rows);
    }
    CsvRowReader reader(text, table.dialect);
    for (std::size_t row = 0; row < rows && reader.next(fields, ncols); ++row) {
        if (!reader.row_terminated() && fields.size() < ncols) {
            fail_truncated(fields.size(), ncols);
        }
        for (std::size_t c = 0; c < ncols; ++c) {
            table.columns[c].values[row] =
                c < fields.size() ? parse_token(fields[c]).value : missing_value;
        }
        tick(1, reader, row);
    }
}

} // namespace

double column_text_bytes(const CsvTable& table, std::size_t path_size) {
    double bytes = static_cast<double>(table.columns.size()) * string_bytes(path_size);
    for (const CsvColumn& col : table.columns) {
        bytes += 2.0 * string_bytes(col.name.size());
    }
    return bytes;
}

CsvLayout CsvTableReader::layout(const InputFile& file) {
    Head head;
    std::size_t want = 256 * 1024;
    load_head(file, head, want);

    // Byte-order mark and the spreadsheet's "sep=X" line.
    if (head.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        head.start = 3;
    }
    CsvTable table;
    if (head.bytes.compare(head.start, 4, "sep=") == 0 && head.bytes.size() > head.start + 4) {
        const std::size_t after = head.start + 5;
        const bool line_end =
            after == head.bytes.size() || head.bytes[after] == '\n' || head.bytes[after] == '\r';
        const char d = head.bytes[head.start + 4];
        if (line_end && d != '\n' && d != '\r' && d != '\0' &&
            static_cast<unsigned char>(d) < 0x80) {
            head.sep = d;
            table.sep_line = true;
            head.start = after;
            if (after < head.bytes.size() && head.bytes[after] == '\r') {
                ++head.start;
            }
            if (head.start < head.bytes.size() && head.bytes[head.start] == '\n') {
                ++head.start;
            }
        }
    }

    // Rows 1 and 2, read with the detected dialect; load more of the file while they are cut.
    std::vector<std::string> row1;
    std::vector<std::string> row2;
    bool have_row2 = false;
    std::size_t row2_fields = 0;
    std::size_t after_row1 = 0;
    Detection det;
    const std::size_t row1_line = table.sep_line ? 2 : 1;
    while (true) {
        const std::string_view all(head.bytes);
        const std::size_t send = sample_end(head.bytes, head.start, sample_chars);
        const std::string_view sample = all.substr(head.start, send - head.start);
        check_utf8(sample, head.start);
        // Row 1's fields become columns: they are counted against the memory before anything
        // holds them, and while rows 1 and 2 go on past what is read, what is read so far and
        // four times as much must fit.
        bool counted_complete = false;
        bool final_error = false;
        const auto check = [&](const CsvDialect& dialect, bool stable) {
            const FirstRows first = count_first_rows(all.substr(head.start), dialect);
            counted_complete = first.complete;
            final_error = stable && first.error_inside;
            const bool more = !first.complete && !head.whole && !final_error;
            const double text = static_cast<double>(head.bytes.size()) * (more ? 5.0 : 1.0);
            if (first.row1_complete) {
                check_memory(0, first.fields, csv_column_bytes,
                             text + 2.0 * static_cast<double>(first.row1_bytes) +
                                 static_cast<double>(first.fields) *
                                     string_bytes(file.path().size()));
            } else {
                require_memory(static_cast<double>(first.fields) * csv_column_bytes + text,
                               fmt::format("Reading line {} of the CSV file, with at least {} "
                                           "fields,",
                                           row1_line, first.fields));
            }
        };
        det = detect(sample, first_lines(all.substr(head.start), 2), head.sep, check);
        if (!counted_complete && !head.whole && !final_error) {
            want *= 4;
            load_head(file, head, want);
            continue;
        }
        CsvRowReader reader(all.substr(head.start), det.dialect);
        bool complete = true;
        try {
            if (!reader.next(row1)) {
                row1.clear();
            }
            after_row1 = head.start + reader.position();
            complete = reader.row_terminated();
            // Row 2's fields beyond the columns count only, a few of them for the message.
            have_row2 = complete && reader.next(row2, std::max<std::size_t>(row1.size(), 21));
            row2_fields = reader.fields_read();
            complete = complete && (!have_row2 || reader.row_terminated());
        } catch (const ValueError&) {
            if (head.whole || final_error) {
                throw;
            }
            complete = false;
        }
        if (complete || head.whole) {
            break;
        }
        want *= 4;
        load_head(file, head, want);
    }
    check_utf8(std::string_view(head.bytes).substr(0, after_row1));
    table.dialect = det.dialect;
    table.detected_header = det.has_header;
    log::get("csv")->debug("dialect: delimiter {} quotechar {} doublequote {} skipinitialspace "
                           "{}, has header: {}, delimiter: {}",
                           repr_str(std::string(1, det.dialect.delimiter)),
                           repr_str(std::string(1, det.dialect.quotechar)), det.dialect.doublequote,
                           det.dialect.skipinitialspace, det.has_header ? "True" : "False",
                           repr_str(std::string(1, det.dialect.delimiter)));

    table.header = det.has_header;
    for (const auto& f : row1) {
        if (f == "time" || f == "TIME" || f == "Time") {
            table.header = true;
        }
    }
    if (!have_row2) {
        throw ValueError("CSV file has fewer than two rows");
    }
    if (row1.size() != row2_fields) {
        throw ValueError(fmt::format("CSV headder != data\n {} != {}\n{}  {}", py_list_repr(row1),
                                     py_list_repr(row2), row1.size(), row2_fields));
    }
    if (row1.empty()) {
        throw ValueError("CSV file has no columns");
    }
    const std::vector<std::string>& first_data = table.header ? row2 : row1;
    table.columns.resize(row1.size());
    for (std::size_t c = 0; c < row1.size(); ++c) {
        table.columns[c].name = table.header ? row1[c] : "col_" + std::to_string(c);
        table.columns[c].first_kind = parse_token(first_data[c]).kind;
    }

    CsvLayout out;
    out.data_start = table.header ? after_row1 : head.start;
    out.data_line =
        1 + static_cast<std::size_t>(
                std::count(head.bytes.begin(),
                           head.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                                    out.data_start, head.bytes.size())),
                           '\n'));
    const std::size_t send = sample_end(head.bytes, head.start, sample_chars);
    const std::string_view sample =
        std::string_view(head.bytes).substr(head.start, send - head.start);
    out.fast = fast_path_possible(table.dialect, sample);
    out.table = std::move(table);
    return out;
}

CsvTable CsvTableReader::read(const std::string& path, const Progress& progress,
                              const CsvReadOptions& options) {
    const InputFile file(path);
    CsvLayout layout = CsvTableReader::layout(file);
    CsvTable& table = layout.table;
    if (!layout.fast || !parse_fast(file, layout, table, progress, options.split_bytes)) {
        parse_general(file, layout.data_start, table, progress);
    }
    return std::move(table);
}

} // namespace orv::formats
