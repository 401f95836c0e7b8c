#pragma once
// The piscope text reader: 32 binary signals "0" ... "31" at 1 us per step.

#include <string>

#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

// Reader contract of the registry; the step count is the time of the last data line. On
// failure all_sig stays as it was.
void read_piscope_file(const std::string& filename, model::SignalContainer& all_sig,
                       const Progress& f_update = {});

} // namespace orv::formats
