#pragma once
// Time texts shown in the status bar and the time dialogs.

#include <string>

namespace orv {

// The time t in seconds as " HH:MM:SS.mmm " (one blank before and after), rounded to the
// nearest millisecond of the exact value (1.019 s, a double just below 1.019, shows .019);
// hours are not wrapped at 24 and may have more than two digits.
// Throws ValueError for a time that is not finite.
std::string seconds_to_str(double t);

} // namespace orv
