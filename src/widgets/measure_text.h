#pragma once
// Texts of the measurements panel: numbers with six significant digits, with an engineering
// prefix before a unit ("12.5 mV", "1.00024 kHz", "-3.2 µs") and plainly without one ("0.0068",
// "1500"), and the resolution below which a signal's values show as 0.

#include <QString>

namespace orv::widgets {

// The value with six significant digits. With a unit: scaled to a mantissa of 1 to below 1000
// and the prefix of that power of 1000 (y ... Y, "µ" for micro; none from 1 to below 1000), then
// a blank, the prefix and the unit; beyond the prefixes the mantissa grows (1e30 V is
// "1e+06 YV"). Without a unit no prefix (a lone "m" would read as metres): "0.00683855",
// "1.5e+06". Zero, and any value whose magnitude is below `resolution`, is "0" and the unit; NaN
// is "nan"; infinities are "inf" and "-inf" with the unit.
QString eng_text(double value, const QString& unit, double resolution = 0.0);

// The resolution of values measured on a signal whose samples run from `least` to `greatest`:
// a millionth of a millionth of that range. Samples are doubles (16 digits), but the arithmetic
// that made them (decimal fractions that are not exact doubles, the sine of a growing angle, a
// filter, a change of unit) leaves errors of some thousand times the last digit, and no
// recording resolves anything near 1e-12 of its range: below that a figure is such noise (the
// mean of samples that cancel, 5.7e-17 for samples of about 1; the sine at its zero crossing)
// and reads as 0. The range, not the magnitude, sets it, so that small steps on a large offset
// (times of day in seconds) stay. 0 (nothing is below it) for a range that is not finite.
double value_resolution(double least, double greatest);

} // namespace orv::widgets
