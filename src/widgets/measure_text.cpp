/*
 * Formats measured numbers by splitting a value into a power of 1000 and a mantissa;
 * `value_resolution` supplies the threshold under which `eng_text` prints zero.
 */
#include "widgets/measure_text.h"

#include <algorithm>
#include <cmath>

namespace orv::widgets {

namespace {

// Prefixes from 1e-24 to 1e24, one per power of 1000.
const char16_t* const kPrefixes[] = {u"y", u"z", u"a", u"f", u"p", u"n", u"\u00b5", u"m", u"",
                                     u"k", u"M", u"G", u"T", u"P", u"E", u"Z",      u"Y"};
constexpr int kUnitIndex = 8;
constexpr int kDigits = 6;
constexpr double kRelativeResolution = 1e-12;

QString with_unit(const QString& number, const QString& prefix, const QString& unit) {
    const QString suffix = prefix + unit;
    return suffix.isEmpty() ? number : number + QLatin1Char(' ') + suffix;
}

} // namespace

QString eng_text(double value, const QString& unit, double resolution) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return with_unit(value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"), {}, unit);
    }
    // Exact zero needs its own test: the default resolution of 0 catches nothing, and log10 of
    // zero is minus infinity.
    if (value == 0.0 || std::fabs(value) < resolution) {
        return with_unit(QStringLiteral("0"), {}, unit);
    }
    if (unit.isEmpty()) {
        return QString::number(value, 'g', kDigits);
    }
    // For 0.0125 this is floor(-1.90 / 3) = -1, hence index 7, prefix "m" and mantissa 12.5.
    int power = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3.0));
    // Rounding to six digits may carry the mantissa up to 1000: take the next prefix then.
    for (int pass = 0; pass < 2; ++pass) {
        const int index = std::clamp(power + kUnitIndex, 0, 2 * kUnitIndex);
        const double mantissa = value / std::pow(10.0, 3.0 * (index - kUnitIndex));
        const QString number = QString::number(mantissa, 'g', kDigits);
        // 999999.7 Hz starts as 999.9997 k, which rounds to "1000", so the second pass prints "1
        // MHz". The last prefix has no successor, so its mantissa is accepted at any size.
        if (std::fabs(number.toDouble()) < 1000.0 || index == 2 * kUnitIndex || pass == 1) {
            return with_unit(number, QString::fromUtf16(kPrefixes[index]), unit);
        }
        ++power;
    }
    return {};
}

double value_resolution(double least, double greatest) {
    const double range = greatest - least;
    // A constant signal (range 0) also gets 0, as does a range that overflows to infinity.
    return std::isfinite(range) && range > 0.0 ? range * kRelativeResolution : 0.0;
}

} // namespace orv::widgets
