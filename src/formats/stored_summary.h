#pragma once
// The min/max summary of an analog signal as stored beside its samples in our HDF5 files, so a
// file can be painted without a pass over its samples.
//
// Layout (group "orvalis_summary" at the file root, which the documented layout does not use;
// readers of "signals" and "meta" never see it):
//
//   /orvalis_summary                 attribute "layout" = 1
//   /orvalis_summary/<dataset name>  one group per analog signal of at least 1024 samples, named
//                                    like its dataset in "signals" ("00000003"); attributes
//                                    "length" (samples), "dtype" ("float64"), "crc32" (of the
//                                    samples' bytes, float64 little-endian) and "summary_crc32"
//                                    (of the four datasets' values, in the order below)
//     fine, coarse                   (blocks x 2) float64: least and greatest sample of every
//                                    whole block, attribute "block" = 1024 and 65536
//     fine_nan, coarse_nan           (blocks) uint8: 1 when the block holds a NaN
//
// Blocks follow model::scan_minmax: NaN is ignored, -0.0 is less than +0.0, and a block of
// only NaN holds +inf/-inf with its flag set. A summary is trusted only when every part of it
// checks out against the dataset it describes; otherwise it is ignored with a reason.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/h5.h"

namespace orv::model {
class MinMaxSummary;
class StoredSummarySource;
} // namespace orv::model

namespace orv::formats {

inline constexpr const char* summary_group_name = "orvalis_summary";
inline constexpr std::int64_t summary_layout = 1;
inline constexpr std::size_t summary_fine_block = std::size_t{1} << 10;
inline constexpr std::size_t summary_coarse_block = std::size_t{1} << 16;

// Whether a save writes the summaries and a read uses them; only tests and benchmarks leave
// them out.
enum class StoredSummaries { Use, Omit };

// The least, greatest and NaN flag of every whole block of one size.
struct SummaryLevel {
    std::size_t block = 0;
    std::vector<double> mnmx;          // least and greatest of block k at 2k and 2k + 1
    std::vector<std::uint8_t> has_nan; // one per block, 0 or 1

    std::size_t blocks() const { return has_nan.size(); }
};

struct StoredSummary {
    std::uint64_t length = 0;
    std::uint32_t crc32 = 0; // of the samples
    SummaryLevel fine;
    SummaryLevel coarse;
};

// CRC-32 (the zlib one) of the samples' bytes, computed on worker threads; with a `tick`, this
// thread calls it about every 50 ms meanwhile (to keep a progress display alive).
std::uint32_t samples_crc32(std::span<const double> samples,
                            const std::function<void()>& tick = {});
// The CRC-32 of a sequence A + B from crc(A), crc(B) and the length of B in bytes.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t bytes_b);

// The CRC-32 of `parts` consecutive parts of `part_bytes` each (the last one `last_bytes`), made
// from the parts' CRCs as the parts come in, in any order: those that come in order are joined at
// once, the others are kept until the parts before them are there.
class PartsCrc32 {
public:
    PartsCrc32(std::size_t parts, std::uint64_t part_bytes, std::uint64_t last_bytes);
    void add(std::size_t part, std::uint32_t crc);
    // Every part is there.
    bool complete() const { return next_ == parts_; }
    // Once complete(): the CRC of the whole.
    std::uint32_t value() const { return crc_; }

private:
    void join(std::size_t part, std::uint32_t crc);

    std::size_t parts_;
    std::uint64_t last_bytes_;
    std::uint32_t shift_; // x^(8 * part_bytes) modulo the polynomial
    std::size_t next_ = 0;
    std::uint32_t crc_ = 0;
    std::map<std::size_t, std::uint32_t> waiting_;
};
// The CRC-32 of some samples' bytes, on this thread.
std::uint32_t crc32_of(std::span<const double> samples);

// The summary of the samples: levels and checksum in one pass, on worker threads.
StoredSummary compute_stored_summary(std::span<const double> samples);

// Whether a signal of this many samples gets a stored summary (at least one whole fine block).
bool wants_stored_summary(std::size_t length);

// Writes the summaries of the given dataset names into `file` (group and entries); nothing
// when there are none.
void write_stored_summaries(h5::File& file,
                            const std::vector<std::pair<std::string, StoredSummary>>& entries);

// A stored summary that passed the checks, or why it is ignored.
struct SummaryCheck {
    std::optional<StoredSummary> summary;
    std::string reason; // empty when summary is set

    bool valid() const { return summary.has_value(); }
};

// A stored summary to be read as it is needed, or why it is ignored.
struct LazySummaryCheck {
    std::unique_ptr<model::StoredSummarySource> summary;
    std::uint32_t crc32 = 0; // of the samples
    std::string reason;      // empty when summary is set
};

// Reads the stored summaries of one open file.
class StoredSummaryReader {
public:
    // Looks for the group and its layout version; a file without either has no summaries.
    explicit StoredSummaryReader(const h5::File& file);

    // Whether the file has a summary group of a known layout (reason() says why not).
    bool usable() const { return group_.has_value(); }
    const std::string& reason() const { return reason_; }

    // The summary stored for `ds`, the dataset `name` of "signals", with every check that needs
    // no samples: the dataset's shape and type, the entry's attributes, the level sizes, the
    // extremes, the coarse level against the fine one and the summary's own checksum. HDF5
    // errors on the way are reasons, never failures.
    SummaryCheck read(const std::string& name, const h5::Dataset& ds) const;
    // The same for a signal shown before its samples are read, in a time that does not grow
    // with its length: the attributes, shapes and the coarse level are checked at once; the
    // fine level is read and checked a piece at a time (against the coarse level, and the
    // summary's own checksum once every piece is read) as the signal needs it.
    LazySummaryCheck open(const std::string& name, const h5::Dataset& ds) const;

private:
    std::optional<h5::Group> group_;
    std::string reason_;
};

// The check of read() completed with the checksum of the samples read from the dataset.
SummaryCheck verify_samples(SummaryCheck check, std::span<const double> samples,
                            const std::function<void()>& tick = {});

// Opens the file, reads the dataset `name` of "signals" and checks its stored summary against
// it. Failures to open or read the file itself are errors.
SummaryCheck check_stored_summary(const std::string& path, const std::string& name);

// The min/max summary of the model made from the fine level.
std::shared_ptr<const model::MinMaxSummary> to_minmax_summary(const StoredSummary& stored);

} // namespace orv::formats
