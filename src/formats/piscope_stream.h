#pragma once
// A long piscope recording opened before it is read to its end: its step count comes from its
// last line, its first lines are parsed at once and the rest in order, by the background pass or
// when a caller needs more; the 32 binary signals take their transitions as they come. The file
// always gives the same signals (32 binary ones at 1 us), whatever its later lines hold.

#include <string>

#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

// Opens `filename` this way when deferred reading is on (set_deferred_samples()) and the file is
// at least eight bytes per deferred sample long, its last line and its first lines read well;
// fills all_sig with the 32 signals and true. Otherwise all_sig is untouched and false: the
// caller reads the file whole (and reports what is wrong with it). A line that cannot be read
// further on ends the reading there: the signals have no level from that line's stretch on, and
// the error is logged with the line's number.
bool open_piscope_stream(const std::string& filename, model::SignalContainer& all_sig,
                         const Progress& progress);

} // namespace orv::formats
