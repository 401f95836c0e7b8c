#include "formats/piscope_parser.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "base/errors.h"
#include "formats/utf8.h"

namespace orv::formats {

namespace {

bool is_space(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '\x1c':
    case '\x1d':
    case '\x1e':
    case '\x1f':
        return true;
    default:
        return false;
    }
}

std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !is_space(line[i])) {
            ++i;
        }
        if (i > start) {
            fields.push_back(line.substr(start, i - start));
        }
    }
    return fields;
}

std::string quoted(std::string_view s) {
    return "'" + std::string(s.substr(0, 200)) + (s.size() > 200 ? "...'" : "'");
}

std::int64_t parse_time(std::string_view s) {
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        throw ValueError("invalid literal for int() with base 10: " + quoted(s));
    }
    std::int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            throw ValueError("invalid literal for int() with base 10: " + quoted(s));
        }
        const int d = c - '0';
        if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) {
            throw ValueError("time out of range: " + quoted(s));
        }
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::array<std::uint8_t, 32> parse_word(std::string_view s) {
    std::string_view h = s;
    if (!h.empty() && h.front() == '+') {
        h.remove_prefix(1);
    }
    if (h.size() >= 2 && h[0] == '0' && (h[1] == 'x' || h[1] == 'X')) {
        h.remove_prefix(2);
    }
    if (h.empty()) {
        throw ValueError("invalid literal for int() with base 16: " + quoted(s));
    }
    for (const char c : h) {
        if (hex_digit(c) < 0) {
            throw ValueError("invalid literal for int() with base 16: " + quoted(s));
        }
    }
    while (h.size() > 1 && h.front() == '0') {
        h.remove_prefix(1);
    }
    // The binary digits of the word, most significant first, without leading zeros.
    std::string bits;
    bits.reserve(h.size() * 4);
    for (const char c : h) {
        const int d = hex_digit(c);
        for (int b = 3; b >= 0; --b) {
            bits.push_back(static_cast<char>('0' + ((d >> b) & 1)));
        }
    }
    const std::size_t first_one = bits.find('1');
    bits = first_one == std::string::npos ? "0" : bits.substr(first_one);
    // Padded to 32 digits; a wider word gives its 32 most significant digits.
    if (bits.size() < 32) {
        bits.insert(0, 32 - bits.size(), '0');
    }
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 32; ++i) {
        out[i] = static_cast<std::uint8_t>(bits[i] - '0');
    }
    return out;
}

bool is_blank_line(std::string_view line) {
    for (const char c : line) {
        if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::pair<std::int64_t, std::array<std::uint8_t, 32>>
PiscopeParser::parse_line(std::string_view line) {
    const auto fields = split_blanks(line);
    if (fields.size() < 2) {
        throw ValueError(
            fmt::format("not enough values to unpack (expected 2, got {})", fields.size()));
    }
    if (fields.size() > 2) {
        throw ValueError("too many values to unpack (expected 2)");
    }
    return {parse_time(fields[0]), parse_word(fields[1])};
}

PiscopeData PiscopeParser::parse(std::string_view text, const Progress& progress) {
    check_utf8(text);
    PiscopeData data;
    std::array<int, 32> last{};
    last.fill(-1); // matches no digit
    std::size_t pos = 0;
    std::size_t line_no = 0;
    bool any = false;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
        ++line_no;
        if (line_no <= 2 || is_blank_line(line)) {
            continue;
        }
        try {
            const auto [time, digits] = parse_line(line);
            for (int i = 0; i < PiscopeData::nb_signals; ++i) {
                if (digits[static_cast<std::size_t>(i)] != last[static_cast<std::size_t>(i)]) {
                    data.transitions[static_cast<std::size_t>(i)].emplace_back(
                        time, digits[static_cast<std::size_t>(i)]);
                    last[static_cast<std::size_t>(i)] = digits[static_cast<std::size_t>(i)];
                }
            }
            data.last_time = time;
            any = true;
        } catch (const ValueError& e) {
            throw ValueError(fmt::format("line {}: {}", line_no, e.what()));
        }
        if (progress && line_no % 65536 == 0) {
            progress("reading piscope file", static_cast<std::int64_t>(pos),
                     static_cast<std::int64_t>(text.size()), true);
        }
    }
    if (!any) {
        throw ValueError("piscope file has no data lines");
    }
    return data;
}

PiscopeData PiscopeParser::read(const std::string& path, const Progress& progress) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw OSError(fmt::format("[Errno {}] {}: '{}'", EISDIR, std::strerror(EISDIR), path));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        throw OSError(fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), path));
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        throw OSError("cannot read '" + path + "'");
    }
    return parse(ss.str(), progress);
}

} // namespace orv::formats
