#include "formats/piscope_parser.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/read_at.h"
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

// The fields of a line, at most three: a data line has two, and a third says it has too many
// (a line of a million fields costs no more than one of three).
std::vector<std::string_view> split_blanks(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size() && fields.size() < 3) {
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
            throw ValueError(fmt::format("time out of range: {} (times are whole microseconds "
                                         "from -{} to {})",
                                         quoted(s), std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::max()));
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

// The level word of a hexadecimal number: its binary digits padded to 32, or the 32 most
// significant ones of a wider number. `hex` holds hexadecimal digits only, without leading zeros
// (or is "0"). A wider number's 32 digits are those of its first nine hexadecimal digits without
// the bits past 32 (its first digit is not 0), so that a long word costs nothing to read.
std::uint32_t top_word(std::string_view hex) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(hex.size(), 9); ++i) {
        head = head << 4 | static_cast<std::uint64_t>(hex_digit(hex[i]));
    }
    if (hex.size() <= 8) {
        return static_cast<std::uint32_t>(head);
    }
    const int first_bits = std::bit_width(static_cast<unsigned>(hex_digit(hex[0])));
    return static_cast<std::uint32_t>(head >> first_bits);
}

std::uint32_t parse_word(std::string_view s) {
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
    return top_word(h);
}

bool is_blank_line(std::string_view line) {
    for (const char c : line) {
        if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

// The common form of a data line, without the general parser: blanks, a decimal time of at most
// 18 digits with an optional sign, blanks, a hexadecimal word with an optional "+" and "0x",
// blanks. False for anything else, which the general parser then takes (or says what is wrong).
bool fast_line(std::string_view line, std::int64_t& time, std::uint32_t& word) {
    const char* p = line.data();
    const char* const e = p + line.size();
    const auto blanks = [&] {
        while (p < e && (*p == ' ' || *p == '\t')) {
            ++p;
        }
    };
    blanks();
    bool negative = false;
    if (p < e && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    std::int64_t t = 0;
    while (p < e && *p >= '0' && *p <= '9') {
        if (p - digits < 18) { // more digits are the general parser's (they may not fit)
            t = t * 10 + (*p - '0');
        }
        ++p;
    }
    if (p == digits || p - digits > 18 || p == e || (*p != ' ' && *p != '\t')) {
        return false;
    }
    blanks();
    if (p < e && *p == '+') {
        ++p;
    }
    if (e - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    while (p + 1 < e && *p == '0' && hex_digit(p[1]) >= 0) {
        ++p; // leading zeros (one stays for a word of zeros)
    }
    const char* hex = p;
    while (p < e && hex_digit(*p) >= 0) {
        ++p;
    }
    const std::string_view digits_of_word(hex, static_cast<std::size_t>(p - hex));
    blanks();
    if (digits_of_word.empty() || p != e) {
        return false;
    }
    word = top_word(digits_of_word);
    time = negative ? -t : t;
    return true;
}

// The time and the word of a data line, as text.
std::pair<std::string_view, std::string_view> two_fields(std::string_view line) {
    const auto fields = split_blanks(line);
    if (fields.size() < 2) {
        throw ValueError(
            fmt::format("not enough values to unpack (expected 2, got {})", fields.size()));
    }
    if (fields.size() > 2) {
        throw ValueError("too many values to unpack (expected 2)");
    }
    return {fields[0], fields[1]};
}

// A data line by the general rules (what fast_line() takes, and every other form).
std::pair<std::int64_t, std::uint32_t> general_line(std::string_view line) {
    const auto [t, w] = two_fields(line);
    const std::int64_t time = parse_time(t);
    return {time, parse_word(w)};
}

} // namespace

std::pair<std::int64_t, std::array<std::uint8_t, 32>>
PiscopeParser::parse_line(std::string_view line) {
    const auto [time, word] = general_line(line);
    std::array<std::uint8_t, 32> digits{};
    for (std::size_t i = 0; i < 32; ++i) {
        digits[i] = static_cast<std::uint8_t>((word >> (31 - i)) & 1);
    }
    return {time, digits};
}

std::pair<std::int64_t, std::uint32_t> PiscopeParser::parse_line_word(std::string_view line) {
    std::int64_t time = 0;
    std::uint32_t word = 0;
    if (fast_line(line, time, word)) {
        return {time, word};
    }
    return general_line(line);
}

void PiscopeLines::take(std::string_view text, std::uint64_t offset) {
    check_utf8(text, offset);
    std::size_t pos = 0;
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
        ++line_no_;
        if (line_no_ <= 2 || is_blank_line(line)) {
            continue;
        }
        std::int64_t time = 0;
        std::uint32_t word = 0;
        try {
            std::tie(time, word) = PiscopeParser::parse_line_word(line);
        } catch (const ValueError& e) {
            throw ValueError(fmt::format("line {}: {}", line_no_, e.what()));
        }
        // Equal times are kept (the signals then have two levels at that step, the later one
        // holding); earlier ones would put the transitions out of order.
        if (last_ && time < data_.last_time) {
            throw ValueError(fmt::format("line {}: time {} comes after time {}: the times of a "
                                         "piscope file must not go backwards",
                                         line_no_, time, data_.last_time));
        }
        // The first data line gives every signal its first level.
        std::uint32_t changed = last_ ? word ^ *last_ : ~std::uint32_t{0};
        while (changed != 0) {
            const int bit = std::countr_zero(changed);
            changed &= changed - 1;
            const auto i = static_cast<std::size_t>(31 - bit);
            model::Transitions& list = data_.transitions[i];
            if (list.size() == list.capacity()) {
                grow(list);
            }
            list.push_back({time, model::Level(static_cast<int>((word >> bit) & 1))});
        }
        last_ = word;
        data_.last_time = time;
    }
}

void PiscopeLines::grow(model::Transitions& list) {
    const std::size_t more = std::max<std::size_t>(list.capacity(), 64);
    // While the list moves, its old room is held too.
    require_memory(held_bytes_ + static_cast<double>(room_ + more + list.capacity()) *
                                     sizeof(model::Transition),
                   fmt::format("Reading the piscope file to line {}", line_no_));
    list.reserve(list.capacity() + more);
    room_ += more;
}

double PiscopeLines::bytes() const {
    return static_cast<double>(room_) * sizeof(model::Transition);
}

PiscopeData PiscopeParser::parse(std::string_view text, const Progress& progress) {
    check_utf8(text);
    PiscopeLines lines;
    lines.set_held_bytes(static_cast<double>(text.size()));
    // In stretches of whole lines, so that the progress moves.
    constexpr std::size_t kStretch = std::size_t(1) << 22;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = std::min(text.size(), pos + kStretch);
        if (end < text.size()) {
            const std::size_t nl = text.find('\n', end);
            end = nl == std::string_view::npos ? text.size() : nl + 1;
        }
        lines.take(text.substr(pos, end - pos), pos);
        pos = end;
        if (progress && pos < text.size()) {
            progress("reading piscope file", static_cast<std::int64_t>(pos),
                     static_cast<std::int64_t>(text.size()), true);
        }
    }
    if (!lines.any()) {
        throw ValueError("piscope file has no data lines");
    }
    return std::move(lines.data());
}

PiscopeData PiscopeParser::read(const std::string& path, const Progress& progress) {
    // Read at once into text of the file's size: one copy.
    const InputFile file(path);
    require_memory(static_cast<double>(file.size()),
                   fmt::format("Reading the piscope file of {}", byte_size_text(file.size())));
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    text.resize(file.read_at(text.data(), text.size(), 0));
    return parse(text, progress);
}

} // namespace orv::formats
