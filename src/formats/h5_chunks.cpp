#include "formats/h5_chunks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include <libdeflate.h>
#include <sys/stat.h>

#include "base/errors.h"
#include "formats/h5.h"
#include "formats/parallel.h"
#include "formats/read_at.h"

namespace orv::formats::h5 {

namespace {

// No deflate stream inflates to more than about 1032 times its size.
constexpr std::size_t max_inflate_ratio = 1032;

struct Chunk {
    haddr_t address = 0;
    hsize_t size = 0;
    unsigned filter_mask = 0;
};

// The dataset's chunk length when it is a 1-D chunked dataset of native doubles with deflate as
// its only filter.
std::optional<hsize_t> deflated_chunk_length(hid_t dset) {
    const Id type(H5Dget_type(dset), H5Tclose);
    if (!type.valid() || H5Tequal(type.get(), H5T_NATIVE_DOUBLE) <= 0) {
        return std::nullopt;
    }
    const Id space(H5Dget_space(dset), H5Sclose);
    if (!space.valid() || H5Sget_simple_extent_ndims(space.get()) != 1) {
        return std::nullopt;
    }
    const Id dcpl(H5Dget_create_plist(dset), H5Pclose);
    if (!dcpl.valid() || H5Pget_layout(dcpl.get()) != H5D_CHUNKED ||
        H5Pget_nfilters(dcpl.get()) != 1) {
        return std::nullopt;
    }
    unsigned flags = 0;
    std::size_t nvalues = 0;
    unsigned config = 0;
    if (H5Pget_filter2(dcpl.get(), 0, &flags, &nvalues, nullptr, 0, nullptr, &config) !=
        H5Z_FILTER_DEFLATE) {
        return std::nullopt;
    }
    hsize_t chunk = 0;
    if (H5Pget_chunk(dcpl.get(), 1, &chunk) != 1 || chunk == 0) {
        return std::nullopt;
    }
    return chunk;
}

// The descriptor of the file holding dset, when it is an ordinary file read through the default
// driver without a user block (chunk addresses are then plain file offsets).
std::optional<int> file_descriptor(hid_t dset) {
    const Id file(H5Iget_file_id(dset), H5Fclose);
    if (!file.valid()) {
        return std::nullopt;
    }
    const Id fapl(H5Fget_access_plist(file.get()), H5Pclose);
    const Id fcpl(H5Fget_create_plist(file.get()), H5Pclose);
    hsize_t userblock = 0;
    if (!fapl.valid() || !fcpl.valid() || H5Pget_driver(fapl.get()) != H5FD_SEC2 ||
        H5Pget_userblock(fcpl.get(), &userblock) < 0 || userblock != 0) {
        return std::nullopt;
    }
    int* fd = nullptr;
    if (H5Fget_vfd_handle(file.get(), H5P_DEFAULT, reinterpret_cast<void**>(&fd)) < 0 ||
        fd == nullptr) {
        return std::nullopt;
    }
    return *fd;
}

void read_exactly(int fd, unsigned char* to, std::size_t size, haddr_t offset,
                  const std::string& path) {
    const ReadAtResult r = read_at(fd, to, size, offset);
    if (r.error != 0 || r.size < size) {
        throw OSError("Unable to read dataset " + path + " (" +
                      (r.error != 0 ? std::strerror(r.error) : "file truncated") + ")");
    }
}

// Writes the first n samples of a chunk of `chunk` samples (the dataset's samples from `first`
// on) to `to` from its stored bytes: copied when stored without compression (bit 0 of the
// filter mask), else inflated; a short last chunk is inflated aside into `last`, since it is
// stored whole.
void decode_chunk(libdeflate_decompressor* inflater, std::span<const unsigned char> stored,
                  unsigned filter_mask, double* to, std::size_t first, std::size_t n,
                  std::size_t chunk, std::vector<double>& last, const std::string& path) {
    if ((filter_mask & 1u) != 0) {
        if (stored.size() < n * sizeof(double)) {
            throw OSError("Unable to read dataset " + path + " (short chunk)");
        }
        std::memcpy(to, stored.data(), n * sizeof(double));
        return;
    }
    double* into = to;
    if (n < chunk) {
        last.resize(chunk);
        into = last.data();
    }
    std::size_t length = 0;
    const auto rc = libdeflate_zlib_decompress(inflater, stored.data(), stored.size(), into,
                                               chunk * sizeof(double), &length);
    if (rc != LIBDEFLATE_SUCCESS || length != chunk * sizeof(double)) {
        throw OSError("Unable to read dataset " + path + " (damaged compressed data at sample " +
                      std::to_string(first) + ")");
    }
    if (into != to) {
        std::memcpy(to, into, n * sizeof(double));
    }
}

using Inflater = std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;

Inflater make_inflater() {
    Inflater inflater(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater) {
        throw std::bad_alloc();
    }
    return inflater;
}

// Every chunk, each found through the library by its coordinates (which walks the whole index,
// so only for short ones) and read straight from the file by the workers.
bool read_walking_index(hid_t dset, const std::string& path, double* out, std::size_t count,
                        const std::function<void()>& tick);

} // namespace

std::optional<std::size_t> deflated_chunk_samples(hid_t dset) {
    const auto length = deflated_chunk_length(dset);
    if (!length || !file_descriptor(dset)) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*length);
}

bool read_deflated_doubles(hid_t dset, const std::string& path, double* out, std::size_t count,
                           const std::function<void()>& tick) {
    // Finding a chunk's place by its coordinates walks the library's whole index: fine for a
    // short index, quadratic for a long one, which is read in batches through the index search.
    constexpr std::size_t kShortIndex = 4096;
    const auto chunk = deflated_chunk_length(dset);
    if (!chunk || count == 0) {
        return false;
    }
    const std::size_t chunks = (count + *chunk - 1) / *chunk;
    if (chunks <= kShortIndex) {
        return read_walking_index(dset, path, out, count, tick);
    }
    std::vector<std::size_t> batch;
    for (std::size_t first = 0; first < chunks; first += kShortIndex) {
        batch.clear();
        for (std::size_t c = first; c < std::min(chunks, first + kShortIndex); ++c) {
            batch.push_back(c);
        }
        if (!read_deflated_chunks_direct(dset, path, out, count, batch, tick)) {
            return false; // a chunk was never written: the library reads it all
        }
    }
    return true;
}

namespace {

bool read_walking_index(hid_t dset, const std::string& path, double* out, std::size_t count,
                        const std::function<void()>& tick) {
    if (count == 0) {
        return false;
    }
    const auto chunk_length = deflated_chunk_length(dset);
    if (!chunk_length) {
        return false;
    }
    const auto fd = file_descriptor(dset);
    if (!fd) {
        return false;
    }
    const std::size_t chunk = *chunk_length;
    const std::size_t nchunks = (count + chunk - 1) / chunk;
    std::vector<Chunk> chunks(nchunks);
    for (std::size_t c = 0; c < nchunks; ++c) {
        const hsize_t offset = c * chunk;
        Chunk& k = chunks[c];
        if (H5Dget_chunk_info_by_coord(dset, &offset, &k.filter_mask, &k.address, &k.size) < 0 ||
            k.address == HADDR_UNDEF) {
            H5Eclear2(H5E_DEFAULT);
            return false; // an unwritten chunk holds the fill value: the library knows it
        }
    }
    // Sizes and addresses come from the file: a damaged one must not make us read past its end
    // or allocate what no stored chunk can inflate to.
    struct stat st {};
    if (::fstat(*fd, &st) != 0) {
        return false;
    }
    const auto file_size = static_cast<std::uint64_t>(st.st_size);
    for (std::size_t c = 0; c < nchunks; ++c) {
        const Chunk& k = chunks[c];
        const bool compressed = (k.filter_mask & 1u) == 0;
        if (k.size > file_size || k.address > file_size - k.size) {
            throw OSError("Unable to read dataset " + path + " (chunk at sample " +
                          std::to_string(c * chunk) + " lies beyond the end of the file)");
        }
        if (compressed && chunk * sizeof(double) / max_inflate_ratio > k.size) {
            throw OSError("Unable to read dataset " + path +
                          " (damaged compressed data at sample " + std::to_string(c * chunk) + ")");
        }
    }

    WorkItems items(nchunks);
    const auto work = [&](std::size_t) {
        // libdeflate inflates whole buffers two to three times faster than zlib.
        const Inflater inflater = make_inflater();
        std::vector<unsigned char> raw;
        std::vector<double> last;
        for (auto c = items.next(); c; c = items.next()) {
            const Chunk& k = chunks[*c];
            const std::size_t first = *c * chunk;
            raw.resize(k.size);
            read_exactly(*fd, raw.data(), raw.size(), k.address, path);
            decode_chunk(inflater.get(), raw, k.filter_mask, out + first, first,
                         std::min(chunk, count - first), chunk, last, path);
        }
    };
    // With a tick, this thread only keeps the progress display alive.
    run_parallel(std::min(worker_threads(), nchunks), work, &items, tick);
    return true;
}

} // namespace

bool read_deflated_chunks_direct(hid_t dset, const std::string& path, double* out,
                                 std::size_t count, std::span<const std::size_t> which,
                                 const std::function<void()>& tick, const ChunkSink& sink) {
    const auto chunk_length = deflated_chunk_length(dset);
    if (!chunk_length || count == 0 || which.empty()) {
        return false;
    }
    const std::size_t chunk = *chunk_length;
    const std::size_t all_chunks = (count + chunk - 1) / chunk;
    for (const std::size_t c : which) {
        if (c >= all_chunks) {
            throw ValueError("dataset " + path + " has no chunk past " +
                             std::to_string(all_chunks));
        }
    }
    // The stored bytes of every chunk are fetched on this thread through the library's index
    // (a search; finding a chunk by its coordinates walks the whole index), which alone talks to
    // the library, and inflated on every core.
    struct Raw {
        std::uint32_t filters = 0;
        std::vector<unsigned char> bytes;
    };
    std::vector<Raw> raws(which.size());
    // False when the chunk was never written (it holds the fill value: the library knows it).
    const auto fetch = [&](std::size_t i) {
        Raw& r = raws[i];
        const hsize_t offset = which[i] * chunk;
        hsize_t size = 0;
        if (H5Dget_chunk_storage_size(dset, &offset, &size) < 0 || size == 0) {
            H5Eclear2(H5E_DEFAULT);
            return false;
        }
        if (chunk * sizeof(double) / max_inflate_ratio > size) {
            throw OSError("Unable to read dataset " + path +
                          " (damaged compressed data at sample " + std::to_string(offset) + ")");
        }
        r.bytes.resize(size);
        if (H5Dread_chunk(dset, H5P_DEFAULT, &offset, &r.filters, r.bytes.data()) < 0) {
            H5Eclear2(H5E_DEFAULT);
            throw OSError("Unable to read dataset " + path + " (chunk at sample " +
                          std::to_string(offset) + ")");
        }
        return true;
    };
    const auto inflate = [&](libdeflate_decompressor* inflater, std::vector<double>& last,
                             std::vector<double>& scratch, std::size_t i) {
        const Raw& r = raws[i];
        const std::size_t first = which[i] * chunk;
        const std::size_t n = std::min(chunk, count - first);
        if (sink) {
            // Inflated here (in the cache) and handed on.
            scratch.resize(chunk);
            decode_chunk(inflater, r.bytes, r.filters, scratch.data(), first, n, chunk, last, path);
            sink(first, std::span<const double>(scratch.data(), n));
        } else {
            decode_chunk(inflater, r.bytes, r.filters, out + first, first, n, chunk, last, path);
        }
    };
    const std::size_t threads = std::min(worker_threads(), raws.size());
    if (tick || threads == 1) {
        // This thread keeps the progress display alive meanwhile, so it fetches everything
        // first: nothing else may talk to the library while a tick runs events.
        for (std::size_t i = 0; i < raws.size(); ++i) {
            if (!fetch(i)) {
                return false;
            }
            if (tick && i % 256 == 255) {
                tick();
            }
        }
        WorkItems items(raws.size());
        run_parallel(
            threads,
            [&](std::size_t) {
                const Inflater inflater = make_inflater();
                std::vector<double> last;
                std::vector<double> scratch;
                for (auto i = items.next(); i; i = items.next()) {
                    inflate(inflater.get(), last, scratch, *i);
                }
            },
            &items, tick);
        return true;
    }
    // The workers inflate the chunks as this thread fetches them, and it joins them once it has
    // fetched the last one.
    WorkItems items(raws.size());
    std::mutex mutex;
    std::condition_variable more;
    std::size_t fetched = 0;
    bool unwritten = false;
    bool fetching_ended = false;
    run_parallel(
        threads,
        [&](std::size_t t) {
            if (t == 0) {
                struct EndFetching {
                    std::mutex& mutex;
                    std::condition_variable& more;
                    bool& ended;
                    ~EndFetching() {
                        const std::lock_guard lock(mutex);
                        ended = true;
                        more.notify_all();
                    }
                } end_fetching{mutex, more, fetching_ended};
                for (std::size_t i = 0; i < raws.size() && !items.stopped(); ++i) {
                    const bool written = fetch(i);
                    const std::lock_guard lock(mutex);
                    if (!written) {
                        unwritten = true;
                        items.stop();
                        return;
                    }
                    fetched = i + 1;
                    more.notify_all();
                }
            }
            const Inflater inflater = make_inflater();
            std::vector<double> last;
            std::vector<double> scratch;
            for (auto i = items.next(); i; i = items.next()) {
                {
                    // Also when the run is stopping without a word from the fetcher (it may
                    // never have started: a thread that could not be made stops the run).
                    std::unique_lock lock(mutex);
                    while (!(fetched > *i || fetching_ended || items.stopped())) {
                        more.wait_for(lock, std::chrono::milliseconds(20));
                    }
                    if (fetched <= *i) {
                        return; // the fetching failed or the run stops: it is reported
                    }
                }
                inflate(inflater.get(), last, scratch, *i);
            }
        },
        &items);
    return !unwritten;
}

void write_deflated_doubles(hid_t dset, const std::string& path, const double* data,
                            std::size_t count, std::size_t chunk, int level) {
    if (count == 0) {
        return;
    }
    const std::size_t nchunks = (count + chunk - 1) / chunk;
    const std::size_t raw_bytes = chunk * sizeof(double);
    // The last chunk is stored whole, padded with the fill value 0.
    std::vector<double> last;
    if (count % chunk != 0) {
        last.assign(chunk, 0.0);
        std::copy(data + (nchunks - 1) * chunk, data + count, last.begin());
    }
    const auto source = [&](std::size_t c) {
        return c == nchunks - 1 && !last.empty() ? last.data() : data + c * chunk;
    };

    using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
    const std::size_t nthreads = std::min(worker_threads(), nchunks);
    std::vector<Compressor> compressors;
    for (std::size_t i = 0; i < nthreads; ++i) {
        compressors.emplace_back(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
        if (!compressors.back()) {
            throw ValueError("gzip level " + std::to_string(level) + " is not supported");
        }
    }

    // Batches of chunks: compressed by every thread (this one included), then written in order
    // by this thread, which alone talks to the library.
    constexpr std::size_t batch = 256;
    struct Compressed {
        std::vector<unsigned char> bytes;
        std::size_t size = 0;
    };
    std::vector<Compressed> out(std::min(batch, nchunks));
    for (std::size_t first = 0; first < nchunks; first += batch) {
        const std::size_t n = std::min(batch, nchunks - first);
        WorkItems items(n);
        run_parallel(
            nthreads,
            [&](std::size_t t) {
                libdeflate_compressor* compressor = compressors[t].get();
                for (auto i = items.next(); i; i = items.next()) {
                    Compressed& z = out[*i];
                    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw_bytes);
                    z.bytes.resize(bound);
                    z.size = libdeflate_zlib_compress(compressor, source(first + *i), raw_bytes,
                                                      z.bytes.data(), bound);
                    if (z.size == 0) {
                        throw OSError("Unable to write dataset " + path + " (compression failed)");
                    }
                }
            },
            &items);
        for (std::size_t i = 0; i < n; ++i) {
            const hsize_t offset = (first + i) * chunk;
            if (H5Dwrite_chunk(dset, H5P_DEFAULT, 0, &offset, out[i].size, out[i].bytes.data()) <
                0) {
                H5Eclear2(H5E_DEFAULT);
                throw OSError("Unable to write dataset " + path);
            }
        }
    }
}

} // namespace orv::formats::h5
