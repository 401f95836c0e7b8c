#pragma once
// The CSV reader: every column becomes a signal, column 0 becomes the time axis when it
// increases in equal steps, 0/1 columns become binary signals.

#include <cstddef>
#include <span>
#include <string>

#include "formats/csv_table.h"
#include "formats/csv_tokens.h"
#include "formats/progress.h"
#include "model/signal_container.h"
#include "model/transitions.h"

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

// The binary-column test: false when the first value was written as a floating value ("0.0",
// "1.0", "nan"); otherwise whether every value is 0, 1 or no value (missing_value: an empty
// field, "None") and at least one is 0 or 1. So a binary signal with steps without a level
// (shifted later, NaN levels) reads back binary, while a column with "nan" or words stays analog.
bool isdigital(std::span<const double> values, ValueKind first_kind);

// The level of a value of a binary column: the whole number 0 or 1, NaN for no value.
inline model::Level binary_level(double value) {
    return is_missing(value) ? model::Level::nan() : model::Level(static_cast<int>(value));
}

// The rows [from, to) of a column taken for binary, whose level before them has the value `last`
// (NaN for no level, also before its first transition): calls change(i) for every row i whose
// level differs from the one before, and returns the first row whose value is not 0, 1 or no
// value (`to` when there is none). Rows without a value before the first 0 or 1 give no
// transition: the column's first transition is at its first level.
template <class Change>
std::size_t scan_binary(const double* v, double last, std::size_t from, std::size_t to,
                        const Change& change) {
    for (std::size_t i = from; i < to; ++i) {
        const double x = v[i];
        if (x == 0 || x == 1) {
            if (x != last) {
                change(i);
                last = x;
            }
        } else if (is_missing(x)) {
            if (last == last) {
                change(i);
                last = x;
            }
        } else {
            return i;
        }
    }
    return to;
}

} // namespace orv::formats
