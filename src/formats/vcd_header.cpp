#include "formats/vcd_header.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/parse_number.h"

namespace orv::formats::vcd {

void IdTable::build(const std::vector<std::string>& codes) {
    std::size_t longest = 0;
    for (const auto& c : codes) {
        longest = std::max(longest, c.size());
    }
    direct_len_ = std::min<std::size_t>(longest, 3);
    direct_.assign(direct_len_ == 0 ? 0 : offset(direct_len_ + 1), none);
    long_.clear();
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string& code = codes[i];
        const auto slot = static_cast<std::int32_t>(i);
        const bool printable = std::all_of(code.begin(), code.end(), [](char c) {
            return static_cast<unsigned char>(c) - first_char < radix;
        });
        if (code.size() <= direct_len_ && printable) {
            std::size_t index = offset(code.size());
            std::size_t scale = 1;
            for (const char c : code) {
                index += (static_cast<unsigned char>(c) - first_char) * scale;
                scale *= radix;
            }
            direct_[index] = slot;
        } else {
            long_.emplace(code, slot);
        }
    }
}

std::size_t line_of(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
}

std::string Declaration::bit_name(std::uint32_t j, std::uint32_t width) const {
    if (has_range) {
        const std::int64_t span = msb >= lsb ? msb - lsb : lsb - msb;
        if (span + 1 == width) {
            const std::int64_t index = msb >= lsb ? msb - j : msb + j;
            return fmt::format("{}[{}]", name, index);
        }
    } else if (width == 1) {
        return name;
    }
    return fmt::format("{}[{}]", name, width - 1 - j);
}

namespace {

// Whitespace-separated tokens with their positions.
class Tokens {
public:
    explicit Tokens(std::string_view text)
        : text_(text) {}

    // The next token, or an empty view at the end.
    std::string_view next() {
        while (pos_ < text_.size() && is_blank(text_[pos_])) {
            ++pos_;
        }
        start_ = pos_;
        while (pos_ < text_.size() && !is_blank(text_[pos_])) {
            ++pos_;
        }
        return text_.substr(start_, pos_ - start_);
    }
    // The tokens up to "$end" (which is consumed); a missing $end is a truncated file.
    std::vector<std::string_view> until_end(std::string_view command) {
        const std::size_t opened = start_;
        std::vector<std::string_view> out;
        for (std::string_view t = next(); t != "$end"; t = next()) {
            if (t.empty()) {
                fail(opened, fmt::format("the file ends inside {} (truncated)", command));
            }
            out.push_back(t);
        }
        return out;
    }
    std::size_t start() const { return start_; }
    std::size_t pos() const { return pos_; }

    [[noreturn]] void fail(std::size_t at, const std::string& what) const {
        throw ValueError(fmt::format("line {}: {}", line_of(text_, at), what));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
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
void set_timescale(Header& h, const std::vector<std::string_view>& parts, const Tokens& tokens,
                   std::size_t at) {
    const std::string text = joined(parts, "");
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    const std::string number = text.substr(0, digits);
    const std::string unit = text.substr(digits);
    h.timescale_text = number + " " + unit;
    const bool number_ok = number == "1" || number == "10" || number == "100";
    const bool unit_ok =
        unit == "s" || unit == "ms" || unit == "us" || unit == "ns" || unit == "ps" || unit == "fs";
    if (!number_ok || !unit_ok) {
        tokens.fail(at, fmt::format("unsupported time scale '{}' (1, 10 or 100 of s, ms, us, ns, "
                                    "ps or fs)",
                                    joined(parts, " ")));
    }
    const int value = std::stoi(number);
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
    return VarKind::Bits;
}

bool parse_int(std::string_view s, std::int64_t& out) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && !s.empty();
}

// "name", "name [7:0]", "name[7:0]", "name [3]": the name and the index range, if any.
void set_reference(Declaration& d, const std::vector<std::string_view>& parts) {
    std::string ref = joined(parts, "");
    const std::size_t open = ref.rfind('[');
    if (!ref.empty() && ref.back() == ']' && open != std::string::npos && open > 0) {
        const std::string_view range(ref.data() + open + 1, ref.size() - open - 2);
        const std::size_t colon = range.find(':');
        std::int64_t msb = 0;
        std::int64_t lsb = 0;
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

} // namespace

Header parse_header(std::string_view text) {
    Header h;
    h.period = model::SamplePeriod(1, "s"); // without $timescale: Verilog's default unit
    h.timescale_text = "1 s";
    Tokens tokens(text);
    std::vector<std::string> scope;
    std::vector<std::string> codes;
    std::unordered_map<std::string, std::uint32_t> slot_of;
    bool timescale_seen = false;

    for (;;) {
        const std::string_view t = tokens.next();
        const std::size_t at = tokens.start();
        if (t.empty()) {
            const std::size_t last = text.find_last_not_of(" \t\r\n\v\f");
            tokens.fail(last == std::string_view::npos ? 0 : last,
                        "the file ends before $enddefinitions (truncated)");
        }
        if (t == "$enddefinitions") {
            tokens.until_end(t);
            break;
        }
        if (t == "$timescale") {
            const auto parts = tokens.until_end(t);
            if (timescale_seen) {
                tokens.fail(at, "a second $timescale");
            }
            timescale_seen = true;
            set_timescale(h, parts, tokens, at);
        } else if (t == "$scope") {
            const auto parts = tokens.until_end(t);
            if (parts.empty()) {
                tokens.fail(at, "$scope without a name");
            }
            scope.emplace_back(parts.back());
        } else if (t == "$upscope") {
            tokens.until_end(t);
            if (scope.empty()) {
                tokens.fail(at, "$upscope outside any $scope");
            }
            scope.pop_back();
        } else if (t == "$var") {
            const auto parts = tokens.until_end(t);
            if (parts.size() < 4) {
                tokens.fail(at, "$var needs a type, a width, an identifier and a name");
            }
            std::int64_t width = 0;
            if (!parse_int(parts[1], width) || width < 1 || width > max_width) {
                tokens.fail(at, fmt::format("$var width '{}' is not a whole number from 1 to {}",
                                            parts[1], max_width));
            }
            const VarKind kind = kind_of(parts[0]);
            Declaration d;
            d.type = std::string(parts[0]);
            d.line = line_of(text, at);
            set_reference(d, {parts.begin() + 3, parts.end()});
            std::string path;
            for (const auto& s : scope) {
                path += s;
                path += '.';
            }
            d.name = path + d.name;
            const auto w = static_cast<std::uint32_t>(kind == VarKind::Bits ? width : 1);
            const std::string code(parts[2]);
            auto [it, added] = slot_of.emplace(code, static_cast<std::uint32_t>(h.slots.size()));
            if (added) {
                Slot s;
                s.code = code;
                s.kind = kind;
                s.width = w;
                s.decl = static_cast<std::uint32_t>(h.decls.size());
                if (kind == VarKind::Bits) {
                    if (h.nbits > UINT32_MAX - w) {
                        tokens.fail(at, "too many bits");
                    }
                    s.first = h.nbits;
                    h.nbits += w;
                } else if (kind == VarKind::Real) {
                    s.first = h.nreals++;
                }
                h.slots.push_back(std::move(s));
                codes.push_back(code);
            } else {
                const Slot& s = h.slots[it->second];
                if (s.kind != kind || s.width != w) {
                    tokens.fail(at, fmt::format("identifier '{}' declared again as {} {} (was {} "
                                                "wide)",
                                                code, parts[0], width, s.width));
                }
            }
            d.slot = it->second;
            h.decls.push_back(std::move(d));
        } else if (t.front() == '$') {
            tokens.until_end(t); // $date, $version, $comment and commands of other tools
        } else {
            tokens.fail(at, fmt::format("unexpected '{}' among the declarations", t.substr(0, 40)));
        }
    }
    h.ids.build(codes);
    h.body_offset = tokens.pos();
    return h;
}

} // namespace orv::formats::vcd
