#pragma once
// The HDF5 writer: group "signals" with one dataset per signal ("00000000", "00000001", ...;
// analog samples as 1-D doubles compressed per preference, binary transitions as an n x 2
// matrix), each with the attributes "name" (UTF-8 bytes) and "digital"; then group "meta" with
// "period", "period_unit" and "nbsteps"; last the min/max summaries of the analog signals in a
// group of their own (formats/stored_summary.h). The file is replaced atomically.

#include <optional>
#include <string>

#include "formats/h5.h"
#include "formats/stored_summary.h"
#include "model/signal_container.h"

namespace orv::formats {

// The dataset options of the "hdf5compression" preference value: 1 gzip level 1, 2 gzip level 9,
// anything else no compression.
h5::DatasetOptions dataset_options_for(int preference);

// The options from the stored preference (2 when it was never stored).
h5::DatasetOptions get_settings();

// With no options given they come from get_settings().
void hdf5_save(const model::SignalContainer& allsig, const std::string& filename,
               const std::optional<h5::DatasetOptions>& opts = std::nullopt,
               StoredSummaries summaries = StoredSummaries::Use);

} // namespace orv::formats
