#pragma once
// The value tokens of CSV fields: "0", "1", "True"/"TRUE", "False"/"FALSE", no value (an empty
// field, "None"/"none"), decimal numbers, and a lenient fallback for quoted numbers and decimal
// commas.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::formats {

// What kind of value a field held: the whole numbers 0 and 1, a boolean, no value (an empty
// field, "None"), or a double (which includes NaN for "nan" and for text that is not a number).
enum class ValueKind : std::uint8_t { Integer, Boolean, Float, Missing };

// The value of a field without one (an empty field, "None", a field a short row lacks): a NaN
// of its own, so that a binary column with gaps stays apart from a column holding "nan" or
// words. It is a NaN like any other to everything else (an analog signal's missing sample).
inline constexpr double missing_value = std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'6e6f});
inline bool is_missing(double value) {
    return std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(missing_value);
}

struct TokenValue {
    double value;
    ValueKind kind;
};

// A decimal number with optional blanks around it, a sign, a decimal point, an exponent,
// "nan", "inf" or "infinity" (any case). Nothing else: no hexadecimal, no thousands marks.
std::optional<double> parse_number(std::string_view text);

// True when the text reads as a decimal number (see parse_number).
inline bool is_number(std::string_view text) {
    return parse_number(text).has_value();
}

// One field turned into a value by the token rules, in this order: "0" and "1" as the whole
// numbers; "True"/"TRUE" and "False"/"FALSE" as booleans; an empty field and "None"/"none" as
// no value (missing_value); a decimal number; otherwise single then double quotes are stripped
// from both ends and every "," becomes "." ('3,5' reads 3.5); an empty result or anything that
// is still not a number is NaN.
TokenValue parse_token(std::string_view field);

} // namespace orv::formats
