#pragma once
// The ruler's small pure rules: the tint hue that tells sample periods apart and the text of a
// tick label.

#include <string>

namespace orv::widgets {

// The hue (20 ... 358) of the ruler's tint for a period value (its unit ignored): the value is
// multiplied by 100 until it is at least 20, then hue = 20 + 2 * (value mod 170), truncated.
// So 1 and 100 give 220, 20 gives 60. A value of 0 or less (an empty container) gives 20.
int ruler_hue(double period_value);

// A time in seconds in its shortest round-trip form without a trailing ".0": 1, 0.25, 1e-07.
std::string tick_label(double seconds);

} // namespace orv::widgets
