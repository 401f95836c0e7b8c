#pragma once
// Samples that arrive after their signal is shown. A recording opens with its samples' storage
// in place but not yet filled; the samples come from their file in units (a stored chunk) as
// they are needed: the columns a paint reads, the step under the cursor, and the rest by a
// background pass. Until then, the least and greatest sample of every block of BLOCK samples
// come from a summary stored with the file, and every block that arrives is checked against it:
// the first one that differs discards the stored summary for good. What is known of a block is
// either checked samples, or the stored summary; a block that is neither is unknown.
//
// Nothing here shows or waits: the owner (Asig) fills what its callers need before they read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/minmax_summary.h"

namespace orv::model {

// Where the samples of one signal come from.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Reads the listed units (unit u holds samples [u * unit(), (u + 1) * unit()), the last one
    // possibly shorter) into storage + u * unit(), `storage` holding every sample. Fails with
    // an error of the program's kinds (the file is damaged or gone).
    virtual void read_units(std::span<const std::size_t> units, double* storage) = 0;
    // Samples best read together (a stored chunk): a multiple of PendingSamples::BLOCK.
    virtual std::size_t unit() const = 0;
    // The file and the place in it, for messages.
    virtual std::string describe() const = 0;
    // Once every sample is there: whether they are the samples the stored summary was made
    // from (a checksum). True when there is nothing to check.
    virtual bool verify(std::span<const double> /*samples*/) const { return true; }
};

// Least, greatest and NaN flag of each whole block, as stored with the file.
struct StoredBlocks {
    std::vector<double> mnmx; // least and greatest of block k at 2k and 2k + 1
    std::vector<std::uint8_t> has_nan;
};

class PendingSamples {
public:
    static constexpr std::size_t BLOCK = 1024;

    // Told while a signal reads all its remaining samples at once (a change or a whole-signal
    // operation waits for them): the source's description and the share there, 0 .. 1. The
    // program shows it in its window; it must not run events (the signal is busy reading).
    using WaitObserver = std::function<void(const std::string& what, double fraction)>;
    static void set_wait_observer(WaitObserver observer);
    static const WaitObserver& wait_observer();

    // `size` samples from `source`; `stored` (when given) must hold size / BLOCK blocks, else
    // it is ignored.
    PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                   std::optional<StoredBlocks> stored);
    ~PendingSamples();

    std::size_t size() const { return size_; }
    bool complete() const { return missing_units_ == 0; }
    // Share of the samples that are there, 0 .. 1.
    double fraction() const;
    const SampleSource& source() const { return *source_; }

    // Reads the units covering the ranges [begin, end) that are not there yet into `data` (the
    // signal's storage, size() samples), all in one go. A unit that cannot be read becomes NaN
    // (missing) and the failure is logged once per signal; reading never throws.
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    void fill(std::span<double> data, std::span<const Span> spans);
    // Reads the next units that are not there, about `samples` samples in all, in order from
    // the start; true once every unit is there.
    bool advance(std::span<double> data, std::size_t samples);

    // What is known of whole block k: from checked samples, else from the stored summary;
    // none when neither.
    std::optional<MinMaxNan> block(std::size_t k) const;
    // Whether block k's samples are there.
    bool block_present(std::size_t k) const;
    // The stored summary is still trusted (given, and no arrived block differed from it).
    bool stored_trusted() const { return stored_trusted_; }
    // Units that could not be read (they hold NaN).
    std::size_t failed_units() const { return failed_units_; }

    // Least and greatest over every sample known so far (stored blocks, checked blocks and the
    // samples past the last whole block when there); `complete` tells whether that is all.
    struct Range {
        MinMaxNan r;
        bool complete;
    };
    Range known_range(std::span<const double> data) const;

    // Once complete(): the summary of the samples (made from the checked blocks, no pass over
    // the samples), and whether the source confirmed them (the checksum).
    std::shared_ptr<const MinMaxSummary> finished_summary() const;

private:
    std::size_t unit_of(std::size_t sample) const { return sample / unit_; }
    // Reads the units (none of them there yet) and checks their blocks.
    void load_units(std::span<double> data, std::span<const std::size_t> units);
    void mark_loaded(std::span<double> data, std::size_t u, bool failed);
    void check_blocks(std::span<const double> data, std::size_t begin, std::size_t end);

    std::size_t size_;
    std::size_t unit_;
    std::unique_ptr<SampleSource> source_;
    std::vector<std::uint8_t> unit_present_;
    std::size_t missing_units_;
    std::size_t next_unit_ = 0; // where advance() goes on
    // Per whole block: extremes and NaN flag; `block_state_` tells where they come from.
    enum class BlockState : std::uint8_t { Unknown, Stored, Checked };
    std::vector<double> mnmx_;
    std::vector<std::uint8_t> has_nan_;
    std::vector<BlockState> block_state_;
    bool stored_trusted_ = false;
    std::size_t failed_units_ = 0;
};

} // namespace orv::model
