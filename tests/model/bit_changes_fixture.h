#pragma once
// Compact value changes written from readable ones, and transition lists as text, for the
// tests of the compact store and of the bit signals that decode from it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/bit_changes.h"

namespace orv::test {

// One change: its step and the levels of every bit, leftmost first ('0', '1', 'x').
struct BitsAt {
    std::int64_t step;
    std::string bits;
};

// The changes in the stored form, each delta counted from the step before (the first from 0).
inline std::vector<std::uint8_t>
encode_changes(std::uint32_t width, const std::vector<BitsAt>& changes, std::int64_t before = 0) {
    using model::BitChanges;
    std::vector<std::uint8_t> bytes(changes.size() * BitChanges::max_change_bytes(width));
    std::uint8_t* out = bytes.data();
    for (const BitsAt& c : changes) {
        const auto delta = static_cast<std::uint64_t>(c.step - before);
        before = c.step;
        const auto code = [](char ch) {
            return ch == '1'   ? BitChanges::one
                   : ch == '0' ? BitChanges::zero
                               : BitChanges::no_level;
        };
        if (width == 1) {
            out = BitChanges::put_bit(out, delta, code(c.bits.at(0)));
            continue;
        }
        std::vector<std::uint64_t> value(BitChanges::words(width), 0);
        std::vector<std::uint64_t> none(BitChanges::words(width), 0);
        for (std::uint32_t j = 0; j < width; ++j) {
            const std::uint32_t at = width - 1 - j;
            const std::uint8_t level = code(c.bits.at(j));
            if (level == BitChanges::one) {
                value[at / 64] |= std::uint64_t(1) << (at % 64);
            } else if (level == BitChanges::no_level) {
                none[at / 64] |= std::uint64_t(1) << (at % 64);
            }
        }
        out = BitChanges::put_vector(out, delta, width, value.data(), none.data());
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

inline std::shared_ptr<const model::BitChanges> make_changes(std::vector<std::uint8_t> bytes,
                                                             std::uint32_t width) {
    auto owner = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    return std::make_shared<model::BitChanges>(width, owner->data(), owner->size(), owner);
}

inline std::shared_ptr<const model::BitChanges> make_changes(std::uint32_t width,
                                                             const std::vector<BitsAt>& changes) {
    return make_changes(encode_changes(width, changes), width);
}

// "0=x 3=1 8=0": every transition as step=level, x for no level.
inline std::string transitions_text(const model::Transitions& list) {
    std::string out;
    for (const model::Transition& t : list) {
        out += (out.empty() ? "" : " ") + std::to_string(t.step) + "=" +
               (t.value.is_nan() ? std::string("x")
                                 : std::to_string(static_cast<long long>(t.value.value())));
    }
    return out;
}

} // namespace orv::test
