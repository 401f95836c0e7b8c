#pragma once
// The value changes of one variable of a dump (a single bit or a bit vector), kept compact as
// they were read: per change its step, delta-coded, and the level of every bit (0, 1 or no
// level), packed. The bit signals of the variable (one per bit) and of its aliases share one
// BitChanges; each decodes its own transition list from it the first time something needs the
// list, and the transition counts are answered here without decoding.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "model/transitions.h"

namespace orv::model {

// The stored form, one change after the other:
//  - width 1: varint(delta << 2 | code), code 0, 1 or 2 (no level);
//  - wider:   varint(delta << 1 | some bit has no level), then the value bits in
//             value_bytes(width) bytes, the rightmost bit first, and, when some bit has no
//             level, as many bytes marking those bits (their value bits are 0).
// delta is the step less the step of the change before; the first change counts from step 0.
// Steps increase strictly: of several changes at one step only the last is kept. A varint is
// little-endian base 128 (7 bits per byte, the top bit set on every byte but the last).
class BitChanges {
public:
    static_assert(std::endian::native == std::endian::little,
                  "the packed values are copied from and to words as bytes");

    static constexpr std::uint8_t zero = 0;
    static constexpr std::uint8_t one = 1;
    static constexpr std::uint8_t no_level = 2;

    // `size` bytes of changes in the stored form at `bytes`, which `owner` keeps alive.
    BitChanges(std::uint32_t width, const std::uint8_t* bytes, std::size_t size,
               std::shared_ptr<const void> owner);
    BitChanges(const BitChanges&) = delete;
    BitChanges& operator=(const BitChanges&) = delete;

    std::uint32_t width() const { return width_; }
    // The stored bytes.
    std::size_t size_bytes() const { return size_; }

    // The transition list of bit j (0 the leftmost): (0, no level) unless a change lies at
    // step 0, then one transition wherever the bit's level changes; levels 0 and 1 as whole
    // numbers, no level as NaN.
    Transitions decode(std::uint32_t j) const;
    // The length of decode(j). The first request counts every bit in one walk over the changes.
    std::int64_t count(std::uint32_t j) const;
    // The lengths of all bits' lists together.
    std::int64_t total_count() const;

    // Helpers of the stored form for the code that writes it.
    static std::size_t value_bytes(std::uint32_t width) { return (width + 7) / 8; }
    static std::size_t words(std::uint32_t width) { return (width + 63) / 64; }
    // The room put_bit() or put_vector() needs for a change of a variable of this width (a few
    // bytes more than the change takes: a short value is written as a whole word).
    static std::size_t max_change_bytes(std::uint32_t width) {
        return 10 + (width == 1 ? 0 : 2 * value_bytes(width) + 8);
    }
    static std::uint8_t* put_varint(std::uint8_t* out, std::uint64_t v) {
        while (v >= 0x80) {
            *out++ = static_cast<std::uint8_t>(v | 0x80);
            v >>= 7;
        }
        *out++ = static_cast<std::uint8_t>(v);
        return out;
    }
    static std::uint64_t get_varint(const std::uint8_t*& in) {
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            const std::uint8_t b = *in++;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (b < 0x80) {
                return v;
            }
        }
    }
    // A change of a 1-bit variable.
    static std::uint8_t* put_bit(std::uint8_t* out, std::uint64_t delta, std::uint8_t code) {
        return put_varint(out, delta << 2 | code);
    }
    // A change of a wider variable from its value and no-level words (words(width) of each,
    // the rightmost bit in bit 0 of the first word; bits beyond the width are 0), written at
    // `out` with max_change_bytes(width) of room.
    static std::uint8_t* put_vector(std::uint8_t* out, std::uint64_t delta, std::uint32_t width,
                                    const std::uint64_t* value, const std::uint64_t* no_level);
    // Copies the first change at `in` to `out` with its delta reduced by `earlier` (the step
    // of the change that now comes before it); returns the end of the written change and
    // advances `in` past the read one.
    static std::uint8_t* rebase(std::uint8_t* out, const std::uint8_t*& in, std::uint32_t width,
                                std::uint64_t earlier);

private:
    void count_all() const;

    std::uint32_t width_;
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::shared_ptr<const void> owner_;

    mutable std::once_flag counted_;
    mutable std::vector<std::int64_t> counts_;
};

using BitChangesPtr = std::shared_ptr<const BitChanges>;

} // namespace orv::model
