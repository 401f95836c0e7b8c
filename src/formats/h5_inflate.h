#pragma once
// Reading gzip-compressed 1-D double datasets with every core. The library inflates chunks one
// after the other on the calling thread, which makes a compressed recording of 50 million
// samples take seconds; here the chunk addresses come from the library and the chunks are read
// and inflated (libdeflate) by worker threads straight into the destination.

#include <cstddef>
#include <functional>
#include <string>

#include <hdf5.h>

namespace orv::formats::h5 {

// Reads the whole dataset `dset` (count doubles) into out when it is a chunked 1-D dataset of
// native doubles whose only filter is deflate and whose chunks are all allocated; returns false
// without touching out otherwise (the caller reads it through the library). `tick` is called on
// the calling thread about every 50 ms while the workers run. Damaged chunks raise OSError.
bool read_deflated_doubles(hid_t dset, const std::string& path, double* out, std::size_t count,
                           const std::function<void()>& tick);

} // namespace orv::formats::h5
