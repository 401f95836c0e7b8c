#pragma once
// Gzip-compressed 1-D double datasets with every core. The library deflates and inflates chunks
// one after the other on the calling thread, which makes a compressed recording of 50 million
// samples take seconds. Here worker threads inflate (libdeflate) chunks read straight from the
// file into the destination, and deflate chunks that the calling thread then hands to the
// library as they are, already filtered.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <hdf5.h>

namespace orv::formats::h5 {

// Reads the whole dataset `dset` (count doubles) into out when it is a chunked 1-D dataset of
// native doubles whose only filter is deflate and whose chunks are all allocated; returns false
// without touching out otherwise (the caller reads it through the library). `tick` is called on
// the calling thread about every 50 ms while the workers run. Damaged chunks raise OSError.
bool read_deflated_doubles(hid_t dset, const std::string& path, double* out, std::size_t count,
                           const std::function<void()>& tick);
// Where inflated chunks go when not straight into the destination: called on worker threads
// with the chunk's first sample and its samples (for storage in a mapped file, which takes a
// chunk through one write more cheaply than through a page fault per page).
using ChunkSink = std::function<void(std::size_t first, std::span<const double> samples)>;

// Some chunks of such a dataset: chunk c (samples [c * length, (c + 1) * length)) goes to
// out + c * length, out being storage for the whole dataset (count doubles), or to `sink`. The
// chunks' stored bytes are fetched through the library's index on the calling thread (a search;
// finding a chunk by its coordinates walks the whole index) and inflated on every core as they come
// (without a tick; with one, once all are fetched). Returns false when the dataset is not such a
// dataset or a listed chunk was never written (chunks listed before it may have been written out);
// a chunk past the dataset is a ValueError.
bool read_deflated_chunks_direct(hid_t dset, const std::string& path, double* out,
                                 std::size_t count, std::span<const std::size_t> which,
                                 const std::function<void()>& tick = {},
                                 const ChunkSink& sink = {});
// The chunk length of a dataset that read_deflated_doubles() can read; none otherwise.
std::optional<std::size_t> deflated_chunk_samples(hid_t dset);

// Writes count doubles into `dset`, a chunked 1-D dataset of native doubles whose only filter is
// deflate with the given level (1 to 9) and whose chunk length is chunk: the chunks are
// compressed on worker threads and written in order by the calling thread.
void write_deflated_doubles(hid_t dset, const std::string& path, const double* data,
                            std::size_t count, std::size_t chunk, int level);

} // namespace orv::formats::h5
