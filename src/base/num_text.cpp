/*
 * Turns doubles, integers and strings into text that reads back as the same value. For a double,
 * std::to_chars gives the shortest digits and a power of ten, and the rest only places the decimal
 * point or writes an exponent. The functions share no state and can be called in any order.
 */
#include "base/num_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace orv {

std::string repr_double(double value) {
    // NaN and infinity must leave here, since their text has no 'e' for the code below to split
    // at. The sign of a NaN is dropped.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Shortest round-trip digits in scientific form, e.g. "1.2345e-05" or "5e+01".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    std::string out;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        out += '-';
        pos = 1;
    }
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < epos; ++i) {
        if (sci[i] != '.') {
            digits += sci[i];
        }
    }
    const int exp10 = std::atoi(sci.c_str() + epos + 1);
    // Position of the decimal point relative to the digits: value = 0.d1d2... * 10^decpt.
    const int decpt = exp10 + 1;
    const int ndigits = static_cast<int>(digits.size());

    // decpt is one more than the exponent: 0.0001 has decpt -3 and stays plain, 5e-05 has -4 and
    // 1e16 has 17, so both get an exponent.
    if (decpt <= -4 || decpt > 16) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        const int aexp = std::abs(exp10);
        if (aexp < 10) {
            out += '0';
        }
        out += std::to_string(aexp);
        return out;
    }
    // 0.05 has the digit 5 and decpt -1, so one zero goes between the point and the digits.
    if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decpt), '0');
        out += digits;
    } else if (decpt >= ndigits) {
        // 1500 has digits 15 and decpt 4, so two zeros pad it to 1500.0.
        out += digits;
        out.append(static_cast<std::size_t>(decpt - ndigits), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(digits, static_cast<std::size_t>(decpt), std::string::npos);
    }
    return out;
}

std::string repr_int(std::int64_t value) {
    return std::to_string(value);
}

std::string repr_str(const std::string& text) {
    const bool has_single = text.find('\'') != std::string::npos;
    const bool has_double = text.find('"') != std::string::npos;
    // Double quotes are used only where they save escaping; a text with both kinds gets single
    // quotes and its own single quotes escaped.
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    for (const char ch : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are copied unchanged instead of counting as
        // negative and thus below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == quote) {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (ch == '\r') {
            out += "\\r";
        } else if (ch == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

} // namespace orv
