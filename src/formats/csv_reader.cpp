#include "formats/csv_reader.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"
#include "base/physical_memory.h"
#include "formats/csv_fast_parser.h"
#include "formats/csv_stream.h"
#include "formats/csv_table.h"
#include "formats/file_ext.h"
#include "formats/time_checks.h"
#include "model/asig.h"
#include "model/bsig.h"

namespace orv::formats {

namespace {

auto logger() {
    return log::get("csv");
}

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The transitions of a binary column: its first level and every change.
std::size_t count_transitions(std::span<const double> values) {
    std::size_t changes = 0;
    (void)scan_binary(values.data(), model::Level::nan().value(), 0, values.size(),
                      [&](std::size_t) { ++changes; });
    return changes;
}

// Transitions of a binary column, every level the whole number 0 or 1 or NaN; sized exactly.
model::Transitions binary_transitions(std::span<const double> values, std::size_t changes) {
    model::Transitions out;
    out.reserve(changes);
    (void)scan_binary(values.data(), model::Level::nan().value(), 0, values.size(),
                      [&](std::size_t i) {
                          out.push_back({static_cast<std::int64_t>(i), binary_level(values[i])});
                      });
    return out;
}

// Whether any column from `first` on holds a number (stops at the first one found).
bool numbers_from(const CsvTable& table, std::size_t first) {
    for (std::size_t c = first; c < table.columns.size(); ++c) {
        const double* v = table.columns[c].values.get();
        if (std::any_of(v, v + table.rows, [](double x) { return !std::isnan(x); })) {
            return true;
        }
    }
    return false;
}

// Text that is not a table of numbers (prose saved as .csv) reads as columns of NaN: refused
// rather than shown as signals named after pieces of the text.
[[noreturn]] void refuse_without_numbers() {
    throw ValueError("no numeric data");
}

} // namespace

bool isdigital(std::span<const double> values, ValueKind first_kind) {
    if (first_kind == ValueKind::Float) {
        return false;
    }
    bool level = false;
    for (const double v : values) {
        if (v == 0 || v == 1) {
            level = true;
        } else if (!is_missing(v)) {
            return false;
        }
    }
    return level;
}

void read_csv_file(const std::string& filename, model::SignalContainer& all_sig,
                   const Progress& f_update) {
    read_csv_file_with(filename, all_sig, f_update, {});
}

void read_csv_file_with(const std::string& filename, model::SignalContainer& all_sig,
                        const Progress& f_update, const CsvReadOptions& options) {
    // A long file opens before it is read to its end when the program asks for it.
    if (open_csv_stream(filename, all_sig, f_update, options)) {
        return;
    }
    CsvTable table = CsvTableReader::read(filename, f_update, options);
    const std::size_t rows = table.rows;
    const std::span<const double> col0(table.columns[0].values.get(), rows);
    const bool numbers_beyond_col0 = numbers_from(table, 1);
    if (!numbers_beyond_col0 && !numbers_from(table, 0)) {
        refuse_without_numbers();
    }

    model::SamplePeriod period;
    std::size_t first_signal = 0;
    try {
        const TimeCheck2 t = check_timming2(col0);
        if (t.linear) {
            period = t.period;
            first_signal = 1;
            if (t.offset_ms != 0) {
                logger()->warn("Ignored time offset:{}", repr_double(t.offset_ms));
            }
        } else {
            period = model::SamplePeriod(1000, "ms");
        }
    } catch (const TimeSequenceError&) {
        logger()->warn("File is without time colum, defaults step = 1second");
        period = model::SamplePeriod(1, "s");
    }
    if (first_signal == 1) {
        // Numbers in the time column alone are no signal data.
        if (table.columns.size() > 1 && !numbers_beyond_col0) {
            refuse_without_numbers();
        }
        table.columns[0].values.reset(); // the time axis is not a signal
    }

    model::SignalContainer result;
    result.set_period(period);
    const auto nbsteps = static_cast<std::int64_t>(rows);
    // What the read holds as the columns become signals: a binary column's transitions are made
    // only while they fit in the memory beside it all, and its values are let go then.
    const std::size_t ncols = table.columns.size();
    const double column_values = static_cast<double>(rows) * sizeof(double);
    double held = static_cast<double>(ncols) * (column_values + csv_column_bytes) +
                  column_text_bytes(table, filename.size()) -
                  static_cast<double>(first_signal) * column_values;
    for (std::size_t c = first_signal; c < ncols; ++c) {
        CsvColumn& col = table.columns[c];
        const std::span<const double> values(col.values.get(), rows);
        model::SignalPtr sig;
        if (isdigital(values, col.first_kind)) {
            const std::size_t changes = count_transitions(values);
            const double bytes = static_cast<double>(changes) * csv_transition_bytes;
            require_memory(held + bytes,
                           fmt::format("Reading the CSV file's {} rows x {} columns with the {} "
                                       "transitions of column {}",
                                       rows, ncols, changes, c + 1));
            held += bytes - column_values;
            sig = model::Bsig::create(nbsteps, binary_transitions(values, changes), col.name, "",
                                      period, ends_with(col.name, ".s"));
            col.values.reset();
        } else {
            // The column's storage becomes the signal's samples without a copy.
            double* data = col.values.get();
            sig = model::Asig::create(nbsteps,
                                      model::SampleBuffer::adopt(data, rows, std::move(col.values)),
                                      col.name, "", period);
        }
        sig->set_origin(filename, "csv", static_cast<std::int64_t>(c));
        result.add_signal(std::move(sig));
    }
    fill_container(all_sig, result);
}

} // namespace orv::formats
