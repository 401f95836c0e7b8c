/*
 * Edits blocks of samples in place in the signal's own array, so its length stays fixed: removal
 * pads the end, insertion drops what is pushed out. Copy and cut fill the shared buffer, paste and
 * insert read it. Edits that return normally taint the signal, even if no sample changed.
 */
#include "widgets/range_edits.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"

namespace orv::widgets {

BlockBuffer CLIP;

void BlockBuffer::set(std::vector<double> samples) {
    samples_ = std::move(samples);
    // Set apart from the samples, so that an empty block still counts as filled.
    filled_ = true;
}

void BlockBuffer::clear() {
    samples_.clear();
    filled_ = false;
}

namespace {

// The block [s0, s1) limited to the samples.
std::pair<std::size_t, std::size_t> limit(std::size_t n, std::int64_t s0, std::int64_t s1) {
    const auto clamp = [n](std::int64_t v) {
        return static_cast<std::size_t>(
            std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(n)));
    };
    // With n = 10, steps -3 to 4 give {0, 4}. Reversed bounds give an empty block: 8 to 5 becomes
    // {8, 8}.
    const std::size_t a = clamp(s0);
    return {a, std::max(a, clamp(s1))};
}

// Removes [a, b) and pads the end with the new last sample, in place.
void remove_block(model::Asig& sig, std::int64_t s0, std::int64_t s1) {
    const std::span<double> d = sig.get_data();
    const auto [a, b] = limit(d.size(), s0, s1);
    if (a == b) {
        sig.taint();
        return;
    }
    const std::size_t kept = d.size() - (b - a);
    if (kept == 0) {
        // Nothing would be left to pad with; refuse before touching the samples.
        throw IndexError("cannot remove every sample of " + sig.name());
    }
    // The ranges may overlap, hence memmove. Removing [1, 3) from 1 2 3 4 5 gives 1 4 5 5 5.
    std::memmove(d.data() + a, d.data() + b, (d.size() - b) * sizeof(double));
    std::fill(d.begin() + static_cast<std::ptrdiff_t>(kept), d.end(), d[kept - 1]);
    sig.taint();
}

} // namespace

void copy(const model::Asig& sig, std::int64_t s0, std::int64_t s1) {
    const std::span<const double> d = sig.get_data();
    const auto [a, b] = limit(d.size(), s0, s1);
    CLIP.set(std::vector<double>(d.begin() + static_cast<std::ptrdiff_t>(a),
                                 d.begin() + static_cast<std::ptrdiff_t>(b)));
}

void cut(model::Asig& sig, std::int64_t s0, std::int64_t s1) {
    // Copied first, while the block still exists. If the removal throws, CLIP already holds the
    // block.
    copy(sig, s0, s1);
    remove_block(sig, s0, s1);
}

void delete_(model::Asig& sig, std::int64_t s0, std::int64_t s1) {
    remove_block(sig, s0, s1);
}

void paste(model::Asig& sig, std::int64_t step) {
    const std::span<double> d = sig.get_data();
    const std::span<const double> block = CLIP.samples();
    if (step >= 0 && static_cast<std::size_t>(step) < d.size()) {
        const std::size_t at = static_cast<std::size_t>(step);
        // Ten samples, step 8 and a block of five: two are written.
        const std::size_t n = std::min(block.size(), d.size() - at);
        std::copy_n(block.begin(), n, d.begin() + static_cast<std::ptrdiff_t>(at));
    }
    sig.taint();
}

void insert(model::Asig& sig, std::int64_t step) {
    const std::span<double> d = sig.get_data();
    const std::span<const double> block = CLIP.samples();
    if (step >= 0 && static_cast<std::size_t>(step) < d.size()) {
        const std::size_t at = static_cast<std::size_t>(step);
        const std::size_t n = std::min(block.size(), d.size() - at);
        // The tail moves before the block overwrites it. Inserting 8 9 at step 1 of 1 2 3 4 5
        // gives 1 8 9 2 3.
        std::memmove(d.data() + at + n, d.data() + at, (d.size() - at - n) * sizeof(double));
        std::copy_n(block.begin(), n, d.begin() + static_cast<std::ptrdiff_t>(at));
    }
    sig.taint();
}

} // namespace orv::widgets
