#include "base/parse_number.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "base/errors.h"
#include "base/num_text.h"

namespace orv {

namespace {

// The number without a leading '+' (from_chars takes only '-'); empty when the text has a
// second sign or nothing after the sign.
std::string_view without_plus(std::string_view number) {
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        if (number.empty() || number.front() == '+' || number.front() == '-') {
            return {};
        }
    }
    return number;
}

// Whether a decimal number that does not fit a double is at least 1 in magnitude (too large)
// rather than below the smallest double (too small): the place of its first non-zero digit
// plus its exponent.
bool too_large(std::string_view number) {
    if (!number.empty() && number.front() == '-') {
        number.remove_prefix(1);
    }
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return false;
    }
    // Power of ten of the first non-zero digit.
    std::int64_t place = first < point ? static_cast<std::int64_t>(point - first) - 1
                                       : -static_cast<std::int64_t>(first - point);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = number.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        for (const char c : digits) {
            // Saturates: any exponent this large decides alone.
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        }
        if (negative) {
            exponent = -exponent;
        }
    }
    return place + exponent >= 0;
}

} // namespace

double parse_float(std::string_view text) {
    const std::string_view number = without_plus(trim_blanks(text));
    const char* const end = number.data() + number.size();
    double value = 0.0;
    const auto [stop, ec] = std::from_chars(number.data(), end, value);
    // from_chars also takes "nan(...)", which is no number in the usual notation.
    const bool whole = !number.empty() && stop == end && number.find('(') == std::string::npos;
    if (whole && ec == std::errc()) {
        return value;
    }
    if (whole && ec == std::errc::result_out_of_range) {
        if (too_large(number)) {
            throw ValueError("number too large: " + repr_str(std::string(text)));
        }
        return number.front() == '-' ? -0.0 : 0.0;
    }
    throw ValueError("could not convert string to float: " + repr_str(std::string(text)));
}

double parse_float(const QString& text) {
    return parse_float(text.toStdString());
}

std::int64_t parse_int(std::string_view text) {
    const std::string_view number = without_plus(trim_blanks(text));
    const char* const end = number.data() + number.size();
    std::int64_t value = 0;
    const auto [stop, ec] = std::from_chars(number.data(), end, value);
    if (!number.empty() && stop == end) {
        if (ec == std::errc()) {
            return value;
        }
        if (ec == std::errc::result_out_of_range) {
            throw ValueError("whole number out of range: " + repr_str(std::string(text)));
        }
    }
    throw ValueError("invalid literal for int() with base 10: " + repr_str(std::string(text)));
}

std::int64_t parse_int(const QString& text) {
    return parse_int(text.toStdString());
}

} // namespace orv
