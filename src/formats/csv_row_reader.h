#pragma once
// Splits CSV text into rows of fields with a dialect: quoted fields (doubled quotes inside),
// an optional skip of blanks after the delimiter, and any line-end convention (\n, \r\n, \r).
// A blank line is a row without fields. Used for the header, the sniffer's sample and files
// whose fields are quoted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::formats {

struct CsvDialect {
    char delimiter = ',';
    char quotechar = '"';
    bool doublequote = true;
    bool skipinitialspace = false;
    bool operator==(const CsvDialect&) const = default;
};

class CsvRowReader {
public:
    // The longest field accepted, as common CSV readers limit it.
    static constexpr std::size_t field_limit = 131072;

    CsvRowReader(std::string_view text, CsvDialect dialect);

    // Reads the next row into fields; false at the end of the text. Fails with ValueError on a
    // NUL character, a field longer than field_limit, or text ending inside a quoted field. Only
    // the first `keep` fields are kept (the others are counted: fields_read()), so that a row of
    // more fields than are needed costs no more than one of them.
    bool next(std::vector<std::string>& fields, std::size_t keep = SIZE_MAX);
    // The fields of the row read last (or being read when next() failed), kept or not.
    std::size_t fields_read() const { return fields_read_; }
    // Offset just past the last row read (after its line end).
    std::size_t position() const { return pos_; }
    // Whether the last row read ended with a line end (false for a last line cut short).
    bool row_terminated() const { return terminated_; }
    std::size_t row_number() const { return rows_; }

private:
    std::string_view text_;
    CsvDialect dialect_;
    std::size_t pos_ = 0;
    std::size_t rows_ = 0;
    std::size_t fields_read_ = 0;
    bool terminated_ = true;
};

} // namespace orv::formats
