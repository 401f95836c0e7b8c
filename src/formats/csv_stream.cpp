#include "formats/csv_stream.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/num_text.h"
#include "base/physical_memory.h"
#include "formats/csv_fast_parser.h"
#include "formats/csv_reader.h"
#include "formats/csv_table.h"
#include "formats/deferred_reading.h"
#include "formats/parallel.h"
#include "formats/time_checks.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/pending_samples.h"
#include "model/transition_source.h"

namespace orv::formats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Rows an analog column's samples are checked in (a few summary blocks).
constexpr std::size_t kUnitRows = 16 * model::PendingSamples::BLOCK;
// Bytes parsed in one go at most (at least: CsvReadOptions::stream_batch_bytes).
constexpr std::uint64_t kMaxBatchBytes = std::uint64_t(64) << 20;

auto logger() {
    return log::get("csv");
}

// What column 0 is taken for.
enum class TimeColumn {
    Even,   // a time column with a constant increment: the period, and no signal
    Uneven, // increasing but uneven: 1000 ms, and a signal
    None,   // not increasing: 1 s, and a signal
};

// Rows parsed at once: two at least, as the time column's step needs two rows (the period of
// the signals given at first).
std::size_t stream_first_rows(const CsvReadOptions& options) {
    return std::max<std::size_t>(options.stream_first_rows, 2);
}

class CsvStream : public model::LoadingFile, public std::enable_shared_from_this<CsvStream> {
public:
    // `held_bytes`: what the read holds besides the binary columns' transitions (values, columns,
    // names), which the transitions are counted with as they grow.
    CsvStream(std::string filename, std::unique_ptr<InputFile> file, CsvLayout layout,
              std::size_t rows, double held_bytes, const CsvReadOptions& options);

    // Parses the first rows and decides what the columns are taken for; false when the file is
    // better read whole (no number in the signal columns of the first rows).
    bool start();
    // The container of the signals as the file now gives them.
    model::SignalContainer signals_now() override;

    std::uint64_t version() const override { return version_; }
    bool complete() const override { return parsed_rows_ == rows_; }
    void finish() override;
    std::string describe() const override { return filename_; }

    // For the signals' sources.
    std::size_t rows() const { return rows_; }
    std::size_t parsed_rows() const { return parsed_rows_; }
    double fraction() const {
        return rows_ == 0 ? 1.0 : static_cast<double>(parsed_rows_) / static_cast<double>(rows_);
    }
    // Parses on until at least `row` rows (at most all) are there.
    void parse_to(std::size_t row);
    // Parses about `rows` more rows.
    void parse_more(std::size_t rows) { parse_to(parsed_rows_ + std::max<std::size_t>(rows, 1)); }
    bool binary(std::size_t c) const { return columns_[c].binary; }
    const model::Transitions& transitions(std::size_t c) const { return columns_[c].transitions; }
    std::size_t known_rows(std::size_t c) const {
        return columns_[c].binary ? parsed_rows_ : columns_[c].not_binary_from;
    }
    // The transitions of binary column c once the file is read to its end (moved out).
    model::Transitions take_transitions(std::size_t c);
    std::string column_name(std::size_t c) const { return layout_.table.columns[c].name; }

private:
    struct Column {
        // Every value so far is 0, 1 or no value, and one is 0 or 1 (the first counts).
        bool binary = false;
        // No value so far (a binary signal shifted later may start so): shown as analog until a
        // 0 or 1 makes it binary or another value makes it analog for good.
        bool pending = false;
        std::size_t not_binary_from = 0; // the row that showed it is not (when binary is false)
        model::Transitions transitions;  // of a binary column, up to the rows parsed
        std::weak_ptr<model::AbstractSignal> given;
    };

    // Parses one stretch of rows from the end of what is parsed.
    void parse_batch(std::size_t want_rows);
    // Parses the bytes [begin, end) (whole lines) as the rows from parsed_rows_ on.
    void parse_range(std::uint64_t begin, std::uint64_t end);
    // Takes the rows [from, to) in order: the time column's walk and the binary columns.
    void take_rows(std::size_t from, std::size_t to);
    // Makes room in the binary columns' lists for the transitions of the rows [from, to); when
    // they do not fit in the memory, the rows from `from` on cannot be read (false).
    bool room_for_transitions(std::size_t from, std::size_t to);
    void end_reached();
    // The level before the rows still to take of a binary or pending column (NaN for none).
    static double last_level(const Column& col) {
        return col.transitions.empty() ? model::Level::nan().value()
                                       : col.transitions.back().value.value();
    }
    // Rows from `from` on cannot be read: they are missing (NaN), and logged once.
    void fail_from(std::size_t from, const std::string& why);
    void time_column_changes(TimeColumn now);
    std::size_t first_signal() const { return time_ == TimeColumn::Even ? 1 : 0; }
    model::SamplePeriod period() const;
    model::SignalPtr make_signal(std::size_t c);

    std::string filename_;
    std::unique_ptr<InputFile> file_;
    CsvLayout layout_;
    std::size_t rows_;
    double held_bytes_;
    std::size_t first_rows_;    // parsed at once
    std::uint64_t batch_bytes_; // parsed in one go at least
    std::vector<model::SampleBufferPtr> storage_;
    CsvParseTarget target_;
    std::size_t parsed_rows_ = 0;
    std::uint64_t parsed_bytes_ = 0; // where the next row starts
    double bytes_per_row_;           // of the rows parsed last (at first: of the whole file)
    std::vector<Column> columns_;
    TimeColumn time_ = TimeColumn::None;
    std::optional<TimeCheck2Walk> time_walk_; // while column 0 still increases
    std::optional<TimeCheck2> even_time_;     // the period and offset of an even time column
    std::uint64_t version_ = 0;
    bool failed_ = false;
    std::size_t fail_row_ = 0; // the first row that could not be read, once failed_
    bool handed_out_ = false;  // signals_now() was asked
};

// The samples of analog column c as the stream parses them.
class ColumnSamples : public model::SampleSource {
public:
    ColumnSamples(std::shared_ptr<CsvStream> stream, std::size_t c)
        : stream_(std::move(stream))
        , column_(c) {}
    void read_units(std::span<const std::size_t> units, double*) override {
        if (!units.empty()) {
            stream_->parse_to((*std::max_element(units.begin(), units.end()) + 1) * kUnitRows);
        }
    }
    std::size_t unit() const override { return kUnitRows; }
    std::string describe() const override {
        return fmt::format("{}: column {}", stream_->describe(), stream_->column_name(column_));
    }
    // Whole units: a unit is read in one go.
    std::size_t readable() const override {
        const std::size_t parsed = stream_->parsed_rows();
        return parsed == stream_->rows() ? parsed : parsed / kUnitRows * kUnitRows;
    }

private:
    std::shared_ptr<CsvStream> stream_;
    std::size_t column_;
};

// The transitions of binary column c as the stream parses them.
class ColumnTransitions : public model::TransitionSource {
public:
    ColumnTransitions(std::shared_ptr<CsvStream> stream, std::size_t c)
        : stream_(std::move(stream))
        , column_(c) {}
    const model::Transitions& known() const override { return stream_->transitions(column_); }
    std::int64_t known_until() const override {
        return static_cast<std::int64_t>(stream_->known_rows(column_));
    }
    // A column found not binary is done as far as its transitions go.
    bool complete() const override { return stream_->complete() || !stream_->binary(column_); }
    double fraction() const override { return stream_->fraction(); }
    bool advance(std::size_t steps) override {
        if (!complete()) {
            stream_->parse_more(steps);
        }
        return complete();
    }
    model::Transitions finish() override {
        if (stream_->binary(column_)) {
            stream_->finish();
        }
        if (!stream_->binary(column_)) {
            throw SignalError(fmt::format("{}: column {} holds values other than 0 and 1 from row "
                                          "{} on: it is shown as an analog signal",
                                          stream_->describe(), stream_->column_name(column_),
                                          stream_->known_rows(column_) + 1));
        }
        return stream_->take_transitions(column_);
    }
    std::string describe() const override {
        return fmt::format("{}: column {}", stream_->describe(), stream_->column_name(column_));
    }

private:
    std::shared_ptr<CsvStream> stream_;
    std::size_t column_;
};

CsvStream::CsvStream(std::string filename, std::unique_ptr<InputFile> file, CsvLayout layout,
                     std::size_t rows, double held_bytes, const CsvReadOptions& options)
    : filename_(std::move(filename))
    , file_(std::move(file))
    , layout_(std::move(layout))
    , rows_(rows)
    , held_bytes_(held_bytes)
    , first_rows_(stream_first_rows(options))
    , batch_bytes_(std::clamp<std::uint64_t>(options.stream_batch_bytes, 1, kMaxBatchBytes))
    , parsed_bytes_(layout_.data_start)
    , bytes_per_row_(static_cast<double>(file_->size() - layout_.data_start) /
                     static_cast<double>(std::max<std::size_t>(rows, 1))) {
    const std::size_t ncols = layout_.table.columns.size();
    target_.dialect = layout_.table.dialect;
    target_.ncols = ncols;
    target_.first_line = layout_.data_line;
    target_.held_bytes = held_bytes_;
    for (std::size_t c = 0; c < ncols; ++c) {
        // Not initialised: every row is parsed into it before anyone reads it.
        storage_.push_back(model::SampleBuffer::uninitialized(rows_));
        target_.columns.push_back(storage_.back()->data());
    }
    columns_.resize(ncols);
}

bool CsvStream::start() {
    parse_to(std::min(rows_, first_rows_));
    if (failed_) {
        return false; // a whole read reports what is wrong with the first rows
    }
    const std::size_t first = parsed_rows_;
    const auto values = [&](std::size_t c) {
        return std::span<const double>(storage_[c]->data(), first);
    };
    const bool numbers_beyond_col0 =
        std::any_of(storage_.begin() + 1, storage_.end(), [&](const model::SampleBufferPtr& b) {
            return std::any_of(b->data(), b->data() + first,
                               [](double v) { return !std::isnan(v); });
        });
    if (!numbers_beyond_col0) {
        return false;
    }
    // The columns' first rows decide what they are taken for; take_rows() follows them on.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const ValueKind first_kind = layout_.table.columns[c].first_kind;
        columns_[c].binary = isdigital(values(c), first_kind);
        columns_[c].pending = !columns_[c].binary && first_kind != ValueKind::Float &&
                              std::all_of(values(c).begin(), values(c).end(), is_missing);
    }
    time_walk_.emplace();
    time_ = TimeColumn::Even;
    take_rows(0, first);
    return !failed_; // a whole read reports what does not fit
}

void CsvStream::time_column_changes(TimeColumn now) {
    if (now == time_) {
        return;
    }
    if (now == TimeColumn::None) {
        logger()->warn("File is without time colum, defaults step = 1second");
    }
    if (now == TimeColumn::Uneven && time_ == TimeColumn::Even && handed_out_) {
        logger()->info("{}: the time column is not even: column 0 is a signal and the period "
                       "1000 ms",
                       filename_);
    }
    time_ = now;
    ++version_;
}

void CsvStream::take_rows(std::size_t from, std::size_t to) {
    if (from >= to) {
        return;
    }
    if (failed_ && to > fail_row_) {
        // What could not be read decides nothing: the columns stay what they were taken for,
        // binary ones without a level from there on.
        take_rows(from, std::max(from, fail_row_));
        for (Column& col : columns_) {
            if (col.binary && col.transitions.back().step < static_cast<std::int64_t>(fail_row_)) {
                col.transitions.push_back(
                    {static_cast<std::int64_t>(fail_row_), model::Level::nan()});
            }
        }
        if (to == rows_) {
            end_reached();
        }
        return;
    }
    if (!room_for_transitions(from, to)) {
        return;
    }
    if (time_walk_) {
        try {
            time_walk_->add(std::span<const double>(storage_[0]->data() + from, to - from));
            const TimeCheck2 now = time_walk_->result();
            if (now.linear) {
                even_time_ = now;
            } else {
                even_time_.reset();
                time_column_changes(TimeColumn::Uneven);
            }
        } catch (const TimeSequenceError&) {
            time_walk_.reset();
            even_time_.reset();
            time_column_changes(TimeColumn::None);
        }
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        Column& col = columns_[c];
        if (!col.binary && !col.pending) {
            continue;
        }
        const double* v = storage_[c]->data();
        const std::size_t other = scan_binary(v, last_level(col), from, to, [&](std::size_t i) {
            col.transitions.push_back({static_cast<std::int64_t>(i), binary_level(v[i])});
        });
        if (other < to && col.pending) {
            col.pending = false; // shown as analog, and so it stays
            col.not_binary_from = other;
            col.transitions.clear();
        } else if (other < to) {
            col.binary = false;
            col.not_binary_from = other;
            logger()->info("{}: column {} holds {} at row {}: it is an analog signal", filename_,
                           column_name(c), repr_double(v[other]), other + 1);
            if (c >= first_signal()) {
                ++version_;
            }
        } else if (col.pending && !col.transitions.empty()) {
            col.pending = false;
            col.binary = true;
            logger()->info("{}: column {} has its first level at row {}: it is a binary signal",
                           filename_, column_name(c), col.transitions.front().step + 1);
            if (c >= first_signal()) {
                ++version_;
            }
        }
    }
    if (to == rows_) {
        end_reached();
    }
}

bool CsvStream::room_for_transitions(std::size_t from, std::size_t to) {
    double bytes = held_bytes_;
    double moving = 0; // the largest list that moves: its old room is held too meanwhile
    std::vector<std::size_t> grown(columns_.size(), 0);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const Column& col = columns_[c];
        if (!col.binary && !col.pending) {
            continue;
        }
        std::size_t changes = 0;
        (void)scan_binary(storage_[c]->data(), last_level(col), from, to,
                          [&](std::size_t) { ++changes; });
        const std::size_t capacity = col.transitions.capacity();
        if (col.transitions.size() + changes > capacity) {
            grown[c] = std::max(col.transitions.size() + changes, 2 * capacity);
            moving = std::max(moving, static_cast<double>(capacity) * csv_transition_bytes);
        }
        bytes += static_cast<double>(std::max(grown[c], capacity)) * csv_transition_bytes;
    }
    try {
        require_memory(bytes + moving,
                       fmt::format("Reading the CSV file's binary columns to row {}", to));
    } catch (const ValueError& e) {
        fail_from(from, e.what());
        return false;
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (grown[c] != 0) {
            columns_[c].transitions.reserve(grown[c]);
        }
    }
    return true;
}

void CsvStream::end_reached() {
    // What the time column is taken for is final; as the time axis it needs no values.
    if (time_ == TimeColumn::Even && even_time_ && even_time_->offset_ms != 0) {
        logger()->warn("Ignored time offset:{}", repr_double(even_time_->offset_ms));
    }
    if (time_ == TimeColumn::Even) {
        storage_[0].reset();
        target_.columns[0] = nullptr;
    }
    for (Column& col : columns_) {
        if (col.binary) {
            col.transitions.shrink_to_fit();
        }
        col.pending = false; // no value in the whole column: an analog signal, as shown
    }
}

void CsvStream::parse_batch(std::size_t want_rows) {
    const std::uint64_t size = file_->size();
    const std::uint64_t begin = parsed_bytes_;
    const double wanted = static_cast<double>(want_rows) * bytes_per_row_;
    const auto bytes = static_cast<std::uint64_t>(
        std::clamp(wanted, static_cast<double>(batch_bytes_), static_cast<double>(kMaxBatchBytes)));
    std::uint64_t end = size;
    try {
        if (begin + bytes < size) {
            end = next_line_start(*file_, begin + bytes);
        }
    } catch (const std::exception& e) {
        fail_from(parsed_rows_, e.what());
        return;
    }
    parse_range(begin, end);
}

void CsvStream::parse_range(std::uint64_t begin, std::uint64_t end) {
    const std::uint64_t size = file_->size();
    const std::size_t from = parsed_rows_;
    std::optional<std::string> why; // set when the range cannot be read
    std::size_t got = 0;
    try {
        // Two parts at a line start near the middle, each counted, then parsed at once.
        std::uint64_t split = end;
        if (end - begin >= 2 * batch_bytes_ && worker_threads() > 1) {
            split = next_line_start(*file_, begin + (end - begin) / 2);
        }
        const bool two = split < end;
        std::size_t rows1 = 0;
        std::size_t rows2 = 0;
        run_parallel(two ? 2 : 1, [&](std::size_t part) {
            if (part == 0) {
                rows1 = count_rows(*file_, begin, split);
            } else {
                rows2 = count_rows(*file_, split, end);
            }
        });
        if (from + rows1 + rows2 > rows_) {
            throw ValueError("CSV file changed while it was read");
        }
        CsvPartParser first(*file_, target_, begin, split, from, rows1, !two && end == size);
        CsvPartParser second(*file_, target_, split, end, from + rows1, rows2, end == size);
        run_parallel(two ? 2 : 1, [&](std::size_t part) {
            if (part == 0) {
                first.run();
            } else {
                second.run();
            }
        });
        got = rows1 + rows2;
        if (end == size && from + got != rows_) {
            throw ValueError("CSV file changed while it was read");
        }
    } catch (const std::exception& e) {
        why = e.what();
    } catch (const NeedGeneralPath&) {
        why = "the file changed while it was read";
    }
    if (!why) {
        if (got > 0) {
            bytes_per_row_ = static_cast<double>(end - begin) / static_cast<double>(got);
        }
        parsed_rows_ = from + got;
        parsed_bytes_ = end;
        take_rows(from, parsed_rows_);
        return;
    }
    // The rows before the line that cannot be read stay: the stretch is parsed again in halves
    // until the bad part is small.
    constexpr std::uint64_t kNarrowBytes = std::uint64_t(64) << 10;
    if (end - begin > kNarrowBytes) {
        std::uint64_t mid = end;
        try {
            mid = next_line_start(*file_, begin + (end - begin) / 2);
        } catch (const std::exception&) {
        }
        if (mid > begin && mid < end) {
            parse_range(begin, mid);
            if (!failed_) {
                parse_range(mid, end);
            }
            return;
        }
    }
    fail_from(from, *why);
}

void CsvStream::fail_from(std::size_t from, const std::string& why) {
    // The rows after it no longer match the count: everything from there on is missing. At the
    // start nothing is said: the file is then read whole, which tells what is wrong.
    if (handed_out_) {
        logger()->error("{}: rows {} to {} cannot be read ({}); they show as missing", filename_,
                        from + 1, rows_, why);
    }
    failed_ = true;
    fail_row_ = from;
    for (double* column : target_.columns) {
        if (column != nullptr) {
            std::fill(column + from, column + rows_, kNaN);
        }
    }
    parsed_rows_ = rows_;
    parsed_bytes_ = file_->size();
    take_rows(from, rows_);
}

void CsvStream::parse_to(std::size_t row) {
    row = std::min(row, rows_);
    while (parsed_rows_ < row) {
        parse_batch(row - parsed_rows_);
    }
}

void CsvStream::finish() {
    model::PendingSamples::wait_for(
        filename_, [this] { return !complete(); }, [this] { return fraction(); },
        [this] { parse_more(std::max<std::size_t>(rows_ / 64, first_rows_)); });
}

model::Transitions CsvStream::take_transitions(std::size_t c) {
    model::Transitions out = std::move(columns_[c].transitions);
    columns_[c].transitions.clear();
    // A binary column's values are done with once the file is read: its signal keeps only
    // the transitions.
    storage_[c].reset();
    target_.columns[c] = nullptr;
    return out;
}

model::SamplePeriod CsvStream::period() const {
    switch (time_) {
    case TimeColumn::Even:
        return even_time_ ? even_time_->period : model::SamplePeriod(1000, "ms");
    case TimeColumn::Uneven:
        return model::SamplePeriod(1000, "ms");
    case TimeColumn::None:
        break;
    }
    return model::SamplePeriod(1, "s");
}

model::SignalPtr CsvStream::make_signal(std::size_t c) {
    const std::string& name = layout_.table.columns[c].name;
    const auto nbsteps = static_cast<std::int64_t>(rows_);
    model::SignalPtr sig;
    if (columns_[c].binary) {
        sig =
            model::Bsig::create(nbsteps, std::make_shared<ColumnTransitions>(shared_from_this(), c),
                                name, "", period(), name.ends_with(".s"));
    } else {
        auto pending = std::make_unique<model::PendingSamples>(
            rows_, std::make_unique<ColumnSamples>(shared_from_this(), c),
            std::unique_ptr<model::StoredSummarySource>());
        sig = std::make_shared<model::Asig>(nbsteps, storage_[c], std::move(pending), name, "",
                                            period());
    }
    sig->set_origin(filename_, "csv", static_cast<std::int64_t>(c));
    return sig;
}

model::SignalContainer CsvStream::signals_now() {
    handed_out_ = true;
    model::SignalContainer out;
    out.set_period(period());
    for (std::size_t c = first_signal(); c < columns_.size(); ++c) {
        model::SignalPtr sig = columns_[c].given.lock();
        if (!sig || sig->destroyed() || sig->isdigital() != columns_[c].binary) {
            sig = make_signal(c);
            columns_[c].given = sig;
        }
        out.add_signal(std::move(sig));
    }
    out.set_period(period());
    return out;
}

} // namespace

bool open_csv_stream(const std::string& filename, model::SignalContainer& all_sig,
                     const Progress& progress, const CsvReadOptions& options) {
    // The file's signals may be given anew later: only into a container of its own.
    if (!all_sig.empty()) {
        return false;
    }
    auto file = std::make_unique<InputFile>(filename);
    if (!defers_text_file(file->size())) {
        return false;
    }
    CsvLayout layout = CsvTableReader::layout(*file);
    const std::size_t ncols = layout.table.columns.size();
    if (!layout.fast || ncols < 2) {
        return false;
    }
    if (progress) {
        progress("reading csv file", 0, 0, true);
    }
    // The rows of two halves counted at once, and whether the fast parser takes all of them.
    const std::uint64_t begin = layout.data_start;
    const std::uint64_t size = file->size();
    const std::uint64_t split =
        worker_threads() > 1 ? next_line_start(*file, begin + (size - begin) / 2) : size;
    RowCount halves[2];
    run_parallel(split < size ? 2 : 1, [&](std::size_t part) {
        halves[part] = part == 0
                           ? count_rows_checked(*file, begin, split, layout.table.dialect.quotechar)
                           : count_rows_checked(*file, split, size, layout.table.dialect.quotechar);
    });
    if (halves[0].needs_general_path || halves[1].needs_general_path) {
        return false;
    }
    const std::size_t rows = halves[0].rows + halves[1].rows;
    if (rows <= stream_first_rows(options)) {
        return false;
    }
    // Read this way the file holds more (every column's values and a binary column's transitions
    // until the end): when that does not fit, a whole read may still.
    const double held = table_bytes(rows, ncols, csv_stream_column_bytes,
                                    column_text_bytes(layout.table, filename.size()));
    if (!fits_in_memory(held)) {
        return false;
    }
    auto stream = std::make_shared<CsvStream>(filename, std::move(file), std::move(layout), rows,
                                              held, options);
    if (!stream->start()) {
        return false;
    }
    const model::SignalContainer result = stream->signals_now();
    all_sig.set_period(result.period());
    for (const model::SignalPtr& sig : result) {
        all_sig.add_signal(sig);
    }
    all_sig.set_loading_file(stream);
    logger()->debug("{}: {} rows, read from the start while shown", filename, rows);
    return true;
}

} // namespace orv::formats
