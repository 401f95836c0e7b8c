#pragma once
// Samples that arrive after their signal is shown. A recording opens with its samples' storage
// in place but not yet filled; the samples come from their file in units (a stored chunk) as
// they are needed: the columns a paint reads, the step under the cursor, and the rest by a
// background pass. Until then, the least and greatest sample of every block of BLOCK samples
// (and of every COARSE samples) come from a summary stored with the file, read piece by piece as
// it is needed, and every block that arrives is checked against it: the first one that differs
// discards the stored summary for good. What is known of a block is either checked samples, or
// the stored summary; a block that is neither is unknown.
//
// Nothing here shows or waits: the owner (Asig) fills what its callers need before they read.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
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
    // Told of every unit once it is there (`samples` are its samples, NaN when it could not be
    // read), so that a check of all samples can be made as they arrive.
    virtual void arrived(std::size_t /*unit*/, std::span<const double> /*samples*/) {}
    // Once every sample is there: whether they are the samples the stored summary was made
    // from (a checksum). True when there is nothing to check.
    virtual bool verify(std::span<const double> /*samples*/) const { return true; }
    // The samples [0, readable()) can be read now. A source read in order from its start (a
    // text file) gives later ones only by reading every one before them first; any other
    // source gives any unit at any time.
    virtual std::size_t readable() const { return std::numeric_limits<std::size_t>::max(); }
    // How the file changed since it was opened (cut short, written to), when it did: what it
    // gives now would not belong with the samples read before. None while it is as it was. A
    // source whose file can change checks it before every read and fails when it changed.
    virtual std::optional<std::string> changed() const { return std::nullopt; }
    // Puts missing samples (NaN) in the storage of samples that will never come (they cannot be
    // read, or the file changed); a source whose storage shows what the file lost by itself
    // leaves it, one whose storage may only be written through its file writes them there.
    virtual void mark_missing(std::span<double> samples);
};

// Least, greatest and NaN flag of whole blocks of one size.
struct StoredBlocks {
    std::vector<double> mnmx; // least and greatest of block k at 2k and 2k + 1
    std::vector<std::uint8_t> has_nan;
};

// A summary stored with the file, read as it is needed so that opening costs the same for any
// length: the blocks of PendingSamples::COARSE samples all at once, those of
// PendingSamples::BLOCK samples one piece (the PER_COARSE fine blocks under one coarse block)
// at a time.
class StoredSummarySource {
public:
    virtual ~StoredSummarySource() = default;
    // Every whole coarse block (size / COARSE of them).
    virtual const StoredBlocks& coarse() const = 0;
    // Reads piece p, the fine blocks [p * PER_COARSE, min((p + 1) * PER_COARSE, size / BLOCK)),
    // into mnmx (two per block) and has_nan. False when the piece cannot be read or is damaged,
    // or, once every piece has been read, when the summary's own checksum differs: nothing of
    // the summary is to be trusted then. Never throws.
    virtual bool read_piece(std::size_t p, double* mnmx, std::uint8_t* has_nan) = 0;
};

// A summary held in memory (fine blocks given, coarse blocks made from them).
std::unique_ptr<StoredSummarySource> stored_summary_in_memory(std::size_t size, StoredBlocks fine);

class PendingSamples {
public:
    static constexpr std::size_t BLOCK = 1024;
    static constexpr std::size_t COARSE = 65536;
    static constexpr std::size_t PER_COARSE = COARSE / BLOCK;

    // Told while a signal reads all its remaining samples at once (a change or a whole-signal
    // operation waits for them): the source's description and the share there, 0 .. 1. The
    // program shows it in its window; it must not run events (the signal is busy reading).
    using WaitObserver = std::function<void(const std::string& what, double fraction)>;
    static void set_wait_observer(WaitObserver observer);
    static const WaitObserver& wait_observer();
    // Runs `step` while `more()`, telling the wait observer `what` and how far (`fraction()`)
    // before each step, and 1 at the end: for whoever makes a caller wait for data to come.
    static void wait_for(const std::string& what, const std::function<bool()>& more,
                         const std::function<double()>& fraction,
                         const std::function<void()>& step);

    // `size` samples from `source`; `stored` (when given) must hold size / COARSE coarse
    // blocks, else it is ignored. Nothing here costs time or memory in proportion to `size`
    // before it is used: the per-block state is allocated untouched.
    PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                   std::unique_ptr<StoredSummarySource> stored);
    // The same with the fine blocks of a summary at hand (size / BLOCK of them).
    PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                   std::optional<StoredBlocks> stored_fine);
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
    // The same for the units the source can read now (SampleSource::readable()), for painting:
    // the others stay unknown.
    void fill_readable(std::span<double> data, std::span<const Span> spans);
    // Samples [0, readable()) are there or can be read now.
    std::size_t readable() const { return std::min(size_, source_->readable()); }
    // Whether sample i is there.
    bool sample_present(std::size_t i) const { return i < size_ && unit_present_[unit_of(i)] != 0; }
    // Reads the next units that are not there, about `samples` samples in all, in order from
    // the start; true once every unit is there.
    bool advance(std::span<double> data, std::size_t samples);

    // What is known of whole block k so far: from checked samples, else from the part of the
    // stored summary read so far; none when neither.
    std::optional<MinMaxNan> block(std::size_t k) const;
    // What is known of the whole blocks [first, last), reading the parts of the stored summary
    // it needs; `complete` tells whether every block is known. Whole coarse blocks are taken at
    // once, so the cost grows with the number of coarse blocks, not of samples.
    struct Range {
        MinMaxNan r;
        bool complete;
    };
    Range blocks(std::size_t first, std::size_t last);
    // Whether block k's samples are there.
    bool block_present(std::size_t k) const;
    // The stored summary is still trusted (given, and no arrived block differed from it).
    bool stored_trusted() const { return stored_trusted_; }
    // Units that could not be read (they hold NaN).
    std::size_t failed_units() const { return failed_units_; }
    // Once a read found the file changed (SampleSource::changed(), logged once): how. Nothing
    // more is read then: the units that were not there are given up as missing
    // (SampleSource::mark_missing()), so the samples are complete() and have no finished
    // summary; those read before stay.
    const std::optional<std::string>& lost() const { return lost_; }

    // Least and greatest over every sample known so far (stored blocks, checked blocks and the
    // samples past the last whole block when there); `complete` tells whether that is all.
    Range known_range(std::span<const double> data);

    // Once complete(): the summary of the samples (made from the checked blocks, no pass over
    // the samples), and whether the source confirmed them (the checksum).
    std::shared_ptr<const MinMaxSummary> finished_summary() const;

private:
    enum class BlockState : std::uint8_t { Unknown = 0, Stored, Checked };
    struct FreeArray {
        void operator()(void* p) const;
    };
    // Zeroed and untouched until used (calloc): a billion samples cost nothing before they are
    // painted or read.
    template <class T>
    using Array = std::unique_ptr<T[], FreeArray>;
    template <class T>
    static Array<T> zeroed(std::size_t n);

    std::size_t unit_of(std::size_t sample) const { return sample / unit_; }
    std::size_t unit_count() const { return (size_ + unit_ - 1) / unit_; }
    std::size_t fine_blocks() const { return size_ / BLOCK; }
    std::size_t coarse_blocks() const { return size_ / COARSE; }
    std::size_t pieces() const { return (fine_blocks() + PER_COARSE - 1) / PER_COARSE; }
    // Reads the units (none of them there yet) and checks their blocks.
    void load_units(std::span<double> data, std::span<const std::size_t> units);
    void mark_loaded(std::span<double> data, std::size_t u, bool failed);
    // The file changed: gives up every unit that is not there.
    void give_up(std::span<double> data, std::string why);
    void check_blocks(std::span<const double> data, std::size_t begin, std::size_t end);
    // Reads piece p of the stored summary when it is trusted and the piece is not read yet.
    void read_piece(std::size_t p);
    // The stored summary does not describe the samples: forget every part of it.
    void distrust(const std::string& why);
    MinMaxNan fine(std::size_t k) const {
        const Block& b = pieces_[k / PER_COARSE][k % PER_COARSE];
        return {b.mn, b.mx, b.has_nan != 0};
    }
    void set_fine(std::size_t k, const MinMaxNan& r);

    std::size_t size_;
    std::size_t unit_;
    std::unique_ptr<SampleSource> source_;
    Array<std::uint8_t> unit_present_;
    std::size_t missing_units_;
    std::size_t next_unit_ = 0; // where advance() goes on
    // Per whole block: extremes, NaN flag and where they come from, kept per piece (the fine
    // blocks under one coarse block) and made when the piece is first needed, from slabs used in
    // turn: the blocks at far-apart columns' edges then share a few fresh pages instead of each
    // touching one of its own.
    struct Block {
        double mn;
        double mx;
        std::uint8_t has_nan;
        BlockState state;
    };
    Block& block_at(std::size_t k);
    BlockState state_of(std::size_t k) const {
        const Block* piece = pieces_[k / PER_COARSE];
        return piece != nullptr ? piece[k % PER_COARSE].state : BlockState::Unknown;
    }
    std::vector<Block*> pieces_;
    std::vector<std::unique_ptr<Block[]>> slabs_;
    std::size_t slab_used_ = 0; // pieces taken from the last slab
    // Per piece (the fine blocks under one coarse block): read from the stored summary, and
    // how many of its blocks are checked; per whole coarse block: extremes and their origin.
    std::unique_ptr<StoredSummarySource> stored_;
    std::vector<std::uint8_t> piece_read_;
    std::vector<std::uint16_t> piece_checked_;
    std::vector<double> coarse_mnmx_;
    std::vector<std::uint8_t> coarse_nan_;
    std::vector<BlockState> coarse_state_;
    bool stored_trusted_ = false;
    std::size_t failed_units_ = 0;
    std::optional<std::string> lost_;
};

} // namespace orv::model
