#pragma once
// Guesses the dialect of a CSV sample (delimiter, quote character, blanks after delimiters) and
// whether its first row is a header.
//
// Delimiter: the character that occurs equally often on the sample's lines. For every
// candidate the most common per-line count is its expected frequency; the candidate qualifies
// when the lines meeting it, less the lines missing it, make up at least 90 % of the lines.
// When several qualify, comma, tab, semicolon, blank and colon are preferred in this order.
// Quote character: a " or ' that encloses whole fields. Header: the first row counts as a
// header when more of its fields differ in kind from the values below them (text above numbers,
// text of another length above text of one length) than agree.

#include <optional>
#include <string_view>

#include "formats/csv_row_reader.h"

namespace orv::formats {

class CsvSniffer {
public:
    // The dialect of the sample; with `delimiter` given only the quoting is guessed. Fails with
    // ValueError "Could not determine delimiter".
    static CsvDialect sniff(std::string_view sample, std::optional<char> delimiter = std::nullopt);
    // Whether the sample's first row is a header, read with the given dialect.
    static bool has_header(std::string_view sample, const CsvDialect& dialect);
};

} // namespace orv::formats
