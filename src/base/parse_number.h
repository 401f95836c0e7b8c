#pragma once
// The one reader of numbers typed as text (dialog fields, command texts). Floating-point numbers
// in the usual notation (12, -0.5, .5, 1e-3, 2.5E+3) or inf, infinity and nan in any letter
// case, each with an optional sign; whole numbers as decimal digits with an optional sign.
// Blanks around the number are allowed. Anything else, and a number too large for its type, is
// a ValueError: nothing wraps around or turns silently into an infinity.

#include <cstdint>
#include <string_view>

#include <QString>

namespace orv {

// The blanks allowed around a number: space, tab, line feed, carriage return, form feed and
// vertical tab.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text without blanks at either end.
inline std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A float too small for a double reads as zero of its sign (1e-400 gives 0.0).
double parse_float(std::string_view text);
double parse_float(const QString& text);
inline double parse_float(const char* text) {
    return parse_float(std::string_view(text));
}

// A whole number of the 64-bit range.
std::int64_t parse_int(std::string_view text);
std::int64_t parse_int(const QString& text);
inline std::int64_t parse_int(const char* text) {
    return parse_int(std::string_view(text));
}

} // namespace orv
