#pragma once
// The CSV writer: a header "time,<names>" and one line per step with the time in seconds and
// every signal's value, comma-separated, unquoted, UTF-8, line feeds. The spreadsheet variant
// starts with the line "sep=,". The file is replaced atomically: a failed write leaves the old
// file as it was.

#include <string>

#include "model/signal_container.h"

namespace orv::formats {

// Times (step x the period, computed exactly: 0.0003 at 100 us, never 0.00030000000000000003)
// and analog values in the shortest text that reads back to the same double ("0.0",
// "0.05", "1e-07", "nan"); binary levels as "0" and "1" whatever their kind, and an empty field
// where a binary signal has no level (before its first transition, NaN), so that the reader
// takes the column back as binary with the same level at every step. A name that is not UTF-8
// fails the write with ValueError before anything is written.
void csv_save(const model::SignalContainer& allsig, const std::string& filename,
              bool excel = false);
void csv_save_excel(const model::SignalContainer& allsig, const std::string& filename);

} // namespace orv::formats
