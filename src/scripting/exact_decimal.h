#pragma once
// An exact decimal number (an integer coefficient times a power of ten). Script times are turned
// into step counts with it, so that a time that is a whole multiple of the sample period gives
// exactly that many steps (3 s at 50 ms is 60 steps, never 59).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/multiprecision/cpp_int.hpp>

namespace orv::scripting {

class ExactDecimal {
public:
    using Int = boost::multiprecision::cpp_int;

    ExactDecimal() = default;
    ExactDecimal(Int coefficient, int exponent);

    // Decimal text: an optional sign, digits with an optional point, an optional exponent
    // ("3", "-0.05", "4.82", "1e-07", "5E+3"). Anything else is a ValueError.
    static ExactDecimal parse(std::string_view text);
    // The number a double stands for when written in its shortest round-trip form, so 0.15 is
    // exactly 0.15. NaN and infinities are a ValueError.
    static ExactDecimal from_double(double value);
    static ExactDecimal from_int(std::int64_t value);

    bool is_zero() const { return coefficient_ == 0; }
    // Plain decimal text without exponent: "0.05", "3", "-120".
    std::string to_string() const;

    // The whole part (toward zero) of numerator / denominator; a zero denominator is a
    // ZeroDivisionError.
    static Int trunc_div(const ExactDecimal& numerator, const ExactDecimal& denominator);

    friend bool operator==(const ExactDecimal& a, const ExactDecimal& b);

private:
    // Both coefficients over the smaller of the two powers of ten.
    static std::pair<Int, Int> aligned(const ExactDecimal& a, const ExactDecimal& b);

    Int coefficient_ = 0;
    int exponent_ = 0; // value = coefficient_ * 10^exponent_
};

} // namespace orv::scripting
