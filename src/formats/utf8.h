#pragma once
// UTF-8 validation for text formats: an invalid byte fails the read with the position in the
// file, as a text decoder reports it.

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::formats {

struct Utf8Error {
    std::size_t offset; // of the offending byte in the checked text
    unsigned char byte;
    const char* reason; // "invalid start byte", "invalid continuation byte", ...
};

std::optional<Utf8Error> find_invalid_utf8(std::string_view text);

// Fails with ValueError "'utf-8' codec can't decode byte 0x.. in position N: <reason>", N being
// base_offset plus the offset in text.
void check_utf8(std::string_view text, std::uint64_t base_offset = 0);

// Whether every byte is 7-bit ASCII (fast path before the full check).
bool is_ascii(std::string_view text);

} // namespace orv::formats
