/*
 * Loads an array of samples unit by unit from a source and keeps a least/greatest/NaN summary of
 * its blocks that can be asked before loading ends. fill() and advance() pick the units still
 * absent, load_units() reads them, and mark_loaded() books each one and has check_blocks() scan
 * its whole blocks. A stored summary may stand in for blocks not yet scanned, but it is
 * provisional: the first disagreement drops it for good, while scanned results stay. Every block
 * and coarse block therefore carries a state (Unknown, Stored or Checked), which must change
 * together with its values. Once every unit has been scanned, finished_summary() turns the fine
 * blocks into a MinMaxSummary.
 */
#include "model/pending_samples.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"

namespace orv::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares representations, not values, so -0.0 and +0.0 differ. Scans and merges settle the sign
// of zero independently of order, so equal samples give equal bits and an exact test is possible.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The one observer shared by all waits. Being a function-local static, it is constructed on first
// use, whatever the order of static initialisation elsewhere.
PendingSamples::WaitObserver& observer_slot() {
    static PendingSamples::WaitObserver observer;
    return observer;
}

} // namespace

void SampleSource::mark_missing(std::span<double> samples) {
    std::fill(samples.begin(), samples.end(), kNaN);
}

void PendingSamples::set_wait_observer(WaitObserver observer) {
    observer_slot() = std::move(observer);
}

const PendingSamples::WaitObserver& PendingSamples::wait_observer() {
    return observer_slot();
}

// Runs step() until more() is false, reporting the fraction before each step. The closing report
// of 1.0 is made even when there was nothing to wait for, so an observer gets an end signal on
// every normal return; an exception from step() skips it.
void PendingSamples::wait_for(const std::string& what, const std::function<bool()>& more,
                              const std::function<double()>& fraction,
                              const std::function<void()>& step) {
    const WaitObserver& observer = wait_observer();
    while (more()) {
        if (observer) {
            observer(what, fraction());
        }
        step();
    }
    if (observer) {
        observer(what, 1.0);
    }
}

// Must stay the counterpart of the calloc() in zeroed().
void PendingSamples::FreeArray::operator()(void* p) const {
    std::free(p);
}

template <class T>
PendingSamples::Array<T> PendingSamples::zeroed(std::size_t n) {
    // No constructors run on the memory, so only types for which zero bytes will do as a start may
    // be used.
    static_assert(std::is_trivial_v<T>);
    // Large blocks come straight from the system, already zero: calloc does not touch them.
    void* p = std::calloc(std::max<std::size_t>(n, 1), sizeof(T));
    // At least one element is requested even for n == 0, so a null pointer can only mean that the
    // allocation failed.
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return Array<T>(static_cast<T*>(p));
}

namespace {

// Fine blocks held in memory, coarse blocks made from them.
class InMemorySummary : public StoredSummarySource {
public:
    // Only whole coarse blocks get an entry; fine blocks after the last of them are reachable
    // through read_piece() alone. The loop reads the member fine_, since the parameter has been
    // moved from.
    InMemorySummary(std::size_t size, StoredBlocks fine)
        : fine_(std::move(fine)) {
        constexpr std::size_t per = PendingSamples::PER_COARSE;
        for (std::size_t c = 0; c < size / PendingSamples::COARSE; ++c) {
            MinMaxNan r = MinMaxNan::none();
            for (std::size_t k = c * per; k < (c + 1) * per; ++k) {
                r.merge({fine_.mnmx[2 * k], fine_.mnmx[2 * k + 1], fine_.has_nan[k] != 0});
            }
            coarse_.mnmx.push_back(r.mn);
            coarse_.mnmx.push_back(r.mx);
            coarse_.has_nan.push_back(r.has_nan ? 1 : 0);
        }
    }
    const StoredBlocks& coarse() const override { return coarse_; }
    // The last piece may be short, and only the entries that exist are written. If PER_COARSE were
    // 4 and there were 10 fine blocks, piece 2 would cover blocks 8 and 9 and leave the rest of
    // the caller's buffers alone.
    bool read_piece(std::size_t p, double* mnmx, std::uint8_t* has_nan) override {
        const std::size_t first = p * PendingSamples::PER_COARSE;
        const std::size_t last = std::min(fine_.has_nan.size(), first + PendingSamples::PER_COARSE);
        std::copy(fine_.mnmx.begin() + 2 * first, fine_.mnmx.begin() + 2 * last, mnmx);
        std::copy(fine_.has_nan.begin() + first, fine_.has_nan.begin() + last, has_nan);
        return true;
    }

private:
    StoredBlocks fine_;
    StoredBlocks coarse_;
};

} // namespace

// Arrays of the wrong length give null instead of an exception; the constructor then simply starts
// without a stored summary.
std::unique_ptr<StoredSummarySource> stored_summary_in_memory(std::size_t size, StoredBlocks fine) {
    const std::size_t blocks = size / PendingSamples::BLOCK;
    if (fine.mnmx.size() != 2 * blocks || fine.has_nan.size() != blocks) {
        return nullptr;
    }
    return std::make_unique<InMemorySummary>(size, std::move(fine));
}

PendingSamples::PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                               std::optional<StoredBlocks> stored_fine)
    : PendingSamples(size, std::move(source),
                     stored_fine ? stored_summary_in_memory(size, std::move(*stored_fine))
                                 : nullptr) {}

// unit_ is read through the parameter before source_ takes ownership of it, so unit_ has to be
// declared before source_ in the class.
PendingSamples::PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                               std::unique_ptr<StoredSummarySource> stored)
    : size_(size)
    , unit_(source->unit())
    , source_(std::move(source)) {
    // check_blocks() relies on each unit starting on a block boundary and no block being split
    // between two units.
    if (unit_ == 0 || unit_ % BLOCK != 0) {
        throw ValueError("samples are read in units of a multiple of " + std::to_string(BLOCK) +
                         " samples, not " + std::to_string(unit_));
    }
    unit_present_ = zeroed<std::uint8_t>(unit_count());
    missing_units_ = unit_count();
    // No fine blocks are allocated yet; block_at() creates a piece when it is first written.
    pieces_.assign(pieces(), nullptr);
    piece_read_.assign(pieces(), 0);
    piece_checked_.assign(pieces(), 0);
    const std::size_t coarse = coarse_blocks();
    coarse_mnmx_.assign(2 * coarse, 0.0);
    coarse_nan_.assign(coarse, 0);
    coarse_state_.assign(coarse, BlockState::Unknown);
    // A stored summary is taken up only if its coarse arrays fit this size and hold no NaN
    // extreme, which the comparisons in merge() could not order. Otherwise all blocks stay Unknown
    // and only scans fill them.
    if (stored && stored->coarse().mnmx.size() == 2 * coarse &&
        stored->coarse().has_nan.size() == coarse &&
        std::none_of(stored->coarse().mnmx.begin(), stored->coarse().mnmx.end(),
                     [](double v) { return std::isnan(v); })) {
        coarse_mnmx_ = stored->coarse().mnmx;
        coarse_nan_ = stored->coarse().has_nan;
        coarse_state_.assign(coarse, BlockState::Stored);
        stored_ = std::move(stored);
        stored_trusted_ = true;
    }
}

PendingSamples::~PendingSamples() = default;

// Units that could not be read count as done. With 2 of 8 units missing the result is 0.75; an
// empty array counts as finished, which also avoids 0/0.
double PendingSamples::fraction() const {
    if (unit_count() == 0) {
        return 1.0;
    }
    return 1.0 - static_cast<double>(missing_units_) / static_cast<double>(unit_count());
}

// Tries the whole batch in one read and falls back to single units when it throws. For units 3, 4
// and 5 with 4 unreadable, the batch fails, then 3 and 5 load and 4 is marked missing. The
// recursion is one level deep, since a batch of one returns before the loop.
void PendingSamples::load_units(std::span<double> data, std::span<const std::size_t> units) {
    if (units.empty()) {
        return;
    }
    try {
        source_->read_units(units, data.data());
        for (const std::size_t u : units) {
            mark_loaded(data, u, false);
        }
        return;
    } catch (const std::exception&) {
        // Asked before the failure is blamed on single units: a changed source ends loading
        // altogether, whereas a bad unit costs only its own samples.
        if (auto why = source_->changed()) {
            give_up(data, std::move(*why));
            return;
        }
        if (units.size() == 1) {
            mark_loaded(data, units.front(), true);
            return;
        }
    }
    // One by one, so that only the units that cannot be read are lost.
    for (const std::size_t u : units) {
        load_units(data, std::span(&u, 1));
    }
}

// Call it once per absent unit, because missing_units_ drops on every call. The last unit is cut
// at size_.
void PendingSamples::mark_loaded(std::span<double> data, std::size_t u, bool failed) {
    const std::size_t begin = u * unit_;
    const std::size_t end = std::min(size_, begin + unit_);
    if (failed) {
        source_->mark_missing(data.subspan(begin, end - begin));
        // Only the first failure is logged, so a badly damaged source does not flood the log.
        if (failed_units_++ == 0) {
            log::get("load")->error("{}: samples {} to {} cannot be read; they show as missing, "
                                    "as may later ones",
                                    source_->describe(), begin, end);
        }
    }
    unit_present_[u] = 1;
    --missing_units_;
    // Runs after mark_missing(), so the scan describes what the array really holds. The source
    // hears of the arrival last, when the blocks are already up to date.
    check_blocks(data, begin, end);
    source_->arrived(u, data.subspan(begin, end - begin));
}

void PendingSamples::give_up(std::span<double> data, std::string why) {
    log::get("load")->error("{}: the file changed while it was being read ({}): the samples read "
                            "before are kept, the others show as missing; the signal cannot be "
                            "saved or changed until the file is opened again",
                            source_->describe(), why);
    lost_ = std::move(why);
    // Whatever the stored summary says, it is no longer about these samples.
    stored_trusted_ = false;
    stored_.reset();
    // Marking the unread units present keeps later fills from asking the source for them. These
    // units are not scanned, which is why finished_summary() refuses once lost_ is set.
    for (std::size_t u = 0; u < unit_count(); ++u) {
        if (unit_present_[u] == 0) {
            const std::size_t begin = u * unit_;
            source_->mark_missing(data.subspan(begin, std::min(size_, begin + unit_) - begin));
            unit_present_[u] = 1;
        }
    }
    missing_units_ = 0;
}

// Finds the entry of fine block k, creating its piece on demand. Pieces are cut from slabs of 64,
// so the 65th piece opens a second slab. The pointers in pieces_ survive growth of slabs_, because
// only the owning pointers move, not the arrays.
PendingSamples::Block& PendingSamples::block_at(std::size_t k) {
    Block*& piece = pieces_[k / PER_COARSE];
    if (piece == nullptr) {
        constexpr std::size_t slab_pieces = 64;
        if (slabs_.empty() || slab_used_ == slab_pieces) {
            slabs_.push_back(std::make_unique<Block[]>(slab_pieces * PER_COARSE));
            slab_used_ = 0;
        }
        piece = slabs_.back().get() + slab_used_++ * PER_COARSE;
    }
    return piece[k % PER_COARSE];
}

// Leaves the state alone; the caller sets it.
void PendingSamples::set_fine(std::size_t k, const MinMaxNan& r) {
    Block& b = block_at(k);
    b.mn = r.mn;
    b.mx = r.mx;
    b.has_nan = r.has_nan ? 1 : 0;
}

// Demotes everything taken from the stored summary to Unknown and keeps what was scanned.
// Afterwards stored_ is null, so a caller must not go on using it.
void PendingSamples::distrust(const std::string& why) {
    log::get("load")->warn("{}: the stored summary {}; it is ignored", source_->describe(), why);
    stored_trusted_ = false;
    stored_.reset();
    for (std::size_t p = 0; p < piece_read_.size(); ++p) {
        // Fine blocks become Stored only in read_piece(), so pieces never read have nothing to
        // undo.
        if (piece_read_[p] == 0) {
            continue;
        }
        const std::size_t last = std::min(fine_blocks(), (p + 1) * PER_COARSE);
        for (std::size_t k = p * PER_COARSE; k < last; ++k) {
            if (state_of(k) == BlockState::Stored) {
                block_at(k).state = BlockState::Unknown;
            }
        }
    }
    // The old coarse numbers remain in place, but the Unknown state keeps blocks() from using
    // them.
    for (auto& state : coarse_state_) {
        if (state == BlockState::Stored) {
            state = BlockState::Unknown;
        }
    }
}

// Brings in the stored fine blocks of one piece, at most once. All of them are validated before
// the first is taken over, and any failure drops the whole stored summary, not just this piece.
void PendingSamples::read_piece(std::size_t p) {
    if (!stored_trusted_ || piece_read_[p] != 0) {
        return;
    }
    // Set before any check, because distrust() visits only pieces marked as read and must find the
    // blocks this call may already have made Stored.
    piece_read_[p] = 1;
    const std::size_t first = p * PER_COARSE;
    const std::size_t last = std::min(fine_blocks(), first + PER_COARSE);
    std::array<double, 2 * PER_COARSE> mnmx{};
    std::array<std::uint8_t, PER_COARSE> nan{};
    if (!stored_->read_piece(p, mnmx.data(), nan.data())) {
        distrust(fmt::format("cannot be read or is damaged (blocks {} to {})", first, last));
        return;
    }
    MinMaxNan all = MinMaxNan::none();
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t i = k - first;
        const MinMaxNan r{mnmx[2 * i], mnmx[2 * i + 1], nan[i] != 0};
        if (std::isnan(r.mn) || std::isnan(r.mx) || nan[i] > 1) {
            distrust(fmt::format("is damaged (block {})", k));
            return;
        }
        all.merge(r);
    }
    // The fine blocks must merge to exactly the stored coarse entry. A short last piece has no
    // coarse entry to be compared with.
    if (p < coarse_blocks() &&
        (!same_bits(all.mn, coarse_mnmx_[2 * p]) || !same_bits(all.mx, coarse_mnmx_[2 * p + 1]) ||
         all.has_nan != (coarse_nan_[p] != 0))) {
        distrust(fmt::format("does not agree with itself (blocks {} to {})", first, last));
        return;
    }
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t i = k - first;
        const MinMaxNan r{mnmx[2 * i], mnmx[2 * i + 1], nan[i] != 0};
        if (state_of(k) == BlockState::Checked) {
            const MinMaxNan seen = fine(k);
            if (!same_bits(r.mn, seen.mn) || !same_bits(r.mx, seen.mx) ||
                r.has_nan != seen.has_nan) {
                distrust(fmt::format("does not match the samples (block {})", k));
                return;
            }
        } else {
            set_fine(k, r);
            block_at(k).state = BlockState::Stored;
        }
    }
}

void PendingSamples::check_blocks(std::span<const double> data, std::size_t begin,
                                  std::size_t end) {
    // Units are whole blocks, so [begin, end) starts on a block; only whole blocks are kept.
    for (std::size_t k = begin / BLOCK; (k + 1) * BLOCK <= end; ++k) {
        const MinMaxNan r = scan_minmax(data.subspan(k * BLOCK, BLOCK));
        const std::size_t p = k / PER_COARSE;
        // Must come before the new values are written, so that the stored ones can still be
        // compared with the scan.
        read_piece(p);
        if (state_of(k) == BlockState::Stored) {
            const MinMaxNan stored = fine(k);
            if (!same_bits(r.mn, stored.mn) || !same_bits(r.mx, stored.mx) ||
                r.has_nan != stored.has_nan) {
                // The file's samples are not those the summary was made from.
                distrust(fmt::format("does not match the samples (block {})", k));
            }
        }
        // The scan wins in either case; after distrust() the block is Unknown and becomes Checked
        // below.
        set_fine(k, r);
        if (state_of(k) != BlockState::Checked) {
            block_at(k).state = BlockState::Checked;
            // Counted only on the change to Checked, so scanning a block again cannot count it
            // twice. When the whole piece is scanned, its coarse entry is rebuilt from scanned
            // values, replacing a stored or discarded one.
            if (++piece_checked_[p] == PER_COARSE && p < coarse_blocks()) {
                MinMaxNan all = MinMaxNan::none();
                for (std::size_t j = p * PER_COARSE; j < (p + 1) * PER_COARSE; ++j) {
                    all.merge(fine(j));
                }
                coarse_mnmx_[2 * p] = all.mn;
                coarse_mnmx_[2 * p + 1] = all.mx;
                coarse_nan_[p] = all.has_nan ? 1 : 0;
                coarse_state_[p] = BlockState::Checked;
            }
        }
    }
}

void PendingSamples::fill(std::span<double> data, std::span<const Span> spans) {
    std::vector<std::size_t> units;
    for (const Span& sp : spans) {
        const std::size_t end = std::min(sp.end, size_);
        if (sp.begin >= end) {
            continue;
        }
        // The last unit comes from end - 1, as end is exclusive. With units of 128 samples, [100,
        // 256) needs units 0 and 1; unit_of(end) would add unit 2.
        for (std::size_t u = unit_of(sp.begin), last = unit_of(end - 1); u <= last; ++u) {
            if (unit_present_[u] == 0) {
                units.push_back(u);
            }
        }
    }
    // Overlapping spans can name a unit twice, and mark_loaded() must see each only once.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    load_units(data, units);
}

void PendingSamples::fill_readable(std::span<double> data, std::span<const Span> spans) {
    const std::size_t until = readable();
    // Handled apart because rounding down to whole units would leave out a short last unit: with
    // 300 samples in units of 128, the reach would stop at 256.
    if (until >= size_) {
        fill(data, spans);
        return;
    }
    // Whole units below the source's reach only.
    const std::size_t reach = until / unit_ * unit_;
    std::vector<Span> within;
    within.reserve(spans.size());
    for (const Span& sp : spans) {
        // With units of 128 and 300 samples readable, reach is 256, so [200, 400) shrinks to [200,
        // 256) and a span starting at 256 or later is dropped.
        if (sp.begin < reach) {
            within.push_back({sp.begin, std::min(sp.end, reach)});
        }
    }
    fill(data, within);
}

// Loads the next absent units in order, rounding the request up to whole units: 200 samples in
// units of 128 load two. Units already present are passed over without counting towards the
// request. next_unit_ only moves forward, since a unit that fails is marked present as well.
bool PendingSamples::advance(std::span<double> data, std::size_t samples) {
    std::vector<std::size_t> units;
    for (std::size_t u = next_unit_; u < unit_count() && units.size() * unit_ < samples; ++u) {
        if (unit_present_[u] == 0) {
            units.push_back(u);
        }
        next_unit_ = u + 1;
    }
    load_units(data, units);
    return complete();
}

// Never reads from the stored summary, so a block may be unknown here until blocks() or a load
// brings in its piece. The result may be a stored value not yet checked against samples.
std::optional<MinMaxNan> PendingSamples::block(std::size_t k) const {
    if (k >= fine_blocks() || state_of(k) == BlockState::Unknown) {
        return std::nullopt;
    }
    return fine(k);
}

// Unlike block(), this also covers the short block at the end.
bool PendingSamples::block_present(std::size_t k) const {
    return k * BLOCK < size_ && unit_present_[unit_of(k * BLOCK)] != 0;
}

// Merges what is known of fine blocks [first, last) and clears complete if one is unknown. If
// PER_COARSE were 4, blocks 2 to 8 would use fine blocks 2 and 3, the coarse entry for 4 to 7,
// then fine block 8.
PendingSamples::Range PendingSamples::blocks(std::size_t first, std::size_t last) {
    Range out{MinMaxNan::none(), true};
    last = std::min(last, fine_blocks());
    for (std::size_t k = first; k < last;) {
        const std::size_t p = k / PER_COARSE;
        const std::size_t piece_end = std::min(fine_blocks(), (p + 1) * PER_COARSE);
        if (k == p * PER_COARSE && piece_end <= last && p < coarse_blocks()) {
            // A whole coarse block: at once when known, and skipped when nothing of it is.
            if (coarse_state_[p] != BlockState::Unknown) {
                out.r.merge({coarse_mnmx_[2 * p], coarse_mnmx_[2 * p + 1], coarse_nan_[p] != 0});
                k = piece_end;
                continue;
            }
            if (!stored_trusted_ && piece_checked_[p] == 0) {
                out.complete = false;
                k = piece_end;
                continue;
            }
        }
        read_piece(p);
        const std::size_t end = std::min(last, piece_end);
        for (; k < end; ++k) {
            if (state_of(k) == BlockState::Unknown) {
                out.complete = false;
            } else {
                out.r.merge(fine(k));
            }
        }
    }
    return out;
}

// Adds the samples after the last whole block, which have no summary entry and are scanned each
// time. For 1000 samples in blocks of 64 that is [960, 1000). One presence flag is enough, since
// units are whole blocks and the tail lies in a single unit.
PendingSamples::Range PendingSamples::known_range(std::span<const double> data) {
    Range out = blocks(0, fine_blocks());
    const std::size_t tail = fine_blocks() * BLOCK;
    if (tail < size_) {
        if (unit_present_[unit_of(tail)] != 0) {
            out.r.merge(scan_minmax(data.subspan(tail, size_ - tail)));
        } else {
            out.complete = false;
        }
    }
    return out;
}

// With all units loaded and the source not lost, every whole block has been through
// check_blocks(), so the values come from scans and not from the stored summary. A scan yields no
// NaN extremes, which from_blocks() would reject.
std::shared_ptr<const MinMaxSummary> PendingSamples::finished_summary() const {
    if (!complete() || lost_) {
        return nullptr;
    }
    std::vector<double> mnmx(2 * fine_blocks());
    std::vector<std::uint8_t> has_nan(fine_blocks());
    for (std::size_t k = 0; k < fine_blocks(); ++k) {
        const MinMaxNan r = fine(k);
        mnmx[2 * k] = r.mn;
        mnmx[2 * k + 1] = r.mx;
        has_nan[k] = r.has_nan ? 1 : 0;
    }
    return std::make_shared<const MinMaxSummary>(
        MinMaxSummary::from_blocks(size_, BLOCK, mnmx, has_nan));
}

} // namespace orv::model
