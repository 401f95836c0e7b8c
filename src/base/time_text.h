#pragma once
// Time texts shown in the status bar and the time dialogs.

#include <string>

namespace orv {

// The time t in seconds as " HH:MM:SS.mmm " (one blank before and after). Each part is
// truncated toward zero; hours are not wrapped at 24 and may have more than two digits.
// Throws ValueError for a time that is not finite.
std::string seconds_to_str(double t);

} // namespace orv
