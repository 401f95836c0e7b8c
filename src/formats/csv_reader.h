#pragma once
// The CSV reader: every column becomes a signal, column 0 becomes the time axis when it
// increases in equal steps, 0/1 columns become binary signals.

#include <span>
#include <string>

#include "formats/csv_table.h"
#include "formats/csv_tokens.h"
#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

// Fills all_sig from the file (reader contract of the registry). The time column decides the
// period: linear time gives its increment, a whole number in the coarsest unit where it is
// whole (0.1 ms is 100 us; a non-zero start is ignored with the warning "Ignored time
// offset:<ms>"); increasing but uneven time gives 1000 ms and column 0 stays a signal;
// otherwise the warning "File is without time colum, defaults step = 1second" and 1 s. Text
// without a number in any signal column is refused with ValueError "no numeric data". On
// failure all_sig stays as it was.
void read_csv_file(const std::string& filename, model::SignalContainer& all_sig,
                   const Progress& f_update = {});
// The same with the table reader's options (the fuzz target lowers the two-thread threshold).
void read_csv_file_with(const std::string& filename, model::SignalContainer& all_sig,
                        const Progress& f_update, const CsvReadOptions& options);

// The binary-column test: false when the first value is NaN or was written as a floating value
// ("0.0", "1.0"), or is not 0 or 1; otherwise whether every value is 0 or 1.
bool isdigital(std::span<const double> values, ValueKind first_kind);

} // namespace orv::formats
