#include "render/get_slices.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/mapped_memory.h"
#include "model/asig.h"
#include "model/minmax_summary.h"
#include "model/pending_samples.h"

namespace orv::render {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The reduction of the columns `bounds(i)` (half-open step ranges inside the data, in order):
// the work both forms of get_slices share.
template <class Bounds>
Slices reduce_columns(std::span<const double> data, int pixels, const Bounds& bounds,
                      const model::MinMaxSummary* summary) {
    Slices out;
    if (pixels <= 0) {
        return out;
    }
    if (summary != nullptr && summary->size() != data.size()) {
        summary = nullptr; // built from other data: not usable
    }
    out.records.reserve(static_cast<std::size_t>(pixels));
    double lastvalue = kNaN;
    constexpr int kAhead = 4; // columns between a prefetch and the query that reads it
    if (summary != nullptr) {
        for (int i = 0; i < kAhead && i < pixels; ++i) {
            summary->prefetch(data, static_cast<std::size_t>(bounds(i).end));
        }
    }
    for (int i = 0; i < pixels; ++i) {
        const ColumnBounds c = bounds(i);
        if (summary != nullptr && i + kAhead < pixels) {
            summary->prefetch(data, static_cast<std::size_t>(bounds(i + kAhead).end));
        }
        if (c.end <= c.begin) {
            // Fewer steps than columns: a column without samples has no extremes.
            out.records.push_back(SliceRecord{kNaN, kNaN, false, lastvalue});
            continue;
        }
        const auto b = static_cast<std::size_t>(c.begin);
        const auto e = static_cast<std::size_t>(c.end);
        const model::MinMaxNan r = summary != nullptr ? summary->query(data, b, e)
                                                      : model::scan_minmax(data.subspan(b, e - b));
        SliceRecord rec{r.mn, r.mx, r.has_nan, lastvalue};
        if (r.empty()) {
            rec.mini = kNaN;
            rec.maxi = kNaN;
        }
        out.any_nan = out.any_nan || r.has_nan;
        out.records.push_back(rec);
        lastvalue = data[e - 1];
    }
    return out;
}

// The records of a signal whose samples are still arriving: the samples each column reads
// (its partial blocks at both ends and its last sample) are loaded first, all in one go.
template <class Bounds>
std::optional<Slices> pending_columns(const model::Asig& sig, int pixels, const Bounds& bounds) {
    constexpr std::int64_t B = model::PendingSamples::BLOCK;
    std::vector<model::PendingSamples::Span> needed;
    needed.reserve(2 * static_cast<std::size_t>(std::max(pixels, 0)));
    const auto add = [&needed](std::int64_t b, std::int64_t e) {
        if (b < e) {
            needed.push_back({static_cast<std::size_t>(b), static_cast<std::size_t>(e)});
        }
    };
    for (int i = 0; i < pixels; ++i) {
        const ColumnBounds c = bounds(i);
        const std::int64_t first = (c.begin + B - 1) / B;
        const std::int64_t last = c.end / B;
        if (first >= last) {
            add(c.begin, c.end);
            continue;
        }
        add(c.begin, first * B);
        add(last * B, c.end);
        add(c.end - 1, c.end);
    }
    // A file read in order gives only what it has read so far: the other edges stay unknown.
    sig.load_readable(needed);
    if (!sig.loading()) {
        return std::nullopt; // every sample arrived meanwhile
    }
    const std::span<const double> data = sig.storage();
    const model::PendingSamples& pending = *sig.pending();
    // The samples [b, e) (within two blocks, so in at most two units) when they are there.
    const auto edge = [&](std::int64_t b, std::int64_t e, model::MinMaxNan& r, bool& incomplete) {
        if (pending.sample_present(static_cast<std::size_t>(b)) &&
            pending.sample_present(static_cast<std::size_t>(e - 1))) {
            r.merge(model::scan_minmax(data.subspan(b, e - b)));
        } else {
            incomplete = true;
        }
    };
    const auto records = [&] {
        Slices out;
        out.records.reserve(static_cast<std::size_t>(std::max(pixels, 0)));
        double lastvalue = kNaN;
        for (int i = 0; i < pixels; ++i) {
            const ColumnBounds c = bounds(i);
            if (c.end <= c.begin) {
                out.records.push_back(SliceRecord{kNaN, kNaN, false, lastvalue});
                continue;
            }
            const std::int64_t first = (c.begin + B - 1) / B;
            const std::int64_t last = c.end / B;
            model::MinMaxNan r = model::MinMaxNan::none();
            bool incomplete = false;
            if (first >= last) {
                edge(c.begin, c.end, r, incomplete);
            } else {
                if (c.begin < first * B) {
                    edge(c.begin, first * B, r, incomplete);
                }
                if (last * B < c.end) {
                    edge(last * B, c.end, r, incomplete);
                }
                const model::PendingSamples::Range known = sig.known_blocks(
                    static_cast<std::size_t>(first), static_cast<std::size_t>(last));
                r.merge(known.r);
                incomplete = incomplete || !known.complete;
            }
            SliceRecord rec{r.mn, r.mx, r.has_nan, lastvalue, incomplete};
            if (r.empty()) {
                rec.mini = kNaN;
                rec.maxi = kNaN;
            }
            out.any_nan = out.any_nan || r.has_nan;
            out.any_incomplete = out.any_incomplete || incomplete;
            out.records.push_back(rec);
            const auto end = static_cast<std::size_t>(c.end - 1);
            lastvalue = pending.sample_present(end) ? data[end] : kNaN;
        }
        return out;
    };
    // The stored summary is read as the columns need it; a part found damaged on the way
    // drops all of it, and the columns made before from it are made again without it.
    const bool trusted = sig.pending()->stored_trusted();
    Slices out = records();
    if (trusted && sig.loading() && !sig.pending()->stored_trusted()) {
        out = records();
    }
    return out;
}

// Asks for the samples a reduction reads at each column's edges (the partial summary blocks
// around each edge, and the last sample of each column).
template <class Bounds>
void prefetch_edges(std::span<const double> data, int pixels, const Bounds& bounds,
                    std::size_t block) {
    std::vector<MemoryRange> ranges;
    ranges.reserve(static_cast<std::size_t>(pixels) + 1);
    const auto around = [&](std::int64_t edge) {
        const std::size_t e = static_cast<std::size_t>(edge);
        const std::size_t b = e / block * block;
        const std::size_t end = std::min(data.size(), b + block);
        ranges.push_back({data.data() + b, (end - b) * sizeof(double)});
    };
    for (int i = 0; i < pixels; ++i) {
        const ColumnBounds c = bounds(i);
        if (i == 0) {
            around(c.begin);
        }
        if (c.end > c.begin) {
            around(c.end - 1);
        }
    }
    will_need(ranges);
}

} // namespace

ColumnBounds column_bounds(std::int64_t step_from, double steps_per_column, std::int64_t column) {
    // The products are formed from the rounded quotient, as the column edges are defined; the
    // last column may therefore end one step short of the window's end.
    const auto edge = [&](std::int64_t i) {
        return step_from + static_cast<std::int64_t>(static_cast<double>(i) * steps_per_column);
    };
    return ColumnBounds{edge(column), edge(column + 1)};
}

Slices get_slices(std::span<const double> data, int pixels, std::int64_t step_from,
                  std::int64_t step_to, const std::string& idx,
                  const model::MinMaxSummary* summary) {
    const auto n = static_cast<std::int64_t>(data.size());
    if (step_to > n) {
        throw ValueError(fmt::format("{} step_to {} > {} len(data)", idx, step_to, n));
    }
    if (step_from < 0 || step_from > step_to) {
        throw ValueError(
            fmt::format("{} step_from {} outside 0 ... step_to {}", idx, step_from, step_to));
    }
    const double s = pixels > 0 ? static_cast<double>(step_to - step_from) / pixels : 0.0;
    return reduce_columns(
        data, pixels, [&](int i) { return column_bounds(step_from, s, i); }, summary);
}

Slices get_slices_between(std::span<const double> data, std::span<const std::int64_t> edges,
                          const std::string& idx, const model::MinMaxSummary* summary) {
    const auto n = static_cast<std::int64_t>(data.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (edges[i] < 0 || edges[i] > n || (i > 0 && edges[i] < edges[i - 1])) {
            throw ValueError(fmt::format("{} column edge {} at step {}: outside 0 ... {} or "
                                         "before the edge ahead of it",
                                         idx, i, edges[i], n));
        }
    }
    const int pixels = edges.empty() ? 0 : static_cast<int>(edges.size() - 1);
    return reduce_columns(
        data, pixels,
        [&](int i) {
            return ColumnBounds{edges[i], edges[i + 1]};
        },
        summary);
}

Slices get_slices(const model::Asig& sig, int pixels, std::int64_t step_from,
                  std::int64_t step_to) {
    if (sig.loading()) {
        // The same checks as for samples that are all there, then only the columns' edges.
        (void)get_slices(sig.storage(), 0, step_from, step_to, sig.repr());
        const double s = pixels > 0 ? static_cast<double>(step_to - step_from) / pixels : 0.0;
        if (auto slices = pending_columns(sig, pixels,
                                          [&](int i) { return column_bounds(step_from, s, i); })) {
            return std::move(*slices);
        }
    }
    const std::span<const double> data = sig.get_data();
    const model::MinMaxSummary& summary = sig.minmax_summary();
    // Samples beyond the large-buffer threshold live in a file (mapped or temporary) whose
    // pages the system may have put back: their columns' edges are asked for all at once.
    if (data.size() > large_buffer_threshold() / sizeof(double) && pixels > 0 && step_from >= 0 &&
        step_from <= step_to && step_to <= static_cast<std::int64_t>(data.size())) {
        const double s = static_cast<double>(step_to - step_from) / pixels;
        prefetch_edges(
            data, pixels, [&](int i) { return column_bounds(step_from, s, i); },
            summary.block_size());
    }
    return get_slices(data, pixels, step_from, step_to, sig.repr(), &summary);
}

Slices get_slices_between(const model::Asig& sig, std::span<const std::int64_t> edges) {
    if (sig.loading()) {
        (void)get_slices_between(sig.storage(), edges, sig.repr());
        const int pixels = edges.empty() ? 0 : static_cast<int>(edges.size() - 1);
        if (auto slices = pending_columns(sig, pixels, [&](int i) {
                return ColumnBounds{edges[i], edges[i + 1]};
            })) {
            return std::move(*slices);
        }
    }
    return get_slices_between(sig.get_data(), edges, sig.repr(), &sig.minmax_summary());
}

} // namespace orv::render
