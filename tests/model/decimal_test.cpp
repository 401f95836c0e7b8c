/*
 * Checks decimal arithmetic against fixed reference texts. Operands come in as whole numbers,
 * doubles or text, pass through products and quotients that round at every step, and mostly leave
 * as strings, so digits, trailing zeros and exponent form are compared along with the value.
 * Conversions and comparisons are tested apart from arithmetic because they must not round.
 */
#include "model/decimal.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace {

using orv::model::Decimal;

Decimal I(std::int64_t v) {
    return Decimal::from_int(v);
}
// Keeps the full binary value of the double: F(0.02) is slightly more than 0.02, which is why its
// quotients below end in stray digits.
Decimal F(double v) {
    return Decimal::from_double(v);
}

// Reference results from a decimal context of 28 digits, half to even.
TEST(Decimal, QuotientsRoundTo28DigitsHalfEven) {
    // An inexact quotient fills 28 digits and keeps a final zero, as in ...4830, while an exact
    // one is written short: 100 / 4 gives 25, not 25.00.
    const struct {
        Decimal a;
        Decimal b;
        const char* quotient;
    } cases[] = {
        {I(50), F(1.0 / 3600), "180000.0000000000001561251128"},
        {I(50), F(1000.0), "0.05"},
        {I(50), F(1e12), "5E-11"},
        {F(0.02), F(1.0 / 3600), "72.00000000000000156125112838"},
        {F(0.02), F(1000.0), "0.00002000000000000000041633363423"},
        {F(0.02), F(1e12), "2.000000000000000041633363423E-14"},
        {F(1.0 / 3), F(1.0 / 3600), "1199.999999999999934427452608"},
        {F(1.0 / 3), F(1000.0), "0.0003333333333333333148296162562"},
        {F(1e-7), F(1.0 / 3600), "0.0003599999999999999840215704830"},
        {F(1e-7), F(1e12), "9.999999999999999547481118259E-20"},
        {I(7), F(1.0 / 3600), "25200.00000000000002185751580"},
        {I(7), F(1000.0), "0.007"},
        {I(2), I(3), "0.6666666666666666666666666667"},
        {I(-2), I(3), "-0.6666666666666666666666666667"},
        {I(1), I(8), "0.125"},
        {I(100), I(4), "25"},
        {I(1), I(1000000000000), "1E-12"},
        {I(5), I(10), "0.5"},
        {I(1000), I(10), "100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((c.a / c.b).to_string(), c.quotient)
            << c.a.to_string() << " / " << c.b.to_string();
    }
}

TEST(Decimal, ProductsAndChainsRoundEachStep) {
    EXPECT_EQ((F(0.02) * I(3)).to_string(), "0.06000000000000000124900090270");
    EXPECT_EQ((F(1e-7) * F(1e-7)).to_string(), "9.999999999999999094962236518E-15");
    EXPECT_EQ((I(10) * F(0.001) / F(0.004)).to_string(), "2.500000000000000000000000001");
    const Decimal ms = I(1) / I(1000);
    const Decimal ms3 = I(3) / I(1000);
    EXPECT_EQ((I(1000) * ms / ms3).to_string(), "333.3333333333333333333333333");
    // The inner quotient is 28 threes, and 500 times it ends in a 5 just past the 28th digit. That
    // tie goes to the even 6, so the last digit is not 7.
    EXPECT_EQ((I(500) * (ms / ms3)).to_string(), "166.6666666666666666666666666");
    // A 29-digit whole number keeps all digits until arithmetic rounds it.
    const Decimal big = Decimal::from_string("12345678901234567890123456789");
    EXPECT_EQ(big.to_string(), "12345678901234567890123456789");
    // Multiplying by one still rounds: the 29th digit, 9, lifts the 8 before it to 9.
    EXPECT_EQ((big * I(1)).to_string(), "1.234567890123456789012345679E+28");
}

TEST(Decimal, ExactConversionOfDoubles) {
    EXPECT_EQ(F(0.5).to_string(), "0.5");
    EXPECT_EQ(F(1000.0).to_string(), "1000");
    EXPECT_EQ(F(0.02).to_string(), "0.0200000000000000004163336342344337026588618755340576171875");
    EXPECT_EQ(F(-2.0).to_string(), "-2");
    EXPECT_THROW(F(std::numeric_limits<double>::quiet_NaN()), orv::ValueError);
    EXPECT_THROW(F(std::numeric_limits<double>::infinity()), orv::ValueError);
}

TEST(Decimal, ComparisonsAreExact) {
    EXPECT_EQ(Decimal::from_string("1.000"), I(1));
    EXPECT_LT(Decimal::from_string("0.02"), F(0.02));
    EXPECT_GT(I(1), Decimal::from_string("0.9999999999999999999999999999"));
    EXPECT_LT(I(-3), I(2));
    EXPECT_LT(I(-3), I(-2));
    // Negative zero compares equal to the default value, so the sign of a zero is not significant.
    EXPECT_EQ(Decimal(), F(-0.0));
}

TEST(Decimal, LeadingZerosAreDecimalDigits) {
    // Leading zeros must not make the digits octal: 0.15 is fifteen hundredths.
    EXPECT_EQ(Decimal::from_string("0.15"), I(15) / I(100));
    EXPECT_EQ(Decimal::from_string("0.0999"), I(999) / I(10000));
    EXPECT_EQ(Decimal::from_string("007"), I(7));
    EXPECT_EQ(Decimal::from_string("-0.08e2"), I(-8));
}

TEST(Decimal, TruncationToWholeNumbers) {
    EXPECT_EQ((I(10) / I(4)).to_int(), 2);
    // -2.5 becomes -2; rounding down would give -3.
    EXPECT_EQ((I(-10) / I(4)).to_int(), -2);
    EXPECT_EQ(Decimal::from_string("2.5E+3").to_int(), 2500);
    // 1E+30 does not fit 64 bits and must throw instead of wrapping.
    EXPECT_THROW(Decimal::from_string("1E+30").to_int(), orv::ValueError);
    EXPECT_DOUBLE_EQ((I(1) / I(3)).to_double(), 1.0 / 3.0);
}

TEST(Decimal, DivisionByZeroAndBadText) {
    EXPECT_THROW(I(1) / Decimal(), orv::ZeroDivisionError);
    EXPECT_EQ((Decimal() / I(7)).to_string(), "0");
    // Empty text, an exponent without digits and a doubled sign are refused as a whole; no leading
    // part such as the 1.2 of 1.2.3 is accepted.
    for (const char* bad : {"", "abc", "1.2.3", "1e", "--1"}) {
        EXPECT_THROW(Decimal::from_string(bad), orv::ValueError) << bad;
    }
}

} // namespace
