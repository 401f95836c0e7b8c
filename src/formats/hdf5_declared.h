#pragma once
// What an HDF5 file of our layout declares, checked before its signals are made: the period and
// step count in "meta", each member of "signals" with its kind and size, and the memory the
// signals will hold, counted before anything is allocated; and the rows of a binary signal's
// dataset, checked as they are read. What no valid file declares is refused with a ValueError
// that names the attribute or dataset, the value found and what is accepted.

#include <cstdint>
#include <string>
#include <vector>

#include "formats/h5.h"
#include "model/sample_period.h"
#include "model/transitions.h"

namespace orv::formats {

// What the program holds for a signal of a file, measured with the program showing the signals
// of a file: about 8 KB per signal (1.2 KB of it the signal in its container, the rest the
// window's row), 8 bytes per byte of its name (the name in the signal and the window's copies),
// 24 bytes per transition and 0.7 bytes of its measurement summary, 8 bytes per sample held in
// memory and 0.9 bytes of a sample's min/max and sum summaries (held also for samples that stay
// in a file).
struct SignalMemory {
    static constexpr double per_signal = 8192;
    static constexpr double per_name_byte = 8;
    static constexpr double per_transition = 25;
    static constexpr double per_sample_in_memory = 8;
    static constexpr double per_sample_summaries = 1;
};

struct Hdf5Meta {
    std::int64_t nbsteps = 0;
    model::SamplePeriod period;
};

// The attributes of "meta": "nbsteps", an integer not below 0; "period", an integer or a float
// (a fractional value is kept) not below 0, in "period_unit" (milliseconds without it). A period
// of 0 is what a container has until it is given one (signals a script makes without a period):
// our writer stores it, so it reads as before.
Hdf5Meta read_hdf5_meta(const h5::Group& meta);

// A member of "signals" as the file declares it.
struct DeclaredSignal {
    std::string name; // the signal's name, valid UTF-8
    bool digital = false;
    std::uint64_t length = 0; // samples of an analog dataset, rows of a binary one
};

// The members of "signals" (`members`, in order; the result has one entry for each) with every
// check that needs no values: the name (a byte string of UTF-8), the kind ("digital"), the shape
// (rank 1 for analog signals, rows x 2 for binary ones) and, for binary signals, every row
// stored in the file. Then the step count against the analog datasets: padding every shorter
// one to `nbsteps` steps, as fitting lengths does, must fit in memory. The memory the signals
// will hold (SignalMemory) is counted as the members are declared, and a file whose signals do
// not fit is refused before the first of them is read (the message names `filename`).
std::vector<DeclaredSignal> declare_signals(const std::string& filename, const h5::Group& signals,
                                            const std::vector<std::string>& members,
                                            std::int64_t nbsteps);

// The `rows` transitions of a binary dataset (declared by declare_signals), read a block at a
// time and checked as they come: steps whole numbers in the 64-bit range that never decrease
// (equal steps and negative ones are kept, as resampling and shifting make them), levels 0, 1
// or, in a float dataset, NaN.
model::Transitions read_transitions(const h5::Dataset& ds, std::uint64_t rows);

} // namespace orv::formats
