/*
 * Finds bytes that are not valid UTF-8 and either reports the first of them, throws, or builds a
 * copy of the text that is valid. The walks over the text share sequence_at(), which judges one
 * position and says how far to move on. Pure ASCII skips that walk in utf8_replaced() and
 * check_utf8().
 */
#include "formats/utf8.h"

#include <cstring>

#include <fmt/format.h>

#include "base/errors.h"

namespace orv::formats {

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    // Collects the bits of all bytes and tests the high ones once at the end. The mask is the same
    // in each byte, so byte order does not matter, and the tail bytes fall under its lowest 0x80.
    // Empty text counts as ASCII.
    std::uint64_t acc = 0;
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        acc |= w;
        p += 8;
        n -= 8;
    }
    while (n > 0) {
        acc |= static_cast<unsigned char>(*p++);
        --n;
    }
    return (acc & 0x8080808080808080ULL) == 0;
}

namespace {

// The character starting at s[i] (of n bytes): its length in bytes, or, when the bytes are no
// character, the length of the longest start of one (at least 1) with the reason.
struct Sequence {
    std::size_t length;
    const char* error; // null for a character
};

Sequence sequence_at(const unsigned char* s, std::size_t n, std::size_t i) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        return {1, nullptr};
    }
    std::size_t len = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // Only the second byte has a narrower range: after E0 and F0 it shuts out overlong forms,
        // after F4 code points above U+10FFFF.
        if (c == 0xE0) {
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F; // no surrogates
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return {1, "invalid start byte"};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= n) {
            return {k, "unexpected end of data"};
        }
        const unsigned char cc = s[i + k];
        const unsigned char l = k == 1 ? lo : 0x80;
        const unsigned char h = k == 1 ? hi : 0xBF;
        if (cc < l || cc > h) {
            // The offending byte is not counted, so it is judged afresh as a possible start: E2 82
            // 41 gives length 2, and the 41 is then read as "A".
            return {k, "invalid continuation byte"};
        }
    }
    return {len, nullptr};
}

} // namespace

std::optional<Utf8Error> find_invalid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence seq = sequence_at(s, text.size(), i);
        if (seq.error != nullptr) {
            // Offset and byte are those of the start of the broken sequence, not of the byte that
            // broke it: 61 E2 41 reports E2 at 1.
            return Utf8Error{i, s[i], seq.error};
        }
        i += seq.length;
    }
    return std::nullopt;
}

std::string utf8_replaced(std::string_view text) {
    if (is_ascii(text)) {
        return std::string(text);
    }
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Sequence seq = sequence_at(s, text.size(), i);
        if (seq.error != nullptr) {
            // One mark stands for the whole broken start, so a cut-off E2 82 becomes a single
            // U+FFFD.
            out += "\xEF\xBF\xBD"; // U+FFFD
        } else {
            out.append(text.data() + i, seq.length);
        }
        i += seq.length;
    }
    return out;
}

std::string utf8_excerpt(std::string_view text, std::size_t max_chars, std::string_view cut_mark) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    std::size_t chars = 0;
    std::size_t i = 0;
    for (; i < text.size() && chars < max_chars; ++chars) {
        const Sequence seq = sequence_at(s, text.size(), i);
        if (seq.error != nullptr || s[i] < 0x20 || s[i] == 0x7f) {
            out += fmt::format("\\x{:02x}", s[i]);
            // Moves one byte, not seq.length, so that no byte goes unshown: a cut-off E2 82
            // becomes \xe2\x82 and counts as two towards max_chars.
            ++i;
        } else {
            out.append(text.data() + i, seq.length);
            i += seq.length;
        }
    }
    // Bytes are left only when the limit stopped the loop; a text of exactly max_chars characters
    // gets no mark.
    if (i < text.size()) {
        out += cut_mark;
    }
    return out;
}

void check_utf8(std::string_view text, std::uint64_t base_offset) {
    if (is_ascii(text)) {
        return;
    }
    if (const auto err = find_invalid_utf8(text)) {
        // base_offset is added so that a text taken from a larger whole reports its position
        // there: 4096 and offset 3 give 4099.
        throw ValueError(fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: {}",
                                     err->byte, base_offset + err->offset, err->reason));
    }
}

} // namespace orv::formats
