/*
 * Turns the declaration part of a dump into a Header: a scanner cuts the text into blank-separated
 * tokens, and parse_header acts on one command at a time until $enddefinitions. Each $var passes
 * its identifier through IdTable::insert, which decides whether the declaration opens a new slot
 * or shares an existing one. The slot, the scope path and the running memory estimate are then
 * updated together, in that order. The naming helpers serve twice, once to estimate the heap a
 * bit's name will take and later to make that name. Malformed input ends in an error carrying a
 * line number.
 */
#include "formats/vcd_header.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/utf8.h"

namespace orv::formats::vcd {

// The caller passes the next free slot number, which also tells how many codes are held so far. A
// code lives in one place: in the table when its number is below the table's size, otherwise in
// the hash map.
std::int32_t IdTable::insert(std::string_view code, std::int32_t slot) {
    const std::uint64_t n = number(code);
    // For example, slot 9999 allows numbers below 40000, while slot 0 still allows 8930. A code
    // without a number is UINT64_MAX, stays above the cap and goes to the hash map.
    const std::uint64_t cap = std::max(short_codes, 4 * (static_cast<std::uint64_t>(slot) + 1));
    if (n >= direct_.size() && n < cap) {
        // Grown at least twofold, so that the hash map is looked over for codes the table now
        // holds a few times at most (the table stays below eight entries per code).
        const std::uint64_t size = std::max<std::uint64_t>(n + 1, 2 * direct_.size());
        direct_.resize(static_cast<std::size_t>(size), none);
        // Codes whose numbers now fall inside the table must move, because lookups ask the table
        // first and would not reach the map for them. One left behind would seem undeclared and
        // get a second slot.
        for (auto it = long_.begin(); it != long_.end();) {
            if (const std::uint64_t m = number(it->first); m < size) {
                direct_[static_cast<std::size_t>(m)] = it->second;
                // erase returns the following element, so this branch must not advance the
                // iterator itself.
                it = long_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (n < direct_.size()) {
        std::int32_t& entry = direct_[static_cast<std::size_t>(n)];
        // The first declaration of a code wins; an alias leaves the entry alone and gets the
        // earlier slot back.
        if (entry == none) {
            entry = slot;
        }
        return entry;
    }
    // emplace does not replace an existing entry and returns it instead, so new and known codes
    // both yield the right slot here.
    return long_.emplace(code, slot).first->second;
}

// A code of 10 characters fits inside the string object and counts 72 bytes; one of 20 adds a
// 32-byte block and counts 104.
double IdTable::hashed_bytes(std::string_view code) {
    // A node (the string, the slot, the hash, a link) and a bucket.
    return 64 + 8 + string_heap_bytes(code.size());
}

std::string counted(std::uint64_t n, std::string_view what) {
    return fmt::format("{} {}{}", n, what, n == 1 ? "" : "s");
}

std::size_t line_of(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
}

namespace {

// The index of the bit j (0 the leftmost) of a declaration, as its name writes it, or none
// for a 1-bit variable without an index.
std::optional<std::int64_t> bit_index(const Declaration& d, std::uint32_t j, std::uint32_t width) {
    // The written range is used only when it spans exactly the width. With width 8, [7:0] gives 7
    // down to 0 and [0:7] gives 0 up to 7; with width 4, [7:0] is set aside and the bits are
    // numbered 3 to 0.
    if (d.has_range) {
        // The span in unsigned arithmetic: [big:-big] does not fit a signed number.
        const std::uint64_t span = d.msb >= d.lsb
                                       ? static_cast<std::uint64_t>(d.msb) - std::uint64_t(d.lsb)
                                       : static_cast<std::uint64_t>(d.lsb) - std::uint64_t(d.msb);
        if (span == width - 1u) {
            return d.msb >= d.lsb ? d.msb - j : d.msb + j;
        }
    } else if (width == 1) {
        return std::nullopt;
    }
    // Also reached by a 1-bit variable whose range does not match its width; its bit is then named
    // [0].
    return std::int64_t(width) - 1 - j;
}

// Counts the characters without building the text: -12 starts at 2 for the sign and first digit,
// and one division makes it 3. Negating in unsigned arithmetic keeps the smallest 64-bit number
// valid.
std::size_t decimal_length(std::int64_t v) {
    std::size_t n = v < 0 ? 2 : 1;
    for (auto u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
         u >= 10; u /= 10) {
        ++n;
    }
    return n;
}

} // namespace

std::string Declaration::bit_name(std::uint32_t j, std::uint32_t width) const {
    if (const auto index = bit_index(*this, j, width)) {
        return fmt::format("{}[{}]", name, *index);
    }
    return name;
}

namespace {

// Whitespace-separated tokens with their positions and lines.
class Tokens {
public:
    // Tokens are views into this text, not copies, so the text must outlive them.
    explicit Tokens(std::string_view text)
        : text_(text) {}

    // The next token, or an empty view at the end.
    std::string_view next() {
        while (pos_ < text_.size() && blank(text_[pos_])) {
            line_ += text_[pos_] == '\n' ? 1 : 0;
            ++pos_;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !blank(text_[pos_])) {
            ++pos_;
        }
        // At the end of the text the line stays that of the last real token, which is what a
        // truncation message then reports.
        if (pos_ > start) {
            token_line_ = line_;
        }
        return text_.substr(start, pos_ - start);
    }
    // The tokens up to "$end" (which is consumed); a missing $end is a truncated file.
    std::vector<std::string_view> until_end(std::string_view command) {
        // Saved before reading on, since each token moves the current line; the error should point
        // at the command left open, not at the end of the file.
        const std::size_t opened = token_line_;
        std::vector<std::string_view> out;
        for (std::string_view t = next(); t != "$end"; t = next()) {
            if (t.empty()) {
                fail(opened,
                     fmt::format("the file ends inside {} (truncated)", utf8_excerpt(command)));
            }
            out.push_back(t);
        }
        return out;
    }
    std::size_t pos() const { return pos_; }
    // The line (from 1) of the last token.
    std::size_t line() const { return token_line_; }

    [[noreturn]] static void fail(std::size_t line, const std::string& what) {
        throw ValueError(fmt::format("line {}: {}", line, what));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1; // of pos_
    std::size_t token_line_ = 1;
};

std::string joined(const std::vector<std::string_view>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += sep;
        }
        out += parts[i];
    }
    return out;
}

// "1ps", "1 ps", "10ns", "100 fs": 1, 10 or 100 of s, ms, us, ns, ps or fs.
void set_timescale(Header& h, const std::vector<std::string_view>& parts, std::size_t line) {
    // Joining without a separator makes "1 ps" and "1ps" the same text, so one split after the
    // leading digits serves both.
    const std::string text = joined(parts, "");
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    const std::string number = text.substr(0, digits);
    const std::string unit = text.substr(digits);
    const bool number_ok = number == "1" || number == "10" || number == "100";
    const bool unit_ok =
        unit == "s" || unit == "ms" || unit == "us" || unit == "ns" || unit == "ps" || unit == "fs";
    if (!number_ok || !unit_ok) {
        Tokens::fail(line, fmt::format("unsupported time scale '{}' (1, 10 or 100 of s, ms, us, "
                                       "ns, ps or fs)",
                                       utf8_excerpt(joined(parts, " "))));
    }
    h.timescale_text = number + " " + unit;
    // Cannot throw, because the number was checked above to be 1, 10 or 100.
    const int value = std::stoi(number);
    // At 10 fs, 100 units make one picosecond, so the divisor is 1000 / 10 = 100.
    if (unit == "fs") {
        // Read in picoseconds; the times must then be whole picoseconds.
        h.time_divisor = 1000 / value;
        h.period = model::SamplePeriod(1, "ps");
    } else {
        h.time_divisor = 1;
        h.period = model::SamplePeriod(value, unit);
    }
}

VarKind kind_of(std::string_view type) {
    if (type == "real" || type == "realtime" || type == "real_parameter" || type == "shortreal") {
        return VarKind::Real;
    }
    if (type == "string") {
        return VarKind::Ignored;
    }
    // Type names not listed above are taken as bit vectors rather than refused.
    return VarKind::Bits;
}

bool parse_int(std::string_view s, std::int64_t& out) {
    // from_chars accepts a minus sign but no plus sign, so a plus is dropped first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be used up: "8x", an empty text and a number too large for 64 bits all
    // fail.
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

// "name", "name [7:0]", "name[7:0]", "name [3]": the name and the index range, if any.
void set_reference(Declaration& d, const std::vector<std::string_view>& parts) {
    std::string ref = joined(parts, "");
    // The last bracket is the one split off: "mem[3][7:0]" becomes the name "mem[3]" with the
    // range 7 to 0. A reference that starts with its only bracket keeps it, as the name would
    // otherwise be empty.
    const std::size_t open = ref.rfind('[');
    if (!ref.empty() && ref.back() == ']' && open != std::string::npos && open > 0) {
        const std::string_view range(ref.data() + open + 1, ref.size() - open - 2);
        const std::size_t colon = range.find(':');
        std::int64_t msb = 0;
        std::int64_t lsb = 0;
        // A single index such as [3] sets both ends to 3. When the brackets hold anything but
        // numbers, they stay part of the name.
        const bool ok =
            colon == std::string_view::npos
                ? parse_int(range, msb) && parse_int(range, lsb)
                : parse_int(range.substr(0, colon), msb) && parse_int(range.substr(colon + 1), lsb);
        if (ok) {
            d.has_range = true;
            d.msb = msb;
            d.lsb = lsb;
            ref.resize(open);
            // "name [7:0]" joined above as "name[7:0]"; a name written "name [7:0]" has no
            // trailing blank left.
        }
    }
    d.name = std::move(ref);
}

// Counts what the signals of a declaration will hold.
void count_signals(SignalMemory& m, const Declaration& d, const Slot& s, std::string_view new_code,
                   bool hashed, std::size_t filename_length) {
    const double text = string_heap_bytes(filename_length);
    m.declarations += 1;
    m.text_bytes += string_heap_bytes(d.name.size());
    // An empty code marks an alias: its signals are counted again, as each declaration gets its
    // own, but the slot is not.
    if (!new_code.empty()) {
        m.slots += 1;
        if (hashed) {
            m.text_bytes += IdTable::hashed_bytes(new_code);
        }
    }
    if (s.kind == VarKind::Real) {
        m.real_signals += 1;
        m.text_bytes += text + string_heap_bytes(d.name.size());
    } else if (s.kind == VarKind::Bits) {
        m.bit_signals += s.width;
        // Each bit is measured by itself because the index changes the length: an 11-character
        // name with [10] has 15 characters and needs no heap, while with [100] it has 16 and takes
        // 32 bytes.
        for (std::uint32_t j = 0; j < s.width; ++j) {
            const auto index = bit_index(d, j, s.width);
            const std::size_t length = d.name.size() + (index ? 2 + decimal_length(*index) : 0);
            m.text_bytes += text + string_heap_bytes(length);
        }
    }
}

// Refuses declarations whose signals would not fit in memory.
void require_signal_memory(const SignalMemory& m, std::size_t line) {
    require_memory(m.bytes(),
                   fmt::format("line {}: a dump of {}", line, counted(m.signals(), "signal")));
}

} // namespace

Header parse_header(std::string_view text, std::size_t filename_length) {
    Header h;
    h.period = model::SamplePeriod(1, "s"); // without $timescale: Verilog's default unit
    h.timescale_text = "1 s";
    Tokens tokens(text);
    // The scopes' names joined, each followed by '.', and where each starts.
    std::string path;
    std::vector<std::size_t> scope;
    bool timescale_seen = false;
    // The memory is checked as the declarations grow, before they take it all.
    constexpr double check_every = double(64 << 20);
    double checked = 0;

    for (;;) {
        const std::string_view t = tokens.next();
        // Taken before the rest of the command is read, so errors name the line where the command
        // starts.
        const std::size_t line = tokens.line();
        if (t.empty()) {
            Tokens::fail(line, "the file ends before $enddefinitions (truncated)");
        }
        if (t == "$enddefinitions") {
            tokens.until_end(t);
            break;
        }
        if (t == "$timescale") {
            const auto parts = tokens.until_end(t);
            if (timescale_seen) {
                Tokens::fail(line, "a second $timescale");
            }
            timescale_seen = true;
            set_timescale(h, parts, line);
        } else if (t == "$scope") {
            const auto parts = tokens.until_end(t);
            if (parts.empty()) {
                Tokens::fail(line, "$scope without a name");
            }
            // Remembers the path's length before this scope: for "tb.u0." the stack holds 0 and 3,
            // and $upscope cuts the path back to "tb." by resizing to 3.
            scope.push_back(path.size());
            path += utf8_replaced(parts.back());
            path += '.';
        } else if (t == "$upscope") {
            tokens.until_end(t);
            if (scope.empty()) {
                Tokens::fail(line, "$upscope outside any $scope");
            }
            path.resize(scope.back());
            scope.pop_back();
        } else if (t == "$var") {
            const auto parts = tokens.until_end(t);
            if (parts.size() < 4) {
                Tokens::fail(line, "$var needs a type, a width, an identifier and a name");
            }
            std::int64_t width = 0;
            if (!parse_int(parts[1], width) || width < 1) {
                Tokens::fail(line, fmt::format("$var width '{}' is not a whole number from 1 to {}",
                                               utf8_excerpt(parts[1]), max_width));
            }
            if (width > max_width) {
                Tokens::fail(line, fmt::format("$var width {} is more than the {} bits accepted",
                                               width, max_width));
            }
            const VarKind kind = kind_of(parts[0]);
            Declaration d;
            d.line = line;
            set_reference(d, {parts.begin() + 3, parts.end()});
            // The scope path is added after the range is split off, so brackets in a scope's name
            // cannot be mistaken for an index.
            d.name = path + utf8_replaced(d.name);
            // Kinds other than bits count as width 1 whatever the file says, so aliases of a real
            // variable may state different widths.
            const auto w = static_cast<std::uint32_t>(kind == VarKind::Bits ? width : 1);
            const std::string_view code = parts[2];
            const auto next_slot = static_cast<std::int32_t>(h.slots.size());
            const auto slot = static_cast<std::uint32_t>(h.ids.insert(code, next_slot));
            // Known codes have slots below the current count, so getting the count itself back
            // means the code is new. This relies on every new code pushing exactly one slot below.
            const bool added = slot == h.slots.size();
            if (added) {
                Slot s;
                s.kind = kind;
                s.width = w;
                s.decl = static_cast<std::uint32_t>(h.decls.size());
                if (kind == VarKind::Bits) {
                    // Compared by subtraction, since the sum itself could wrap around in 32 bits.
                    if (h.nbits > UINT32_MAX - w) {
                        Tokens::fail(line, "too many bits");
                    }
                    s.first = h.nbits;
                    h.nbits += w;
                } else if (kind == VarKind::Real) {
                    s.first = h.nreals++;
                }
                h.slots.push_back(std::move(s));
            } else {
                const Slot& s = h.slots[slot];
                // All declarations of a code read the same stored changes, so they must agree on
                // kind and width.
                if (s.kind != kind || s.width != w) {
                    Tokens::fail(line, fmt::format("identifier '{}' declared again as {} {} (was "
                                                   "{} wide)",
                                                   utf8_excerpt(code), utf8_excerpt(parts[0]),
                                                   width, s.width));
                }
            }
            d.slot = slot;
            // Must come after the insert, which settles where the code is held, and before the
            // declaration is moved away, as its name is measured.
            count_signals(h.memory, d, h.slots[d.slot], added ? code : std::string_view(),
                          h.ids.hashed(code), filename_length);
            h.decls.push_back(std::move(d));
            if (h.memory.bytes() >= checked + check_every) {
                require_signal_memory(h.memory, line);
                checked = h.memory.bytes();
            }
        } else if (t.front() == '$') {
            tokens.until_end(t); // $date, $version, $comment and commands of other tools
        } else {
            Tokens::fail(line,
                         fmt::format("unexpected '{}' among the declarations", utf8_excerpt(t)));
        }
    }
    h.body_offset = tokens.pos();
    h.body_line = tokens.line();
    // Covers what was added since the last check in the loop, which can be a whole small dump.
    require_signal_memory(h.memory, h.body_line);
    return h;
}

} // namespace orv::formats::vcd
