/*
 * Does decimal arithmetic on a big-integer coefficient and a power of ten, so that dividing two
 * times loses nothing to binary fractions. Text and doubles both enter through parse, integers
 * through from_int. Nothing reduces the pair to a lowest form, so "3" and "3.0" are stored
 * differently; comparing and dividing therefore first bring both numbers to a common exponent in
 * aligned.
 */
#include "scripting/exact_decimal.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "base/errors.h"
#include "base/num_text.h"

namespace orv::scripting {

namespace {

using Int = ExactDecimal::Int;

Int pow10(int n) {
    Int result = 1;
    for (int i = 0; i < n; ++i) {
        result *= 10;
    }
    return result;
}

} // namespace

ExactDecimal::ExactDecimal(Int coefficient, int exponent)
    : coefficient_(std::move(coefficient))
    , exponent_(exponent) {}

ExactDecimal ExactDecimal::parse(std::string_view text) {
    const std::string original(text);
    auto fail = [&original]() -> ExactDecimal {
        throw ValueError("not a decimal number: '" + original + "'");
    };
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    int exponent = 0;
    bool point = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
            if (point) {
                // A digit after the point joins the coefficient and lowers the exponent by one:
                // "4.82" becomes 482 with exponent -2.
                --exponent;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "e5" fail.
    if (digits.empty()) {
        return fail();
    }
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') {
            return fail();
        }
        ++i;
        bool exp_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        if (i == text.size()) {
            return fail();
        }
        int value = 0;
        for (; i < text.size(); ++i) {
            // The bound is tested before the next digit is appended, so `value` never exceeds
            // 1000009 and cannot overflow an int.
            if (!std::isdigit(static_cast<unsigned char>(text[i])) || value > 100000) {
                return fail();
            }
            value = value * 10 + (text[i] - '0');
        }
        exponent += exp_negative ? -value : value;
    }
    // cpp_int reads a leading 0 as an octal prefix.
    const auto first = digits.find_first_not_of('0');
    // Text of zeros only has no first nonzero digit, so "000" gives the coefficient 0.
    Int coefficient(first == std::string::npos ? std::string("0") : digits.substr(first));
    if (negative) {
        coefficient = -coefficient;
    }
    return ExactDecimal(coefficient, exponent);
}

ExactDecimal ExactDecimal::from_double(double value) {
    if (!std::isfinite(value)) {
        throw ValueError("not a finite number: " + repr_double(value));
    }
    return parse(repr_double(value));
}

ExactDecimal ExactDecimal::from_int(std::int64_t value) {
    return ExactDecimal(Int(value), 0);
}

std::string ExactDecimal::to_string() const {
    if (exponent_ >= 0) {
        return (coefficient_ * pow10(exponent_)).str();
    }
    const bool negative = coefficient_ < 0;
    std::string digits = (negative ? Int(-coefficient_) : coefficient_).str();
    const auto places = static_cast<std::size_t>(-exponent_);
    // Leaves at least one digit before the point: 5 with exponent -2 gets two zeros, and "005"
    // splits into "0" and "05". The sign was taken off before, so the zeros cannot land in front
    // of it.
    if (digits.size() <= places) {
        digits.insert(0, places - digits.size() + 1, '0');
    }
    std::string whole = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += "." + fraction;
    }
    return out;
}

std::pair<Int, Int> ExactDecimal::aligned(const ExactDecimal& a, const ExactDecimal& b) {
    std::pair<Int, Int> result(a.coefficient_, b.coefficient_);
    // The number with the larger exponent is scaled up, which keeps both coefficients whole. For 3
    // and 0.05 the exponents are 0 and -2, so the shift is 2 and the pair becomes 300 and 5.
    const int shift = a.exponent_ - b.exponent_;
    if (shift > 0) {
        result.first *= pow10(shift);
    } else if (shift < 0) {
        result.second *= pow10(-shift);
    }
    return result;
}

// The common power of ten cancels in the quotient, so the aligned coefficients can be divided
// directly: 3 / 0.05 is 300 / 5 = 60.
Int ExactDecimal::trunc_div(const ExactDecimal& numerator, const ExactDecimal& denominator) {
    if (denominator.is_zero()) {
        throw ZeroDivisionError("division by zero");
    }
    // cpp_int division truncates toward zero.
    const auto [a, b] = ExactDecimal::aligned(numerator, denominator);
    return a / b;
}

bool operator==(const ExactDecimal& a, const ExactDecimal& b) {
    const auto [x, y] = ExactDecimal::aligned(a, b);
    return x == y;
}

} // namespace orv::scripting
