/*
 * Unpacks the stored change records of one variable into the transition list of a chosen bit,
 * counts the entries of those lists without building them, and writes or re-deltas single records.
 * Steps are stored as deltas, so decoding and counting both walk the bytes forward from the start.
 * Decoding takes its list size from the count, so the two must agree on what adds a transition: a
 * level that differs from the one before, at a step other than 0. The counts of all bits are made
 * once per object and kept.
 */
#include "model/bit_changes.h"

#include <cstring>
#include <numeric>

#include <sys/mman.h>
#include <unistd.h>

namespace orv::model {

namespace {

// Indexed by the stored code, so the order must follow zero, one and no_level (0, 1, 2).
const Level levels[3] = {Level(0), Level(1), Level::nan()};

std::uint8_t code_of(const Level& l) {
    return l.is_nan() ? BitChanges::no_level : static_cast<std::uint8_t>(l.value() != 0.0);
}

// A list of n transitions, every one (0, no level), its memory mapped in one call: fresh memory
// costs a page fault per 4 KiB otherwise, far more than decoding into it. Large lists are
// backed by huge pages where the system has them.
Transitions fresh_list(std::size_t n) {
    Transitions out;
    out.reserve(n);
    const std::size_t bytes = n * sizeof(Transition);
    if (bytes >= (std::size_t(64) << 10)) {
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto from = reinterpret_cast<std::uintptr_t>(out.data());
        // Rounded inwards to whole pages, so the advice stays off memory next to the list. With
        // pages of 4096 bytes, a list of 70000 bytes at address 10000 gives a = 12288 and b =
        // 77824.
        const std::uintptr_t a = (from + page - 1) / page * page;
        const std::uintptr_t b = (from + bytes) / page * page;
        if (b > a) {
            if (b - a >= (std::size_t(4) << 20)) {
                ::madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);
            }
            ::madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE); // only a hint
        }
    }
    // Stays within the reserved capacity, so the buffer does not move away from the pages just
    // mapped.
    out.resize(n);
    return out;
}

// Walks the stored changes in order.
class Walk {
public:
    Walk(const std::uint8_t* bytes, std::size_t size, std::uint32_t width)
        : p_(bytes)
        , end_(bytes + size)
        , width_(width)
        , nbytes_(BitChanges::value_bytes(width)) {}

    // Reads one record and leaves its absolute step and its levels in the public fields. The end
    // is tested between records only, so the bytes must hold whole records.
    bool next() {
        if (p_ >= end_) {
            return false;
        }
        const std::uint64_t head = BitChanges::get_varint(p_);
        if (width_ == 1) {
            // A head of 22 is 5 << 2 | 2: five steps further on, no level.
            step += head >> 2;
            code = static_cast<std::uint8_t>(head & 3);
            return true;
        }
        step += head >> 1;
        value = p_;
        p_ += nbytes_;
        // Cleared for each record: one without marker bytes would otherwise keep the pointer of an
        // earlier record.
        no_level = nullptr;
        if (head & 1) {
            no_level = p_;
            p_ += nbytes_;
        }
        return true;
    }

    // The level code of the bit `bit` places from the right (wider variables).
    std::uint8_t code_at(std::size_t byte, std::uint8_t mask) const {
        // The markers are tested first, because a bit without a level has value bit 0 and would
        // read as zero.
        if (no_level != nullptr && (no_level[byte] & mask) != 0) {
            return BitChanges::no_level;
        }
        return (value[byte] & mask) != 0 ? BitChanges::one : BitChanges::zero;
    }

    // The value or no-level bytes as words (the rightmost bit in bit 0 of the first).
    void load(const std::uint8_t* bytes, std::vector<std::uint64_t>& out) const {
        // Zeroes the bytes the copy does not reach: width 70 fills 9 of the 16 bytes of two words.
        std::fill(out.begin(), out.end(), 0);
        if (bytes != nullptr) {
            std::memcpy(out.data(), bytes, nbytes_);
        }
    }

    std::uint64_t step = 0;
    std::uint8_t code = 0;
    const std::uint8_t* value = nullptr;
    const std::uint8_t* no_level = nullptr;

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint32_t width_;
    std::size_t nbytes_;
};

} // namespace

BitChanges::BitChanges(std::uint32_t width, const std::uint8_t* bytes, std::size_t size,
                       std::shared_ptr<const void> owner)
    : width_(width)
    , bytes_(bytes)
    , size_(size)
    , owner_(std::move(owner)) {}

Transitions BitChanges::decode(std::uint32_t j) const {
    // Written in place into a list of the counted length (appending one by one costs more
    // than the decoding itself); the guard in put() keeps it safe should the count be short.
    Transitions out = fresh_list(static_cast<std::size_t>(std::max<std::int64_t>(count(j), 1)));
    std::size_t n = 0;
    const auto put = [&](std::int64_t step, std::uint8_t code) {
        if (n < out.size()) {
            out[n] = {step, levels[code]};
        } else {
            out.push_back({step, levels[code]});
        }
        ++n;
    };
    put(0, no_level);
    // The bytes start at the rightmost bit while j counts from the left: width 12 and j = 1 give
    // 10 from the right, so byte 1 and mask 4.
    const std::size_t from_right = width_ - 1 - j;
    const std::size_t byte = from_right / 8;
    const auto mask = static_cast<std::uint8_t>(1u << (from_right % 8));
    std::uint8_t level = no_level;
    Walk walk(bytes_, size_, width_);
    while (walk.next()) {
        const std::uint8_t code = width_ == 1 ? walk.code : walk.code_at(byte, mask);
        // A record of a wider variable may stem from other bits alone; it adds nothing to this
        // bit's list.
        if (code == level) {
            continue;
        }
        const auto step = static_cast<std::int64_t>(walk.step);
        if (out[n - 1].step == step) {
            // Only a change at step 0 meets a transition at its step: it sets the first level.
            if (n >= 2 && code_of(out[n - 2].value) == code) {
                --n;
            } else {
                out[n - 1].value = levels[code];
            }
        } else {
            put(step, code);
        }
        level = code;
    }
    out.resize(n);
    return out;
}

void BitChanges::count_all() const {
    // Callers on other threads wait here until the counts are stored, and later calls skip the
    // walk.
    std::call_once(counted_, [this] {
        // Each count starts at 1 for the entry at step 0 that decode() puts in before it reads a
        // change.
        std::vector<std::int64_t> counts(width_, 1);
        Walk walk(bytes_, size_, width_);
        if (width_ == 1) {
            std::uint8_t level = no_level;
            while (walk.next()) {
                if (walk.code != level && walk.step != 0) {
                    ++counts[0];
                }
                level = walk.code;
            }
        } else if (width_ <= 64) {
            const std::size_t nbytes = value_bytes(width_);
            const auto load = [nbytes](const std::uint8_t* bytes) {
                std::uint64_t w = 0;
                if (bytes != nullptr) {
                    std::memcpy(&w, bytes, nbytes);
                }
                return w;
            };
            std::uint64_t value = 0;
            // Every bit starts without a level, as in decode(). Width 64 is set apart because
            // shifting a 64-bit word by 64 is undefined.
            std::uint64_t none =
                width_ == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width_) - 1;
            while (walk.next()) {
                const std::uint64_t next_value = load(walk.value);
                const std::uint64_t next_none = load(walk.no_level);
                // Joining both differences counts a bit once even when value and marker change
                // together, as from 1 to no level. A change at step 0 sets the first level and
                // adds no entry, but is still remembered below.
                std::uint64_t diff = walk.step == 0 ? 0 : (value ^ next_value) | (none ^ next_none);
                while (diff != 0) {
                    ++counts[width_ - 1 - static_cast<std::size_t>(std::countr_zero(diff))];
                    // Clears the lowest set bit, so the loop runs once per changed bit.
                    diff &= diff - 1;
                }
                value = next_value;
                none = next_none;
            }
        } else {
            const std::size_t n = words(width_);
            std::vector<std::uint64_t> value(n, 0);
            std::vector<std::uint64_t> none(n, ~std::uint64_t(0));
            std::vector<std::uint64_t> next_value(n);
            std::vector<std::uint64_t> next_none(n);
            // The unused high bits must start at 0 like those of the stored words; they would
            // otherwise differ at the first change and give an index outside counts. Width 70
            // leaves 6 bits, mask 63.
            if (width_ % 64 != 0) {
                none.back() = (std::uint64_t(1) << (width_ % 64)) - 1;
            }
            while (walk.next()) {
                walk.load(walk.value, next_value);
                walk.load(walk.no_level, next_none);
                for (std::size_t k = 0; k < n && walk.step != 0; ++k) {
                    std::uint64_t diff = (value[k] ^ next_value[k]) | (none[k] ^ next_none[k]);
                    while (diff != 0) {
                        const auto bit = static_cast<std::size_t>(std::countr_zero(diff));
                        ++counts[width_ - 1 - (64 * k + bit)];
                        diff &= diff - 1;
                    }
                }
                // The old words land in the next_ buffers, which load() overwrites completely.
                value.swap(next_value);
                none.swap(next_none);
            }
        }
        counts_ = std::move(counts);
    });
}

// j must be below the width; it is not checked.
std::int64_t BitChanges::count(std::uint32_t j) const {
    count_all();
    return counts_[j];
}

std::int64_t BitChanges::total_count() const {
    count_all();
    return std::accumulate(counts_.begin(), counts_.end(), std::int64_t(0));
}

std::uint8_t* BitChanges::put_vector(std::uint8_t* out, std::uint64_t delta, std::uint32_t width,
                                     const std::uint64_t* value, const std::uint64_t* no_level) {
    const std::size_t n = words(width);
    bool some = false;
    for (std::size_t k = 0; k < n; ++k) {
        some |= no_level[k] != 0;
    }
    out = put_varint(out, delta << 1 | (some ? 1 : 0));
    const std::size_t nbytes = value_bytes(width);
    if (nbytes <= 8) {
        // One word each, written whole: the room asked for covers the bytes beyond the value.
        std::memcpy(out, value, 8);
        out += nbytes;
        if (some) {
            // Overwrites the surplus of the value copy. At width 12 each copy writes 8 bytes but
            // moves out by 2.
            std::memcpy(out, no_level, 8);
            out += nbytes;
        }
        return out;
    }
    std::memcpy(out, value, nbytes);
    out += nbytes;
    if (some) {
        std::memcpy(out, no_level, nbytes);
        out += nbytes;
    }
    return out;
}

std::uint8_t* BitChanges::rebase(std::uint8_t* out, const std::uint8_t*& in, std::uint32_t width,
                                 std::uint64_t earlier) {
    const unsigned shift = width == 1 ? 2 : 1;
    const std::uint64_t head = get_varint(in);
    const std::uint64_t low = head & ((std::uint64_t(1) << shift) - 1);
    // The low bits pass through unchanged: for width 1, head 42 (delta 10, code 2) with earlier 4
    // becomes 26 (delta 6, code 2). earlier must not exceed the delta, or the unsigned difference
    // wraps.
    return put_varint(out, ((head >> shift) - earlier) << shift | low);
}

} // namespace orv::model
