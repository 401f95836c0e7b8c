#pragma once
// Texts of the measurements panel: numbers with an engineering prefix and a unit
// ("12.5 mV", "1.00024 kHz", "-3.2 µs"), six significant digits.

#include <QString>

namespace orv::widgets {

// The value scaled to a mantissa of 1 to below 1000 and the prefix of that power of 1000
// (y ... Y, "µ" for micro; none from 1 to below 1000), then a blank and the unit. Zero is
// "0" and the unit; NaN is "nan"; infinities are "inf" and "-inf" with the unit. Beyond the
// prefixes the mantissa grows (1e30 V is "1e+06 YV").
QString eng_text(double value, const QString& unit);

} // namespace orv::widgets
