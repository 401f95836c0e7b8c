#pragma once
// Exact decimal numbers for sample-period arithmetic. Every arithmetic result is rounded to
// 28 significant digits, half to even, exactly like a decimal context of that precision; the
// operands are taken exactly (a double converts to its full binary value). Comparisons are
// exact. This keeps 1 s equal to 1000 ms while 0.02 ms (a double) stays unequal to 20 us.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/multiprecision/cpp_int.hpp>

namespace orv::model {

class Decimal {
public:
    // Significant digits kept by every arithmetic result.
    static constexpr int precision = 28;

    // Zero.
    Decimal() = default;
    // A whole number, exactly.
    static Decimal from_int(std::int64_t value);
    // The exact value of a double (0.02 gives 0.0200000000000000004163...). A NaN or an
    // infinity is refused with a ValueError.
    static Decimal from_double(double value);
    // Decimal text such as "0.05", "-12", "1E-12" or "2.5e+3". Other text is a ValueError.
    static Decimal from_string(std::string_view text);

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Division by zero is a ZeroDivisionError.
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const;

    friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        return compare(a, b) <=> 0;
    }

    bool is_zero() const { return coeff_ == 0; }
    bool is_negative() const { return negative_ && coeff_ != 0; }
    // The whole part, truncated toward zero; outside the 64-bit range a ValueError.
    std::int64_t to_int() const;
    // The nearest double.
    double to_double() const;
    // The usual decimal text: "0.05", "3600", "1E-12", "0.0002777777777777777777777777778".
    std::string to_string() const;

    // Coefficient and exponent: the value is (-1)^negative * coefficient * 10^exponent.
    const boost::multiprecision::cpp_int& coefficient() const { return coeff_; }
    int exponent() const { return exp_; }

private:
    static int compare(const Decimal& a, const Decimal& b);
    // Rounds the coefficient to `precision` digits, half to even.
    void round_to_precision();

    bool negative_ = false;
    boost::multiprecision::cpp_int coeff_ = 0;
    int exp_ = 0;
};

} // namespace orv::model
