/*
 * Turns the attributes and dataset shapes of a file into checked declarations, and later the rows
 * of a binary dataset into transitions. read_hdf5_meta() comes first, because declare_signals()
 * relies on a step count that is not negative. declare_signals() passes each member through
 * declare() and adds it to a running MemoryCount, so a file too large to hold is refused from its
 * shapes, before sample or row values are read. read_transitions() then reads one binary dataset
 * in blocks and sends the rows in order through a single RowCheck, which remembers the previous
 * step across block borders.
 */
#include "formats/hdf5_declared.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/mapped_memory.h"
#include "base/num_text.h"
#include "base/physical_memory.h"
#include "formats/utf8.h"

namespace orv::formats {

namespace {

// An integer attribute stays an integer throughout, so large values are not rounded by a trip
// through double. A float one becomes an integer period when it is whole (20.0 gives 20) and stays
// fractional otherwise (0.02).
model::SamplePeriod read_period(const h5::Group& meta) {
    const std::string unit =
        meta.has_attribute("period_unit") ? meta.string_attribute("period_unit").text : "ms";
    const auto refuse_negative = [](double value, const std::string& text) {
        if (value < 0) {
            throw ValueError("attribute 'period' of /meta is " + text +
                             ": the sample period must not be negative");
        }
    };
    if (meta.attribute_kind("period") == h5::NumberKind::Integer) {
        const std::int64_t value = meta.int_attribute("period");
        // The conversion to double serves only the sign test, which rounding cannot change; the
        // message carries the exact integer.
        refuse_negative(static_cast<double>(value), repr_int(value));
        return model::SamplePeriod(value, unit);
    }
    const double value = meta.number_attribute("period");
    // The limit lies just below 2^63 (about 9.223e18), so the cast to a 64-bit integer further
    // down is defined for every value that gets past here. NaN and the infinities must go first,
    // as NaN would pass both the magnitude and the sign test.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        throw ValueError("period " + std::to_string(value) + " is out of range");
    }
    refuse_negative(value, repr_double(value));
    // Whole values stay whole numbers; fractional ones (0.02 ms from a CSV import) are kept.
    if (value == std::trunc(value)) {
        return model::SamplePeriod(static_cast<std::int64_t>(value), unit);
    }
    return model::SamplePeriod(value, unit);
}

std::string signal_name(const h5::Dataset& ds) {
    const h5::StringValue name = ds.string_attribute("name");
    // Only a string that is both variable-length and marked UTF-8 is refused by type; other
    // strings are judged by their bytes in check_utf8().
    if (name.variable_length && name.utf8) {
        throw TypeError("attribute 'name' of " + ds.path() + " is not a byte string");
    }
    check_utf8(name.text);
    return name.text;
}

// Rows of a binary dataset read at once: a few hundred kilobytes, in whole chunks.
constexpr std::uint64_t block_rows = 1 << 15;

// Rounds block_rows up to whole chunks, so that a block starting at a multiple of the result does
// not split a chunk between two reads. With chunks of 10000 rows, 32768 becomes 4 chunks, 40000
// rows; a chunk of 1000000 rows is read whole. The result is capped at the dataset's rows and is
// at least 1, even for an empty dataset.
std::uint64_t rows_per_read(const h5::Dataset& ds, std::uint64_t rows) {
    std::uint64_t block = block_rows;
    if (const auto chunk = ds.chunk_shape(); chunk && !chunk->empty() && (*chunk)[0] > 0) {
        block = ((block + (*chunk)[0] - 1) / (*chunk)[0]) * (*chunk)[0];
    }
    return std::max<std::uint64_t>(1, std::min(block, rows));
}

// The memory for reading a binary dataset beyond its transitions: the block of rows, and the
// library's chunk as stored and inflated.
double reading_bytes(const h5::Dataset& ds, std::uint64_t rows) {
    // Two columns of 8 bytes each; the size is the same whether read_transitions() reads 64-bit
    // integers or doubles.
    double bytes = static_cast<double>(rows_per_read(ds, rows)) * 2 * sizeof(double);
    if (const auto chunk = ds.chunk_shape()) {
        double chunk_bytes = static_cast<double>(ds.element_size());
        for (const auto d : *chunk) {
            chunk_bytes *= static_cast<double>(d);
        }
        bytes += 2 * chunk_bytes;
    }
    return bytes;
}

// What the declared signals will hold, summed as they are declared.
class MemoryCount {
public:
    // Checks the fixed cost of all signals up front, so a huge member count is refused before any
    // dataset is opened: 10000 signals already need 81920000 bytes.
    MemoryCount(const std::string& filename, std::size_t signals)
        : filename_(filename)
        , signals_(signals) {
        require_memory(static_cast<double>(signals) * SignalMemory::per_signal, what(signals));
    }

    // Call once per signal, in order: the total grows with each, and the check is repeated every
    // time so that declaring stops at the first signal that no longer fits.
    void add(const DeclaredSignal& s, double reading) {
        bytes_ += SignalMemory::per_signal +
                  SignalMemory::per_name_byte * static_cast<double>(s.name.size());
        const auto length = static_cast<double>(s.length);
        if (s.digital) {
            transitions_ += length;
            bytes_ += length * SignalMemory::per_transition;
            reading_ = std::max(reading_, reading);
        } else {
            bytes_ += length * SignalMemory::per_sample_summaries;
            // Samples beyond the memory budget stay in a file (mapped or temporary).
            if (length * sizeof(double) <= static_cast<double>(large_buffer_threshold())) {
                samples_ += length;
                bytes_ += length * SignalMemory::per_sample_in_memory;
            }
        }
        ++declared_;
        // The cheap test comes first so that the message text is built only when the total does
        // not fit, not for every signal.
        if (!fits_in_memory(bytes_ + reading_)) {
            require_memory(bytes_ + reading_, what(declared_));
        }
    }

private:
    // Says how far counting got: after 3 of 10 signals it reads "the first 3 of the file's 10
    // signals". The totals are left out while both are zero, as in the constructor's check.
    std::string what(std::size_t declared) const {
        const std::string which =
            declared == signals_
                ? fmt::format("the file's {} signal{}", signals_, signals_ == 1 ? "" : "s")
                : fmt::format("the first {} of the file's {} signals", declared, signals_);
        if (transitions_ == 0 && samples_ == 0) {
            return fmt::format("{}: holding {}", filename_, which);
        }
        return fmt::format("{}: holding {} ({:.0f} transitions, {:.0f} samples in memory)",
                           filename_, which, transitions_, samples_);
    }

    // Held by reference, so the string must outlive this object.
    const std::string& filename_;
    std::size_t signals_;
    std::size_t declared_ = 0;
    double bytes_ = 0;
    double reading_ = 0; // the largest, as one dataset is read at a time
    double transitions_ = 0;
    double samples_ = 0;
};

// One member; `reading` is set to the memory that reading a binary one takes meanwhile.
DeclaredSignal declare(const h5::Group& signals, const std::string& member, double& reading) {
    const h5::Dataset ds = signals.open_dataset(member);
    DeclaredSignal s{signal_name(ds), ds.bool_attribute("digital"), 0};
    const auto dims = ds.dims();
    if (s.digital) {
        if (dims.size() != 2 || dims[1] != 2) {
            throw ValueError(fmt::format("binary dataset {} must have 2 columns and rank 2, not "
                                         "shape ({})",
                                         ds.path(), fmt::join(dims, ", ")));
        }
        s.length = dims[0];
        // An empty dataset is accepted without asking about storage, since it has no rows that
        // could be missing.
        if (s.length > 0 && !ds.all_values_stored()) {
            throw ValueError(fmt::format("binary dataset {} declares {} rows that the file does "
                                         "not all store (never written): every transition of a "
                                         "binary signal must be stored",
                                         ds.path(), s.length));
        }
        reading = reading_bytes(ds, s.length);
    } else {
        if (dims.size() != 1) {
            throw ValueError(
                fmt::format("analog dataset {} must have rank 1, not {}", ds.path(), dims.size()));
        }
        s.length = dims[0];
    }
    return s;
}

[[noreturn]] void refuse_row(const h5::Dataset& ds, std::uint64_t row, const std::string& what) {
    throw ValueError(fmt::format("binary dataset {} row {}: {}", ds.path(), row, what));
}

// The checks of one row after the one before it.
class RowCheck {
public:
    // One object serves one dataset, and its rows must be passed in ascending order, because each
    // step is compared with the one before.
    explicit RowCheck(const h5::Dataset& ds)
        : ds_(ds) {}

    model::Transition integer(std::uint64_t row, std::int64_t step, std::int64_t level) {
        if (level != 0 && level != 1) {
            refuse_row(ds_, row, fmt::format("level {}; levels are 0, 1 or NaN", level));
        }
        return {ordered(row, step), model::Level(level)};
    }

    // The range test is written as a negation so that a NaN step, for which every comparison is
    // false, is refused too. It must precede the cast to a 64-bit integer, which is undefined
    // outside that range. The upper bound is exclusive because 2^63 itself does not fit.
    model::Transition floating(std::uint64_t row, double step, double level) {
        // Steps are whole numbers that fit a 64-bit integer: [-2^63, 2^63).
        if (!(step >= -0x1p63 && step < 0x1p63) || step != std::trunc(step)) {
            refuse_row(ds_, row,
                       fmt::format("step {}; steps are whole numbers in the 64-bit integer range",
                                   repr_double(step)));
        }
        if (level != 0 && level != 1 && !std::isnan(level)) {
            refuse_row(ds_, row,
                       fmt::format("level {}; levels are 0, 1 or NaN", repr_double(level)));
        }
        return {ordered(row, static_cast<std::int64_t>(step)), model::Level(level)};
    }

private:
    std::int64_t ordered(std::uint64_t row, std::int64_t step) {
        if (step < previous_) {
            refuse_row(
                ds_, row,
                fmt::format("step {} after step {}; steps must not decrease", step, previous_));
        }
        previous_ = step;
        return step;
    }

    const h5::Dataset& ds_;
    // Starts at the lowest value, so the first row passes whatever its step.
    std::int64_t previous_ = std::numeric_limits<std::int64_t>::min();
};

} // namespace

Hdf5Meta read_hdf5_meta(const h5::Group& meta) {
    Hdf5Meta out;
    out.nbsteps = meta.int_attribute("nbsteps");
    if (out.nbsteps < 0) {
        throw ValueError("attribute 'nbsteps' of /meta is " + repr_int(out.nbsteps) +
                         ": the step count must not be negative");
    }
    out.period = read_period(meta);
    return out;
}

std::vector<DeclaredSignal> declare_signals(const std::string& filename, const h5::Group& signals,
                                            const std::vector<std::string>& members,
                                            std::int64_t nbsteps) {
    // Made before the reserve below, so the member count is checked before memory is set aside for
    // it.
    MemoryCount memory(filename, members.size());
    std::vector<DeclaredSignal> out;
    out.reserve(members.size());
    double padding = 0; // samples that fitting the analog signals to nbsteps would add
    std::optional<std::uint64_t> shortest;
    for (const std::string& member : members) {
        double reading = 0;
        DeclaredSignal s = declare(signals, member, reading);
        // The cast needs nbsteps to be at least 0; a negative count would wrap to a huge one and
        // make every analog signal look short.
        if (!s.digital && s.length < static_cast<std::uint64_t>(nbsteps)) {
            // Summed as doubles, which cannot wrap around. With nbsteps 1000 and analog lengths
            // 400, 1000 and 700, padding is 600 + 300 = 900 samples, or 7200 bytes, and shortest
            // is 400.
            padding += static_cast<double>(nbsteps) - static_cast<double>(s.length);
            shortest = std::min(shortest.value_or(s.length), s.length);
        }
        // Must come before the move below, which takes the name whose size is counted here.
        memory.add(s, reading);
        out.push_back(std::move(s));
    }
    // Empty when no analog signal is shorter than nbsteps, in which case nothing would be padded.
    if (shortest) {
        require_memory(padding * sizeof(double),
                       fmt::format("nbsteps {} of /meta: padding the analog signals (the "
                                   "shortest holds {} samples) to that many steps",
                                   nbsteps, *shortest));
    }
    return out;
}

model::Transitions read_transitions(const h5::Dataset& ds, std::uint64_t rows) {
    // The same block size that reading_bytes() counted for this dataset, so the two must keep
    // using one function.
    const std::uint64_t block = rows_per_read(ds, rows);
    model::Transitions out;
    out.reserve(static_cast<std::size_t>(rows));
    RowCheck check(ds);
    // The rows as the values T, each pair made a transition by `take`.
    const auto read_as = [&]<class T>(T, auto take) {
        // One buffer serves all blocks, with step and level side by side for each row. The last
        // block may fill only part of it: 100000 rows in blocks of 40000 are read as 40000, 40000
        // and 20000.
        std::vector<T> m(static_cast<std::size_t>(2 * block));
        for (std::uint64_t first = 0; first < rows; first += block) {
            const std::uint64_t n = std::min(block, rows - first);
            ds.read_rows(first, n, m.data());
            for (std::uint64_t i = 0; i < n; ++i) {
                out.push_back(take(first + i, m[2 * i], m[2 * i + 1]));
            }
        }
    };
    // Integer datasets are read as integers because a double holds whole numbers exactly only up
    // to 2^53, and larger steps would be altered.
    if (ds.element_kind() == h5::NumberKind::Integer) {
        // The first argument only tells the template which type to read; its value is unused.
        read_as(std::int64_t{}, [&](std::uint64_t row, std::int64_t step, std::int64_t level) {
            return check.integer(row, step, level);
        });
    } else {
        read_as(double{}, [&](std::uint64_t row, double step, double level) {
            return check.floating(row, step, level);
        });
    }
    return out;
}

} // namespace orv::formats
