/*
 * Does decimal arithmetic on a sign flag, a non-negative big-integer coefficient and a
 * power-of-ten exponent. The conversions from integers, doubles and text keep their value
 * unrounded, while the operators compute an exact coefficient (division: one with spare digits)
 * and then pass it through a single shared rounding step. Sums put both operands on a common
 * exponent first; comparison does so only when the operands are of the same order of size. A zero
 * keeps its own sign and exponent, which comparison ignores and the text form shows.
 */
#include "model/decimal.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/errors.h"

namespace orv::model {

namespace {

using boost::multiprecision::cpp_int;

// n must not be negative. A reference to a table entry stays valid, but a power above 10^127 lives
// in a per-thread buffer that the next such call overwrites, so it must be used up before another
// one is requested.
const cpp_int& pow10(int n) {
    static const std::array<cpp_int, 128> table = [] {
        std::array<cpp_int, 128> t;
        t[0] = 1;
        for (std::size_t i = 1; i < t.size(); ++i) {
            t[i] = t[i - 1] * 10;
        }
        return t;
    }();
    if (n >= 0 && static_cast<std::size_t>(n) < table.size()) {
        return table[static_cast<std::size_t>(n)];
    }
    thread_local cpp_int big;
    big = boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(n));
    return big;
}

// Number of decimal digits of a non-negative integer (1 for zero).
int num_digits(const cpp_int& v) {
    if (v == 0) {
        return 1;
    }
    // The highest set bit gives an estimate through log10(2), and the two comparisons below
    // correct it by one either way. For 1000 the bit index is 9, 9 * 0.30103 gives 2, so d starts
    // at 3; 1000 >= 10^3 then raises it to 4. Zero has no set bit and is handled above.
    const auto msb = static_cast<double>(boost::multiprecision::msb(v));
    int d = static_cast<int>(msb * 0.30102999566398120) + 1;
    if (d > 1 && v < pow10(d - 1)) {
        --d;
    }
    if (v >= pow10(d)) {
        ++d;
    }
    return d;
}

} // namespace

Decimal Decimal::from_int(std::int64_t value) {
    Decimal d;
    d.negative_ = value < 0;
    // Negate in the big-integer domain so the most negative value stays exact.
    d.coeff_ = cpp_int(value);
    if (d.negative_) {
        d.coeff_ = -d.coeff_;
    }
    return d;
}

Decimal Decimal::from_double(double value) {
    if (!std::isfinite(value)) {
        throw ValueError("cannot convert a non-finite number to an exact decimal");
    }
    Decimal d;
    d.negative_ = std::signbit(value);
    // Zero returns early with its sign kept, so -0.0 becomes a negative zero.
    if (value == 0.0) {
        return d;
    }
    int e = 0;
    const double frac = std::frexp(std::fabs(value), &e);
    // A double has 53 significant bits, so scaling the fraction from [0.5, 1) by 2^53 gives a
    // whole number without loss.
    auto mant = static_cast<std::int64_t>(std::ldexp(frac, 53));
    e -= 53;
    // Dropping factors of two keeps the power of five below small. For 0.5 the mantissa 2^52 with
    // e = -53 shrinks to 1 with e = -1, which gives coefficient 5 and exponent -1. The loop stops
    // at e = 0, where the value is already whole.
    while ((mant & 1) == 0 && e < 0) {
        mant >>= 1;
        ++e;
    }
    d.coeff_ = mant;
    if (e >= 0) {
        d.coeff_ <<= static_cast<unsigned>(e);
        d.exp_ = 0;
    } else {
        // m / 2^k == m * 5^k / 10^k
        d.coeff_ *= boost::multiprecision::pow(cpp_int(5), static_cast<unsigned>(-e));
        d.exp_ = e;
    }
    return d;
}

Decimal Decimal::from_string(std::string_view text) {
    // Always throws; the Decimal return type only lets callers write "return fail()".
    auto fail = [&]() -> Decimal {
        throw ValueError("invalid decimal text '" + std::string(text) + "'");
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    std::size_t end = text.size();
    while (end > i && text[end - 1] == ' ') {
        --end;
    }
    Decimal d;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        d.negative_ = text[i] == '-';
        ++i;
    }
    std::string digits;
    int frac_digits = 0;
    bool seen_point = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (seen_point) {
                ++frac_digits;
            }
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    // Refuses "", "-" and ".", while ".5" and "5." pass because one digit on either side of the
    // point is enough.
    if (digits.empty()) {
        return fail();
    }
    long exp = 0;
    if (i < end) {
        if (text[i] != 'e' && text[i] != 'E') {
            return fail();
        }
        ++i;
        const std::string rest(text.substr(i, end - i));
        if (rest.empty()) {
            return fail();
        }
        char* stop = nullptr;
        exp = std::strtol(rest.c_str(), &stop, 10);
        if (stop == nullptr || *stop != '\0' || rest == "+" || rest == "-") {
            return fail();
        }
        // Also catches exponents too long for strtol, which returns its largest or smallest value
        // for them, and keeps the narrowing to int below in range.
        if (exp > 100000 || exp < -100000) {
            return fail();
        }
    }
    // Without leading zeros: the big-integer parser would read them as an octal prefix.
    const std::size_t nz = digits.find_first_not_of('0');
    d.coeff_ = nz == std::string::npos ? cpp_int(0) : cpp_int(digits.substr(nz));
    // Each digit after the point lowers the exponent by one: "2.5e+3" gives coefficient 25 and
    // exponent 3 - 1 = 2.
    d.exp_ = static_cast<int>(exp) - frac_digits;
    return d;
}

void Decimal::round_to_precision() {
    if (coeff_ == 0) {
        return;
    }
    const int len = num_digits(coeff_);
    // The exponent the value would have with exactly 28 digits. If the present one is not below
    // it, the coefficient already fits and stays untouched, without being padded.
    int exp_min = len + exp_ - precision;
    if (exp_ >= exp_min) {
        return;
    }
    const int drop = exp_min - exp_;
    const cpp_int& div = pow10(drop);
    cpp_int q;
    cpp_int r;
    boost::multiprecision::divide_qr(coeff_, div, q, r);
    const cpp_int twice = r * 2;
    // The doubled remainder is compared with the divisor to find the half without fractions; on a
    // tie only an odd quotient goes up, which leaves an even last digit.
    const bool up = twice > div || (twice == div && (q & 1) != 0);
    if (up) {
        q += 1;
        // Rounding up can carry into a 29th digit: 28 nines followed by a 5 become 10^28. Dividing
        // by ten is then exact, since the quotient is a power of ten, and the exponent rises by
        // one to match.
        if (num_digits(q) > precision) {
            q /= 10;
            exp_min += 1;
        }
    }
    coeff_ = std::move(q);
    exp_ = exp_min;
}

namespace {

// Aligns both coefficients to the smaller exponent.
void align(const Decimal& a, const Decimal& b, cpp_int& ca, cpp_int& cb, int& exp) {
    exp = std::min(a.exponent(), b.exponent());
    // Scaling up is exact, and at least one of the two factors is 1. For 1.5 and 2 the
    // coefficients become 15 and 20 at exponent -1.
    ca = a.coefficient() * pow10(a.exponent() - exp);
    cb = b.coefficient() * pow10(b.exponent() - exp);
}

} // namespace

Decimal operator+(const Decimal& a, const Decimal& b) {
    cpp_int ca;
    cpp_int cb;
    Decimal r;
    align(a, b, ca, cb, r.exp_);
    if (a.negative_) {
        ca = -ca;
    }
    if (b.negative_) {
        cb = -cb;
    }
    cpp_int sum = ca + cb;
    // A zero sum is negative only when both operands are, so x - x gives a plain zero.
    r.negative_ = sum < 0 || (sum == 0 && a.negative_ && b.negative_);
    r.coeff_ = sum < 0 ? cpp_int(-sum) : sum;
    r.round_to_precision();
    return r;
}

Decimal Decimal::operator-() const {
    Decimal r = *this;
    r.negative_ = !negative_;
    return r;
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    Decimal r;
    r.negative_ = a.negative_ != b.negative_;
    r.coeff_ = a.coeff_ * b.coeff_;
    r.exp_ = a.exp_ + b.exp_;
    r.round_to_precision();
    return r;
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    if (b.coeff_ == 0) {
        throw ZeroDivisionError("decimal division by zero");
    }
    Decimal r;
    r.negative_ = a.negative_ != b.negative_;
    if (a.coeff_ == 0) {
        r.exp_ = a.exp_ - b.exp_;
        return r;
    }
    // Enough digits for correct rounding, as a decimal context does it: one digit beyond the
    // precision plus a sticky digit for an inexact quotient.
    const int shift = num_digits(b.coeff_) - num_digits(a.coeff_) + Decimal::precision + 1;
    // The shift gives a quotient of 29 or 30 digits, so rounding always has at least one digit to
    // drop. For 1 / 3 the shift is 29, the quotient is 29 threes, and 28 of them remain.
    r.exp_ = a.exp_ - b.exp_ - shift;
    cpp_int q;
    cpp_int rem;
    if (shift >= 0) {
        boost::multiprecision::divide_qr(a.coeff_ * pow10(shift), b.coeff_, q, rem);
    } else {
        boost::multiprecision::divide_qr(a.coeff_, b.coeff_ * pow10(-shift), q, rem);
    }
    if (rem != 0) {
        // A last digit of 0 or 5 with a remainder left over would pass for an exact value or a tie
        // in the rounding step. Adding one makes it 1 or 6, so the discarded remainder still
        // counts.
        if (q % 5 == 0) {
            q += 1;
        }
    } else {
        // Exact: come as close to the ideal exponent as trailing zeros allow.
        const int ideal = a.exp_ - b.exp_;
        // 1 / 4 arrives as 25 followed by 27 zeros at exponent -29 and is stripped to 25 at
        // exponent -2. 6 / 2 stops at 3 with exponent 0, because the ideal exponent is never
        // passed.
        while (r.exp_ < ideal && q % 10 == 0) {
            q /= 10;
            ++r.exp_;
        }
    }
    r.coeff_ = std::move(q);
    r.round_to_precision();
    return r;
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
    const bool za = a.coeff_ == 0;
    const bool zb = b.coeff_ == 0;
    if (za && zb) {
        return 0;
    }
    const int sa = za ? 0 : (a.negative_ ? -1 : 1);
    const int sb = zb ? 0 : (b.negative_ ? -1 : 1);
    if (sa != sb) {
        return sa < sb ? -1 : 1;
    }
    // Same sign, both non-zero: compare magnitudes, first by their order of size.
    const int adj_a = num_digits(a.coeff_) + a.exp_;
    const int adj_b = num_digits(b.coeff_) + b.exp_;
    int mag = 0;
    if (adj_a != adj_b) {
        mag = adj_a < adj_b ? -1 : 1;
    } else {
        cpp_int ca;
        cpp_int cb;
        int exp = 0;
        align(a, b, ca, cb, exp);
        mag = ca < cb ? -1 : (ca > cb ? 1 : 0);
    }
    return sa < 0 ? -mag : mag;
}

std::int64_t Decimal::to_int() const {
    cpp_int whole;
    if (exp_ >= 0) {
        whole = coeff_ * pow10(exp_);
    } else {
        // The coefficient has no sign, so the division drops the fraction and the sign is put back
        // afterwards: -2.7 gives 27 / 10 = 2, then -2.
        whole = coeff_ / pow10(-exp_);
    }
    if (negative_) {
        whole = -whole;
    }
    // The range is tested on the signed big integer before the cast, so the most negative 64-bit
    // value is still accepted.
    if (whole > std::numeric_limits<std::int64_t>::max() ||
        whole < std::numeric_limits<std::int64_t>::min()) {
        throw ValueError("decimal " + to_string() + " is out of the integer range");
    }
    return static_cast<std::int64_t>(whole);
}

double Decimal::to_double() const {
    // strtod rounds correctly to the nearest double.
    return std::strtod(to_string().c_str(), nullptr);
}

std::string Decimal::to_string() const {
    const std::string digits = coeff_.str();
    const int len = static_cast<int>(digits.size());
    const int leftdigits = exp_ + len;
    // dotplace is where the point falls within the digits. Plain notation needs an exponent of at
    // most 0 and a value not too small: 0.000001 stays plain, 1E-7 does not. Otherwise one digit
    // precedes the point and the rest goes into the E part, so 25 * 10^2 prints as "2.5E+3".
    const int dotplace = (exp_ <= 0 && leftdigits > -6) ? leftdigits : 1;
    std::string out = negative_ ? "-" : "";
    if (dotplace <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-dotplace), '0');
        out += digits;
    } else if (dotplace >= len) {
        out += digits;
        out.append(static_cast<std::size_t>(dotplace - len), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(dotplace));
        out += '.';
        out.append(digits, static_cast<std::size_t>(dotplace), std::string::npos);
    }
    if (leftdigits != dotplace) {
        const int e = leftdigits - dotplace;
        out += 'E';
        out += e < 0 ? '-' : '+';
        out += std::to_string(std::abs(e));
    }
    return out;
}

} // namespace orv::model
