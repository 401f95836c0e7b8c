#pragma once
// The value tokens of CSV fields: "0", "1", "True"/"TRUE", "False"/"FALSE", "None"/"none",
// decimal numbers, and a lenient fallback for quoted numbers and decimal commas.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::formats {

// What kind of value a field held: the whole numbers 0 and 1, a boolean, or a double (which
// includes NaN for "None" and for text that is not a number).
enum class ValueKind : std::uint8_t { Integer, Boolean, Float };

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
// numbers; "True"/"TRUE" and "False"/"FALSE" as booleans; "None"/"none" as NaN; a decimal
// number; otherwise single then double quotes are stripped from both ends and every "," becomes
// "." ('3,5' reads 3.5); an empty result or anything that is still not a number is NaN.
TokenValue parse_token(std::string_view field);

} // namespace orv::formats
