#include "formats/utf8.h"

#include <cstring>

#include <fmt/format.h>

#include "base/errors.h"

namespace orv::formats {

bool is_ascii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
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

std::optional<Utf8Error> find_invalid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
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
            return Utf8Error{i, c, "invalid start byte"};
        }
        for (int k = 1; k < len; ++k) {
            if (i + static_cast<std::size_t>(k) >= n) {
                return Utf8Error{i, c, "unexpected end of data"};
            }
            const unsigned char cc = s[i + static_cast<std::size_t>(k)];
            const unsigned char l = k == 1 ? lo : 0x80;
            const unsigned char h = k == 1 ? hi : 0xBF;
            if (cc < l || cc > h) {
                return Utf8Error{i, c, "invalid continuation byte"};
            }
        }
        i += static_cast<std::size_t>(len);
    }
    return std::nullopt;
}

void check_utf8(std::string_view text, std::uint64_t base_offset) {
    if (is_ascii(text)) {
        return;
    }
    if (const auto err = find_invalid_utf8(text)) {
        throw ValueError(fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: {}",
                                     err->byte, base_offset + err->offset, err->reason));
    }
}

} // namespace orv::formats
