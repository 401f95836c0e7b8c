#include "formats/hdf5_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/mapped_memory.h"
#include "base/physical_memory.h"
#include "formats/file_ext.h"
#include "formats/h5.h"
#include "formats/hdf5_declared.h"
#include "formats/large_buffer.h"
#include "formats/read_at.h"
#include "formats/stored_summary.h"
#include "formats/utf8.h"
#include "model/asig.h"
#include "model/bsig.h"
#include "model/minmax_summary.h"
#include "model/pending_samples.h"

namespace orv::formats {

namespace {

// Samples read in one go from a dataset that is neither chunked nor mapped.
constexpr std::size_t kUnit = 8192;

// The samples of one analog dataset, read unit by unit while the signal is shown. The dataset
// keeps its file open.
// The samples of a dataset of our file, with the checksum its stored summary gives when there is
// one: once every sample is there, verify() compares.
// The checksum is made unit by unit as the units arrive (while their samples are still in the
// cache) and joined as they come, so the end costs no pass over every sample.
class FileSource : public model::SampleSource {
public:
    void set_checksum(std::uint32_t crc, std::size_t samples) {
        crc_ = crc;
        samples_ = samples;
        const std::size_t units = (samples + unit() - 1) / unit();
        if (units > 0) {
            const std::size_t last = samples - (units - 1) * unit();
            parts_.emplace(units, unit() * sizeof(double), last * sizeof(double));
        }
    }
    void arrived(std::size_t u, std::span<const double> samples) override {
        if (parts_) {
            parts_->add(u, crc32_of(samples));
        }
    }
    bool verify(std::span<const double> samples) const override {
        if (!crc_) {
            return true;
        }
        if (samples.size() != samples_ || !parts_ || !parts_->complete()) {
            return samples_crc32(samples) == *crc_;
        }
        return parts_->value() == *crc_;
    }

private:
    std::optional<std::uint32_t> crc_;
    std::size_t samples_ = 0;
    std::optional<PartsCrc32> parts_;
};

// Whether the units are scattered (a paint's column edges) rather than runs (the background
// pass): more than one unit without a neighbour.
bool scattered(std::span<const std::size_t> units) {
    std::size_t singles = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        singles += (i == 0 || units[i] != units[i - 1] + 1) &&
                   (i + 1 == units.size() || units[i + 1] != units[i] + 1);
    }
    return singles > 1;
}

// The runs of consecutive units, first and last of each.
std::vector<std::pair<std::size_t, std::size_t>> runs_of(std::span<const std::size_t> units) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < units.size();) {
        std::size_t j = i + 1;
        while (j < units.size() && units[j] == units[j - 1] + 1) {
            ++j;
        }
        runs.emplace_back(units[i], units[j - 1]);
        i = j;
    }
    return runs;
}

// Marks the mapping of `count` samples at `base` as read at random while it lives: a page fault
// then brings in its page only, not those around it (the system's read-ahead, up to megabytes,
// which for a fresh temporary file is megabytes of zeros). Only an advice: failures change
// nothing but speed.
class RandomAccess {
public:
    RandomAccess(const double* base, std::size_t count) {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto begin = reinterpret_cast<std::uintptr_t>(base) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(base + count);
        first_ = reinterpret_cast<void*>(begin);
        bytes_ = end - begin;
        (void)::madvise(first_, bytes_, MADV_RANDOM);
    }
    ~RandomAccess() { (void)::madvise(first_, bytes_, MADV_NORMAL); }
    RandomAccess(const RandomAccess&) = delete;
    RandomAccess& operator=(const RandomAccess&) = delete;

private:
    void* first_;
    std::size_t bytes_;
};

class DatasetSource : public FileSource {
public:
    // `file_storage`: the temporary file mapping behind the storage, if it is one; samples are
    // then written through its file rather than into fresh pages of the mapping (and must be,
    // while its space is not all reserved). `skip_unwritten`: the storage reads as zeros, as
    // the parts of the dataset never written do, so units in those parts are left as they are.
    DatasetSource(h5::Dataset ds, std::shared_ptr<const WatchedFile> file, std::string description,
                  std::size_t unit, std::size_t count,
                  std::shared_ptr<const MappedMemory> file_storage, bool skip_unwritten)
        : ds_(std::move(ds))
        , file_(std::move(file))
        , description_(std::move(description))
        , unit_(unit)
        , count_(count)
        , file_storage_(std::move(file_storage))
        , skip_unwritten_(skip_unwritten) {}
    std::optional<std::string> changed() const override { return file_->change(file_->size()); }
    void read_units(std::span<const std::size_t> units, double* storage) override {
        // The library reads what a shortened file no longer has as zeros: the file is looked
        // at first.
        if (auto why = changed()) {
            throw OSError(*why);
        }
        std::vector<std::size_t> written;
        if (skip_unwritten_) {
            for (const std::size_t u : units) {
                if (ds_.written(u * unit_, unit_)) {
                    written.push_back(u);
                }
            }
            units = written;
        }
        std::optional<RandomAccess> random;
        if (scattered(units)) {
            random.emplace(storage, count_);
        }
        if (!file_storage_) {
            ds_.read_units(units, unit_, storage);
            return;
        }
        ds_.read_units(units, unit_, nullptr, [this](std::size_t first, std::span<const double> v) {
            file_storage_->write(first * sizeof(double), v.data(), v.size_bytes());
        });
    }
    void mark_missing(std::span<double> samples) override {
        if (!file_storage_ || file_storage_->writable()) {
            FileSource::mark_missing(samples);
            return;
        }
        const std::vector<double> missing(samples.size(), std::numeric_limits<double>::quiet_NaN());
        const auto first = static_cast<std::size_t>(
            samples.data() - static_cast<const double*>(file_storage_->data()));
        try {
            file_storage_->write(first * sizeof(double), missing.data(), samples.size_bytes());
        } catch (const Error&) {
            // No space for them: they read as zeros (the failure is logged).
        }
    }
    std::size_t unit() const override { return unit_; }
    std::string describe() const override { return description_; }

private:
    h5::Dataset ds_;
    std::shared_ptr<const WatchedFile> file_;
    std::string description_;
    std::size_t unit_;
    std::size_t count_;
    std::shared_ptr<const MappedMemory> file_storage_;
    bool skip_unwritten_;
};

// Samples read from the file as they are stored, into memory of the signal's own: one read of
// the file for each run of units (the background pass), and for a paint's scattered column edges
// one read each after asking the disk for all of them at once. What was read is the program's
// and stays whatever happens to the file later; a file cut short or written to while it is read
// is found before each read (and by a read that comes short) and read no further.
class StoredSource : public FileSource {
public:
    StoredSource(std::shared_ptr<const WatchedFile> file, std::uint64_t offset, std::size_t count,
                 std::string description)
        : file_(std::move(file))
        , offset_(offset)
        , count_(count)
        , description_(std::move(description)) {}
    std::optional<std::string> changed() const override {
        return file_->change(offset_ + count_ * sizeof(double));
    }
    void read_units(std::span<const std::size_t> units, double* storage) override {
        if (auto why = changed()) {
            throw OSError(*why);
        }
        const auto runs = runs_of(units);
        const auto bytes_of = [&](std::size_t first, std::size_t last) {
            const std::size_t begin = first * unit();
            const std::size_t end = std::min(count_, (last + 1) * unit());
            return std::pair(begin, end - begin);
        };
        if (scattered(units)) {
            for (const auto& [a, b] : runs) {
                const auto [begin, n] = bytes_of(a, b);
                (void)::posix_fadvise(file_->fd(),
                                      static_cast<off_t>(offset_ + begin * sizeof(double)),
                                      static_cast<off_t>(n * sizeof(double)), POSIX_FADV_WILLNEED);
            }
        }
        for (const auto& [a, b] : runs) {
            const auto [begin, n] = bytes_of(a, b);
#ifdef MADV_POPULATE_WRITE
            if (a != b) {
                // The run's fresh pages in one call rather than a page fault for each (pages
                // there already stay as they are); only an advice.
                const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
                const auto first = reinterpret_cast<std::uintptr_t>(storage + begin) / page * page;
                const auto end = reinterpret_cast<std::uintptr_t>(storage + begin + n);
                (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
            }
#endif
            const ReadAtResult got = read_at(file_->fd(), storage + begin, n * sizeof(double),
                                             offset_ + begin * sizeof(double));
            if (got.error != 0 || got.size != n * sizeof(double)) {
                throw OSError(fmt::format(
                    "{}: samples {} to {} cannot be read ({})", description_, begin, begin + n,
                    got.error != 0 ? std::strerror(got.error) : "the file ends before them"));
            }
        }
    }
    // One summary block: a paint reads 8 KiB at each column's edge.
    std::size_t unit() const override {
        return model::PendingSamples::BLOCK;
    }
    std::string describe() const override {
        return description_;
    }

private:
    std::shared_ptr<const WatchedFile> file_;
    std::uint64_t offset_;
    std::size_t count_;
    std::string description_;
};

// Samples mapped from the file (more than the memory budget) are there as soon as they are
// read: nothing to copy; the pass over them only checks them and builds their summary. Runs of
// units are brought in ahead of that pass in one call, which is cheaper than a page fault for
// every few pages. The file is looked at before each read: once it changed, nothing more is
// read (pages it lost read as NaN through the mapping, see MappedMemory).
class MappedSource : public FileSource {
public:
    MappedSource(std::shared_ptr<const MappedMemory> memory, std::size_t count,
                 std::string description)
        : memory_(std::move(memory))
        , base_(static_cast<const double*>(memory_->data()))
        , count_(count)
        , description_(std::move(description)) {}
    std::optional<std::string> changed() const override { return memory_->file_change(); }
    // What the file lost reads as NaN already; what it still has is left as it is rather than
    // copied into memory (the samples are larger than the memory budget).
    void mark_missing(std::span<double>) override {}
    void read_units(std::span<const std::size_t> units, double*) override {
        if (auto why = changed()) {
            throw OSError(*why);
        }
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const auto pages_of = [&](std::size_t first_unit, std::size_t last_unit) {
            const auto begin = reinterpret_cast<std::uintptr_t>(base_ + first_unit * unit());
            const auto end = reinterpret_cast<std::uintptr_t>(
                base_ + std::min(count_, (last_unit + 1) * unit()));
            const std::uintptr_t first = begin / page * page;
            return std::pair(reinterpret_cast<void*>(first), end - first);
        };
        // Runs of consecutive units (the background pass) and single units (a paint's column
        // edges), each brought in with one call rather than a page fault for every few pages.
        // Single units are first asked of the disk all at once, so that a file not in the page
        // cache costs one round of reads rather than one per unit, and are brought in with the
        // mapping read at random (a paint of a long signal never uses the pages around them).
        // A failure of any advice only means the pages come in one by one as they are read.
        const auto runs = runs_of(units);
        const bool spread = scattered(units);
        std::optional<RandomAccess> random;
        if (spread) {
            for (const auto& [a, b] : runs) {
                if (a == b) {
                    const auto [first, length] = pages_of(a, b);
                    (void)::madvise(first, length, MADV_WILLNEED);
                }
            }
            random.emplace(base_, count_);
        }
#ifdef MADV_POPULATE_READ
        for (const auto& [a, b] : runs) {
            if (a != b || spread) {
                const auto [first, length] = pages_of(a, b);
                (void)::madvise(first, length, MADV_POPULATE_READ);
            }
        }
#endif
    }
    // One summary block: a paint checks 8 KiB at each column's edge.
    std::size_t unit() const override {
        return model::PendingSamples::BLOCK;
    }
    std::string describe() const override {
        return description_;
    }

private:
    std::shared_ptr<const MappedMemory> memory_;
    const double* base_;
    std::size_t count_;
    std::string description_;
};

// Units are whole chunks where the chunk is a whole number of summary blocks.
std::size_t unit_for(const h5::Dataset& ds) {
    const auto chunk = ds.chunk_length();
    if (chunk && *chunk >= model::PendingSamples::BLOCK &&
        *chunk % model::PendingSamples::BLOCK == 0 && *chunk <= (std::size_t{1} << 20)) {
        return *chunk;
    }
    return kUnit;
}

// Whether the dataset declares values it never wrote that read as zeros: a temporary file for
// it may then be sparse, written only where the dataset was.
bool sparse_zeros(const h5::Dataset& ds) {
    return !ds.all_values_stored() && ds.unwritten_read_as_zero();
}

// A temporary file for `n` samples converted from the dataset: sparse where it has parts never
// written that read as zeros (they take no disk space), else with all its space reserved once the
// disk is found to take it.
std::shared_ptr<MappedMemory> converted_storage(const h5::Dataset& ds, std::size_t n,
                                                const std::string& what) {
    try {
        return sparse_zeros(ds) ? MappedMemory::sparse_temporary(n * sizeof(double))
                                : MappedMemory::temporary(n * sizeof(double));
    } catch (const OSError& e) {
        throw OSError(fmt::format("{} ({} samples): {}", what, n, e.message()));
    }
}

model::SampleBufferPtr read_samples(const std::string& filename, const h5::Dataset& ds,
                                    const std::function<void()>& tick) {
    const auto dims = ds.dims();
    if (dims.size() != 1) {
        throw ValueError(
            fmt::format("analog dataset {} must have rank 1, not {}", ds.path(), dims.size()));
    }
    const auto n = static_cast<std::size_t>(dims[0]);
    if (n > large_buffer_threshold() / sizeof(double)) {
        // Larger than the memory budget: samples stored as they are used are mapped straight
        // from the file (changes stay in memory); others are converted into a temporary file.
        if (const auto offset = ds.contiguous_double_offset()) {
            auto memory = MappedMemory::file_range(filename, *offset, n * sizeof(double));
            auto* data = static_cast<double*>(memory->data());
            log::get("hdf5")->info("{}: {} samples used from the file without reading them",
                                   ds.path(), n);
            return model::SampleBuffer::mapped(data, n, std::move(memory));
        }
        const std::string what = fmt::format("{}: dataset {}", filename, ds.path());
        auto memory = converted_storage(ds, n, what);
        auto* data = static_cast<double*>(memory->data());
        if (memory->writable()) {
            ds.read_doubles(data, n, tick);
        } else {
            // Only the parts written, through the file; the others are its holes (zeros).
            if (ds.element_kind() == h5::NumberKind::Other) {
                throw TypeError("dataset " + ds.path() + " does not hold numbers");
            }
            const std::size_t unit = unit_for(ds);
            std::vector<std::size_t> written;
            for (std::size_t u = 0; u * unit < n; ++u) {
                if (ds.written(u * unit, unit)) {
                    written.push_back(u);
                }
                if (tick && u % 4096 == 4095) {
                    tick();
                }
            }
            ds.read_units(written, unit, nullptr,
                          [&memory](std::size_t first, std::span<const double> v) {
                              memory->write(first * sizeof(double), v.data(), v.size_bytes());
                          });
        }
        return model::SampleBuffer::mapped(data, n, std::move(memory));
    }
    require_memory(double(n) * sizeof(double), fmt::format("{}: dataset {}", filename, ds.path()));
    auto storage = allocate_doubles(n);
    ds.read_doubles(storage.get(), n, tick);
    double* data = storage.get();
    return model::SampleBuffer::adopt(data, n, std::move(storage));
}

// An analog signal whose samples come later: storage in place (mapped from the file when it is
// larger than the memory budget and stored as it is used), samples read as they are needed.
model::SignalPtr deferred_asig(const std::string& filename,
                               const std::shared_ptr<const WatchedFile>& file, h5::Dataset ds,
                               const std::string& name, std::int64_t nbsteps,
                               const model::SamplePeriod& period, LazySummaryCheck stored) {
    const auto dims = ds.dims();
    if (dims.size() != 1) {
        throw ValueError(
            fmt::format("analog dataset {} must have rank 1, not {}", ds.path(), dims.size()));
    }
    const auto n = static_cast<std::size_t>(dims[0]);
    const std::string description = fmt::format("{}: signal {}", filename, name);
    const bool large = n > large_buffer_threshold() / sizeof(double);
    model::SampleBufferPtr storage;
    std::unique_ptr<FileSource> source;
    if (const auto offset = ds.contiguous_double_offset(); offset && large) {
        // Stored as they are used and larger than the memory budget: mapped from the file
        // (changes stay in memory). Reading them is the system bringing in pages: a paint
        // touches only its columns' edges, and the background pass runs at the speed of the
        // page cache, without a copy.
        auto memory = MappedMemory::file_range(filename, *offset, n * sizeof(double));
        auto* data = static_cast<double*>(memory->data());
        source = std::make_unique<MappedSource>(memory, n, description);
        storage = model::SampleBuffer::mapped(data, n, std::move(memory));
    } else if (offset) {
        // Within the budget: read into the signal's memory as they are, so that what was read
        // stays whatever another program does to the file.
        require_memory(double(n) * sizeof(double), description);
        auto memory = allocate_doubles_scattered(n);
        double* p = memory.get();
        storage = model::SampleBuffer::kept_by(p, n, std::move(memory));
        source = std::make_unique<StoredSource>(file, *offset, n, description);
    } else {
        if (ds.element_kind() == h5::NumberKind::Other) {
            throw TypeError("dataset " + ds.path() + " does not hold numbers");
        }
        std::shared_ptr<const MappedMemory> file_storage;
        if (large) {
            auto memory = converted_storage(ds, n, description);
            auto* p = static_cast<double*>(memory->data());
            file_storage = memory;
            storage = model::SampleBuffer::mapped(p, n, std::move(memory));
        } else {
            // Small pages: the first paint fills scattered places only.
            require_memory(double(n) * sizeof(double), description);
            auto memory = allocate_doubles_scattered(n);
            double* p = memory.get();
            storage = model::SampleBuffer::kept_by(p, n, std::move(memory));
        }
        const std::size_t unit = unit_for(ds);
        // Both kinds of storage read as zeros until written.
        const bool skip_unwritten = sparse_zeros(ds);
        source = std::make_unique<DatasetSource>(std::move(ds), file, description, unit, n,
                                                 std::move(file_storage), skip_unwritten);
    }
    if (stored.summary) {
        // Checked against the samples block by block as they arrive, and by the checksum once
        // all are there.
        source->set_checksum(stored.crc32, n);
    }
    auto pending =
        std::make_unique<model::PendingSamples>(n, std::move(source), std::move(stored.summary));
    return std::make_shared<model::Asig>(nbsteps, std::move(storage), std::move(pending), name, "",
                                         period);
}

// The summary stored for the analog dataset `name` when it checks out against the samples;
// otherwise none, with the reason logged.
std::shared_ptr<const model::MinMaxSummary> trusted_summary(const StoredSummaryReader& summaries,
                                                            const h5::Dataset& ds,
                                                            const std::string& name,
                                                            std::span<const double> samples,
                                                            const std::function<void()>& tick) {
    if (!summaries.usable() || !wants_stored_summary(samples.size())) {
        return nullptr;
    }
    const SummaryCheck check = verify_samples(summaries.read(name, ds), samples, tick);
    if (!check.valid()) {
        log::get("hdf5")->debug("{}: stored summary ignored: {}", ds.path(), check.reason);
        return nullptr;
    }
    return to_minmax_summary(*check.summary);
}

} // namespace

namespace {

// Deferred compressed samples are inflated a chunk at every column's edge for the first paint;
// up to a few times the threshold that costs more than inflating all of them on every core
// (1e7 samples: 0.4 s against 0.13 s here), so those are deferred only from this many times
// the threshold on.
constexpr std::size_t compressed_defer_factor = 4;

std::size_t defer_above(const h5::Dataset& ds, std::size_t threshold) {
    return ds.gzip_level() ? threshold * compressed_defer_factor : threshold;
}

} // namespace

void read_hdf5_file(const std::string& filename, model::SignalContainer& all_sig,
                    const Progress& f_update) {
    read_hdf5_file_with(filename, all_sig, f_update, StoredSummaries::Use);
}

void read_hdf5_file_with(const std::string& filename, model::SignalContainer& all_sig,
                         const Progress& f_update, StoredSummaries use) {
    if (f_update) {
        f_update("opening hdf5 file" + std::string(30, ' '), 0, 0, true);
    }
    const auto start = std::chrono::steady_clock::now();
    model::SignalContainer result;
    std::vector<std::pair<model::AsigPtr, std::shared_ptr<const model::MinMaxSummary>>> adopted;
    {
        const auto file = h5::File::open_read_only(filename);
        const Hdf5Meta meta = read_hdf5_meta(file.open_group("meta"));
        const std::int64_t nbsteps = meta.nbsteps;
        const model::SamplePeriod& period = meta.period;
        const auto signals = file.open_group("signals");
        const auto names = signals.member_names();
        // Every member is checked, and the memory its signal takes counted, before any is read.
        const std::vector<DeclaredSignal> declared =
            declare_signals(filename, signals, names, nbsteps);
        std::optional<StoredSummaryReader> summaries;
        if (use == StoredSummaries::Use) {
            summaries.emplace(file);
            if (!summaries->usable()) {
                log::get("hdf5")->debug("{}: stored summaries ignored: {}", filename,
                                        summaries->reason());
            }
        }
        const auto count = static_cast<std::int64_t>(names.size());
        // The file as it was opened, for the signals whose samples come later: a change by
        // another program is found before each read.
        std::shared_ptr<const WatchedFile> watched;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto ds = signals.open_dataset(names[i]);
            const std::string& name = declared[i].name;
            const bool digital = declared[i].digital;
            if (f_update) {
                f_update("Reading signal [" + name + "]", static_cast<std::int64_t>(i), count,
                         false);
            }
            // Long compressed signals are inflated on worker threads; meanwhile the progress
            // display is kept alive with the same message.
            const auto tick = [&f_update, &name, i, count] {
                if (f_update) {
                    f_update("Reading signal [" + name + "]", static_cast<std::int64_t>(i), count,
                             false);
                }
            };
            model::SignalPtr sig;
            const auto defer = deferred_samples();
            if (digital) {
                sig = model::Bsig::create(nbsteps, read_transitions(ds, declared[i].length), name,
                                          "", period, false);
            } else if (defer && ds.dims().size() == 1 && ds.dims()[0] > defer_above(ds, *defer)) {
                LazySummaryCheck stored;
                if (summaries && summaries->usable()) {
                    stored = summaries->open(names[i], ds);
                    if (!stored.summary) {
                        log::get("hdf5")->debug("{}: stored summary ignored: {}", ds.path(),
                                                stored.reason);
                    }
                }
                if (!watched) {
                    watched = std::make_shared<const WatchedFile>(filename);
                }
                sig = deferred_asig(filename, watched, signals.open_dataset(names[i]), name,
                                    nbsteps, period, std::move(stored));
            } else {
                auto asig = model::Asig::create(nbsteps, read_samples(filename, ds, tick), name, "",
                                                period);
                if (summaries) {
                    if (auto summary = trusted_summary(*summaries, ds, names[i],
                                                       std::as_const(*asig).get_data(), tick)) {
                        adopted.emplace_back(asig, std::move(summary));
                    }
                }
                sig = std::move(asig);
            }
            result.add_signal(std::move(sig));
        }
    }
    fill_container(all_sig, result);
    // Adding a signal to a container sets its step count, which counts as a data change; the
    // summaries are taken over once the signals are in place.
    for (auto& [asig, summary] : adopted) {
        asig->adopt_minmax_summary(std::move(summary));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log::get("hdf5")->debug("read_hdf5_file: {}  {:.2f} [s]", filename, elapsed);
}

} // namespace orv::formats
