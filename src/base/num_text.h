#pragma once
// Number text in the shortest form that reads back to the same value, as the application writes
// numbers to files and displays: 0.0, 0.05, 1e-07, 1e+16, nan, inf.

#include <cstdint>
#include <string>

namespace orv {

// The shortest decimal text that reads back to the same double. Whole values keep ".0";
// exponent form below 1e-4 and from 1e16 up (two-digit exponent at least): 5e-05, 1e+16.
std::string repr_double(double value);

// A whole number, plainly.
std::string repr_int(std::int64_t value);

// A text as a Python string literal: 'a', "it's", with backslashes, the quote and control
// characters escaped (\n, \r, \t, \x01).
std::string repr_str(const std::string& text);

// A boolean as "True" or "False".
inline std::string repr_bool(bool value) {
    return value ? "True" : "False";
}

} // namespace orv
