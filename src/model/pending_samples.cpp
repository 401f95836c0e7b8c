#include "model/pending_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "base/log.h"

namespace orv::model {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

PendingSamples::WaitObserver& observer_slot() {
    static PendingSamples::WaitObserver observer;
    return observer;
}

} // namespace

void PendingSamples::set_wait_observer(WaitObserver observer) {
    observer_slot() = std::move(observer);
}

const PendingSamples::WaitObserver& PendingSamples::wait_observer() {
    return observer_slot();
}

PendingSamples::PendingSamples(std::size_t size, std::unique_ptr<SampleSource> source,
                               std::optional<StoredBlocks> stored)
    : size_(size)
    , unit_(source->unit())
    , source_(std::move(source)) {
    if (unit_ == 0 || unit_ % BLOCK != 0) {
        throw ValueError("samples are read in units of a multiple of " + std::to_string(BLOCK) +
                         " samples, not " + std::to_string(unit_));
    }
    const std::size_t units = (size_ + unit_ - 1) / unit_;
    unit_present_.assign(units, 0);
    missing_units_ = units;
    const std::size_t blocks = size_ / BLOCK;
    mnmx_.assign(2 * blocks, 0.0);
    has_nan_.assign(blocks, 0);
    block_state_.assign(blocks, BlockState::Unknown);
    if (stored && stored->mnmx.size() == 2 * blocks && stored->has_nan.size() == blocks &&
        std::none_of(stored->mnmx.begin(), stored->mnmx.end(),
                     [](double v) { return std::isnan(v); })) {
        mnmx_ = std::move(stored->mnmx);
        has_nan_ = std::move(stored->has_nan);
        block_state_.assign(blocks, BlockState::Stored);
        stored_trusted_ = true;
    }
}

PendingSamples::~PendingSamples() = default;

double PendingSamples::fraction() const {
    if (unit_present_.empty()) {
        return 1.0;
    }
    return 1.0 - static_cast<double>(missing_units_) / static_cast<double>(unit_present_.size());
}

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

void PendingSamples::mark_loaded(std::span<double> data, std::size_t u, bool failed) {
    const std::size_t begin = u * unit_;
    const std::size_t end = std::min(size_, begin + unit_);
    if (failed) {
        std::fill(data.data() + begin, data.data() + end, kNaN);
        if (failed_units_++ == 0) {
            log::get("load")->error("{}: samples {} to {} cannot be read; they show as missing, "
                                    "as may later ones",
                                    source_->describe(), begin, end);
        }
    }
    unit_present_[u] = 1;
    --missing_units_;
    check_blocks(data, begin, end);
}

void PendingSamples::check_blocks(std::span<const double> data, std::size_t begin,
                                  std::size_t end) {
    // Units are whole blocks, so [begin, end) starts on a block; only whole blocks are kept.
    for (std::size_t k = begin / BLOCK; (k + 1) * BLOCK <= end; ++k) {
        const MinMaxNan r = scan_minmax(data.subspan(k * BLOCK, BLOCK));
        if (block_state_[k] == BlockState::Stored &&
            (!same_bits(r.mn, mnmx_[2 * k]) || !same_bits(r.mx, mnmx_[2 * k + 1]) ||
             r.has_nan != (has_nan_[k] != 0))) {
            // The file's samples are not those the summary was made from: forget all of it.
            log::get("load")->warn("{}: the stored summary does not match the samples (block "
                                   "{}); it is ignored",
                                   source_->describe(), k);
            stored_trusted_ = false;
            for (auto& state : block_state_) {
                if (state == BlockState::Stored) {
                    state = BlockState::Unknown;
                }
            }
        }
        mnmx_[2 * k] = r.mn;
        mnmx_[2 * k + 1] = r.mx;
        has_nan_[k] = r.has_nan ? 1 : 0;
        block_state_[k] = BlockState::Checked;
    }
}

void PendingSamples::fill(std::span<double> data, std::span<const Span> spans) {
    std::vector<std::size_t> units;
    for (const Span& sp : spans) {
        const std::size_t end = std::min(sp.end, size_);
        if (sp.begin >= end) {
            continue;
        }
        for (std::size_t u = unit_of(sp.begin), last = unit_of(end - 1); u <= last; ++u) {
            if (unit_present_[u] == 0) {
                units.push_back(u);
            }
        }
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    load_units(data, units);
}

bool PendingSamples::advance(std::span<double> data, std::size_t samples) {
    std::vector<std::size_t> units;
    for (std::size_t u = next_unit_; u < unit_present_.size() && units.size() * unit_ < samples;
         ++u) {
        if (unit_present_[u] == 0) {
            units.push_back(u);
        }
        next_unit_ = u + 1;
    }
    load_units(data, units);
    return complete();
}

std::optional<MinMaxNan> PendingSamples::block(std::size_t k) const {
    if (k >= block_state_.size() || block_state_[k] == BlockState::Unknown) {
        return std::nullopt;
    }
    return MinMaxNan{mnmx_[2 * k], mnmx_[2 * k + 1], has_nan_[k] != 0};
}

bool PendingSamples::block_present(std::size_t k) const {
    return k * BLOCK < size_ && unit_present_[unit_of(k * BLOCK)] != 0;
}

PendingSamples::Range PendingSamples::known_range(std::span<const double> data) const {
    Range out{MinMaxNan::none(), true};
    for (std::size_t k = 0; k < block_state_.size(); ++k) {
        if (block_state_[k] == BlockState::Unknown) {
            out.complete = false;
            continue;
        }
        out.r.merge(MinMaxNan{mnmx_[2 * k], mnmx_[2 * k + 1], has_nan_[k] != 0});
    }
    const std::size_t tail = block_state_.size() * BLOCK;
    if (tail < size_) {
        if (unit_present_[unit_of(tail)] != 0) {
            out.r.merge(scan_minmax(data.subspan(tail, size_ - tail)));
        } else {
            out.complete = false;
        }
    }
    return out;
}

std::shared_ptr<const MinMaxSummary> PendingSamples::finished_summary() const {
    if (!complete()) {
        return nullptr;
    }
    return std::make_shared<const MinMaxSummary>(
        MinMaxSummary::from_blocks(size_, BLOCK, mnmx_, has_nan_));
}

} // namespace orv::model
