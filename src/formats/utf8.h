#pragma once
// UTF-8 validation for text formats: an invalid byte fails the read with the position in the
// file, as a text decoder reports it.

#include <cstdint>
#include <optional>
#include <string>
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

// The text as a decoder with replacement reads it: every byte that is not part of a UTF-8
// character (or the longest start of one) becomes U+FFFD.
std::string utf8_replaced(std::string_view text);

// A piece of text quoted in a message: at most `max_chars` characters, cut at a character
// boundary (`cut_mark` marks a cut), with bytes that are not UTF-8 and control characters
// written as \xNN escapes, so that the message is always valid UTF-8.
std::string utf8_excerpt(std::string_view text, std::size_t max_chars = 40,
                         std::string_view cut_mark = "...");

// Whether every byte is 7-bit ASCII (fast path before the full check).
bool is_ascii(std::string_view text);

} // namespace orv::formats
