#pragma once
// A long CSV file opened before it is read to its end: its rows are counted (the length), its
// first rows parsed at once (what its columns are: time, binary, analog), and the rest parsed in
// order, by the background pass or when a caller needs more, straight into the signals' storage.
// What later rows show can change what the first ones suggested: a column taken for binary holds
// other values further on, or the time column is not even after all. The file then gives other
// signals in those places (model/loading_file.h), so that once it is read to its end its signals
// are exactly those of a whole read.

#include <string>

#include "formats/csv_table.h"
#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

// Opens `filename` this way when deferred reading is on (set_deferred_samples()), all_sig is
// empty (the file's signals may be given anew: see SignalContainer::loading_file()), the file is
// at least eight bytes per deferred sample long, the fast parser takes all of it, it has more
// rows than the first stretch read at once (options.stream_first_rows) and more than one column,
// and a signal column holds a number in that stretch; fills all_sig with signals whose data are
// still to come and true. Otherwise all_sig is untouched and false: the caller reads the file
// whole. Fails as the whole read does for a file it cannot read, whose start is malformed or
// whose columns do not fit in the memory.
bool open_csv_stream(const std::string& filename, model::SignalContainer& all_sig,
                     const Progress& progress, const CsvReadOptions& options = {});

} // namespace orv::formats
