/*
 * Turns a field's text into a double and a kind, strictest reading first. Exact spellings are
 * matched before the number parser sees the untouched field; only when that fails is a copy made,
 * cleaned and parsed once more. Text that is no number ends as an empty optional or NaN, not as an
 * exception.
 */
#include "formats/csv_tokens.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/parse_number.h"

namespace orv::formats {

namespace {

std::string_view strip_char(std::string_view s, char c) {
    while (!s.empty() && s.front() == c) {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == c) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

std::optional<double> parse_number(std::string_view text) {
    // The sign is taken off by hand because from_chars rejects a leading "+".
    text = trim_blanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign ("--1", "+-1") is not a number; from_chars would accept "-1" after "+".
    if (text.empty() || text.front() == '+' || text.front() == '-') {
        return std::nullopt;
    }
    // from_chars also reads "nan(...)", which is not a decimal number.
    if (text.size() > 3 && (text[0] == 'n' || text[0] == 'N') && text.find('(') != text.npos) {
        return std::nullopt;
    }
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    // Anything left over rejects the whole text, so "1.5x" is not read as 1.5.
    if (ptr != end) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // Too large reads as infinity, too small as zero (or the nearest subnormal).
        const std::string copy(text);
        // from_chars leaves v unchanged when out of range; strtod needs the terminated copy and
        // turns "1e999" into infinity.
        v = std::strtod(copy.c_str(), nullptr);
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

TokenValue parse_token(std::string_view field) {
    // Only the exact text counts: "0.0" or " 0" falls through to Float.
    if (field == "0") {
        return {0.0, ValueKind::Integer};
    }
    if (field == "1") {
        return {1.0, ValueKind::Integer};
    }
    if (field == "True" || field == "TRUE") {
        return {1.0, ValueKind::Boolean};
    }
    if (field == "False" || field == "FALSE") {
        return {0.0, ValueKind::Boolean};
    }
    if (field.empty() || field == "None" || field == "none") {
        return {missing_value, ValueKind::Missing};
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (const auto v = parse_number(field)) {
        return {*v, ValueKind::Float};
    }
    // Single quotes go first, so '"3,5"' gives 3.5, while "'3'" keeps its inner quotes and gives
    // NaN.
    std::string text(strip_char(strip_char(field, '\''), '"'));
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    if (text.empty()) {
        return {nan, ValueKind::Float};
    }
    return {parse_number(text).value_or(nan), ValueKind::Float};
}

} // namespace orv::formats
