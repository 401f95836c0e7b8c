#pragma once
// The HDF5 reader: the signals of group "signals" in name order, each with the file's step count
// and period from group "meta". A fractional period value reads back as it was written. An
// analog signal whose stored min/max summary checks out against its samples (formats/
// stored_summary.h) takes it over as its own; any other summary is ignored (logged at debug
// level with the reason).

#include <cstddef>
#include <optional>
#include <string>

#include "formats/deferred_reading.h"
#include "formats/progress.h"
#include "formats/stored_summary.h"
#include "model/signal_container.h"

namespace orv::formats {

// Reader contract of the registry. Fails (KeyError, OSError, TypeError, ValueError) for a file
// that is not HDF5, a missing "meta" or "signals" group, missing "nbsteps", "period", "name" or
// "digital", an analog dataset that is not 1-D or a binary one that is not n x 2. A missing
// "period_unit" means milliseconds. On failure all_sig stays as it was.
void read_hdf5_file(const std::string& filename, model::SignalContainer& all_sig,
                    const Progress& f_update = {});
// The same, with the stored summaries used or left unread.
void read_hdf5_file_with(const std::string& filename, model::SignalContainer& all_sig,
                         const Progress& f_update, StoredSummaries summaries);

} // namespace orv::formats
