#include "formats/vcd_chunk.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace orv::formats::vcd {

namespace {

constexpr std::uint8_t invalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_level_codes() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) {
        v = invalid;
    }
    t['0'] = t['l'] = t['L'] = level_zero;
    t['1'] = t['h'] = t['H'] = level_one;
    for (const char c : {'x', 'X', 'z', 'Z', 'u', 'U', 'w', 'W', '-'}) {
        t[static_cast<unsigned char>(c)] = no_level;
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> level_codes = make_level_codes();

// Blanks separate tokens; control characters count as blanks.
inline bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool same_real(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

void put_real(std::vector<RealChange>& list, std::int64_t step, double v) {
    if (!list.empty() && list.back().step == step) {
        if (list.size() >= 2 && same_real(list[list.size() - 2].value, v)) {
            list.pop_back();
        } else {
            list.back().value = v;
        }
        return;
    }
    list.push_back({step, v});
}

// Parses a chunk. Count: the first pass. Write: the second pass, which writes the transitions.
template <bool Write>
class Parser {
public:
    Parser(const Header& h, std::string_view text, const ChunkSpan& span, PassControl& control,
           ChunkResult* out, const std::uint8_t* start, PackedTransition* const* dest)
        : h_(h)
        , text_(text)
        , span_(span)
        , control_(control)
        , out_(out)
        , dest_(dest)
        , real_state_(h.nreals, std::numeric_limits<double>::quiet_NaN())
        , real_known_(h.nreals, false) {
        tracks_.resize(h.nbits);
        if (span.first) {
            // The list starts with no level at step 0: the chunk's own first transition.
            for (BitTrack& t : tracks_) {
                t.count = 1;
                t.last_step = 0;
                t.state = no_level;
                t.pending = true;
            }
        } else if (Write) {
            // The level at the chunk's start counts as a transition before it, never written.
            virt_ = 1;
            for (std::uint32_t b = 0; b < h.nbits; ++b) {
                tracks_[b].count = 1;
                tracks_[b].state = start[b];
            }
        }
        if constexpr (!Write) {
            out_->reals.resize(h.nreals);
        }
    }

    void run();

private:
    static constexpr std::size_t report_every = std::size_t(1) << 20;

    const char* token_end(const char* p) const {
        while (p < end_ && !blank(*p)) {
            ++p;
        }
        return p;
    }
    const char* skip_blanks(const char* p) const {
        while (p < end_ && blank(*p)) {
            ++p;
        }
        return p;
    }
    std::size_t pos(const char* p) const { return static_cast<std::size_t>(p - text_.data()); }
    // Records the error (first pass); the caller returns.
    void fail(const char* at, std::string what) {
        if (!Write && !out_->error) {
            out_->error = ParseError{pos(at), std::move(what)};
        }
    }
    const std::string& name_of(const Slot& s) const { return h_.decls[s.decl].name; }

    void write(std::uint32_t b, const BitTrack& t) {
        dest_[b][t.count - 1 - virt_] = static_cast<PackedTransition>(t.last_step) << 2 | t.state;
    }

    // Bit b takes the level `code` at the current step.
    void change(std::uint32_t b, std::uint8_t code) {
        BitTrack& t = tracks_[b];
        if (t.state == code) {
            return;
        }
        const auto step = static_cast<std::int64_t>(step_);
        if (t.last_step == step) {
            if (t.count >= 2 && t.prev == code) {
                // Back to the level before within one step: the change is undone, and the
                // transition before is the last again (written already, or the start level).
                --t.count;
                t.last_step = -1;
                t.pending = false;
            } else if (t.count == 1) {
                t.first = code;
            }
        } else {
            if (Write && t.pending) {
                write(b, t);
            }
            if (t.count == 0) {
                t.first = code;
            }
            t.prev = t.state;
            ++t.count;
            t.last_step = step;
            t.pending = true;
        }
        t.state = code;
    }

    // The slot of the identifier starting at p; advances p past it. Null after an error.
    const Slot* identifier(const char*& p, const char* value_start) {
        const char* id_end = token_end(p);
        if (id_end == p) {
            fail(value_start, p == text_.data() + text_.size()
                                  ? "value change without an identifier: the file is truncated"
                                  : "value change without an identifier");
            return nullptr;
        }
        const std::int32_t slot =
            h_.ids.find(std::string_view(p, static_cast<std::size_t>(id_end - p)));
        if (slot == IdTable::none) {
            fail(p, fmt::format("unknown identifier '{}'",
                                std::string_view(p, std::min<std::size_t>(id_end - p, 40))));
            return nullptr;
        }
        p = id_end;
        return &h_.slots[static_cast<std::size_t>(slot)];
    }

    enum class Take { Yes, Skip, Wrong };
    // The slot of a value's identifier (at p, advanced past it); null after an error.
    const Slot* target(const char*& p, const char* value_start) {
        const Slot* s = identifier(p, value_start);
        if (s != nullptr) {
            ++value_changes_;
        }
        return s;
    }
    // Whether a value of the given kind changes the slot. The values of a slot no signal shows
    // are skipped; a value of another kind is an error.
    Take takes(const Slot& s, VarKind kind, const char* value_start) {
        if (s.kind == kind) {
            return Take::Yes;
        }
        if (s.kind == VarKind::Ignored) {
            return Take::Skip;
        }
        if (kind == VarKind::Ignored) {
            fail(value_start, fmt::format("a string value for the variable '{}'", name_of(s)));
        } else if (kind == VarKind::Real) {
            fail(value_start,
                 fmt::format("a real value for the {}-bit variable '{}'", s.width, name_of(s)));
        } else {
            fail(value_start, fmt::format("a bit value for the real variable '{}'", name_of(s)));
        }
        return Take::Wrong;
    }

    bool time_marker(const char*& p);
    bool scalar(const char*& p);
    bool vector(const char*& p);
    bool real(const char*& p);
    bool skipped_value(const char*& p);
    bool command(const char*& p);
    void dumpoff();

    const Header& h_;
    std::string_view text_;
    const ChunkSpan& span_;
    PassControl& control_;
    ChunkResult* out_;
    PackedTransition* const* dest_;
    const char* end_ = nullptr;
    std::int64_t virt_ = 0;

    std::uint64_t step_ = 0;
    std::int64_t time_ = 0;
    bool saw_time_ = false;
    std::uint64_t value_changes_ = 0;
    std::vector<BitTrack> tracks_;
    std::vector<double> real_state_;
    std::vector<bool> real_known_;
    std::string_view open_; // the command whose $end is awaited
    const char* open_at_ = nullptr;
};

template <bool Write>
bool Parser<Write>::time_marker(const char*& p) {
    const char* start = p;
    const char* e = token_end(p);
    ++p;
    if (p == e) {
        fail(start, "time marker '#' without a time");
        return false;
    }
    if (e - p > 18) {
        fail(start, fmt::format("time '{}' out of range",
                                std::string_view(p, std::min<std::size_t>(e - p, 40))));
        return false;
    }
    std::int64_t t = 0;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) {
            fail(start, fmt::format("bad time '{}'",
                                    std::string_view(start, std::min<std::size_t>(e - start, 40))));
            return false;
        }
        t = t * 10 + d;
    }
    if ((saw_time_ || span_.first) && t < time_) {
        fail(start, fmt::format("time goes backwards: #{} after #{}", t, time_));
        return false;
    }
    if (t % h_.time_divisor != 0) {
        fail(start, fmt::format("time #{} is not a whole picosecond at the time scale {}; "
                                "femtosecond dumps are read only when every time is a multiple "
                                "of 1000 fs",
                                t, h_.timescale_text));
        return false;
    }
    if (!saw_time_) {
        saw_time_ = true;
        if (!Write) {
            out_->saw_time = true;
            out_->first_time = t;
            out_->first_time_pos = pos(start);
        }
    }
    time_ = t;
    step_ = static_cast<std::uint64_t>(t / h_.time_divisor);
    return true;
}

template <bool Write>
bool Parser<Write>::scalar(const char*& p) {
    const char* start = p;
    const std::uint8_t code = level_codes[static_cast<unsigned char>(*p)];
    ++p;
    const Slot* s = target(p, start);
    if (s == nullptr) {
        return false;
    }
    if (const Take t = takes(*s, VarKind::Bits, start); t != Take::Yes) {
        return t == Take::Skip;
    }
    if (s->width != 1) {
        fail(start,
             fmt::format("a 1-bit value for the {}-bit variable '{}'", s->width, name_of(*s)));
        return false;
    }
    change(s->first, code);
    return true;
}

template <bool Write>
bool Parser<Write>::vector(const char*& p) {
    const char* start = p;
    const char* bits = p + 1;
    const char* bits_end = token_end(bits);
    p = skip_blanks(bits_end);
    const Slot* s = target(p, start);
    if (s == nullptr) {
        return false;
    }
    if (const Take t = takes(*s, VarKind::Bits, start); t != Take::Yes) {
        return t == Take::Skip;
    }
    const auto n = static_cast<std::size_t>(bits_end - bits);
    if (n == 0 || n > s->width) {
        fail(start,
             fmt::format("a {}-bit value for the {}-bit variable '{}'", n, s->width, name_of(*s)));
        return false;
    }
    // Shorter values are extended on the left: with 0 after a 0 or 1, else with x or z.
    const std::size_t pad = s->width - n;
    std::uint8_t pad_code = level_codes[static_cast<unsigned char>(bits[0])];
    if (pad_code == level_one) {
        pad_code = level_zero;
    }
    if (pad > 0 && pad_code == invalid) {
        fail(bits, fmt::format("'{}' is not a bit value (0, 1, x, z)", bits[0]));
        return false;
    }
    for (std::size_t j = 0; j < pad; ++j) {
        change(s->first + static_cast<std::uint32_t>(j), pad_code);
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint8_t code = level_codes[static_cast<unsigned char>(bits[j])];
        if (code == invalid) {
            fail(bits + j, fmt::format("'{}' is not a bit value (0, 1, x, z)", bits[j]));
            return false;
        }
        change(s->first + static_cast<std::uint32_t>(pad + j), code);
    }
    return true;
}

template <bool Write>
bool Parser<Write>::real(const char*& p) {
    const char* start = p;
    const char* num = p + 1;
    const char* num_end = token_end(num);
    p = skip_blanks(num_end);
    const Slot* s = target(p, start);
    if (s == nullptr) {
        return false;
    }
    if (const Take t = takes(*s, VarKind::Real, start); t != Take::Yes) {
        return t == Take::Skip;
    }
    if (Write) {
        return true; // the first pass kept the reals
    }
    const char* digits = num < num_end && *num == '+' ? num + 1 : num;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(digits, num_end, v);
    if (ec != std::errc() || ptr != num_end || digits == num_end) {
        if (ec != std::errc::result_out_of_range || ptr != num_end) {
            fail(start,
                 fmt::format("'{}' is not a real number",
                             std::string_view(num, std::min<std::size_t>(num_end - num, 40))));
            return false;
        }
        // Too small or too large for a double: from_chars left v unchanged; take 0 or infinity
        // as strtod does.
        v = std::strtod(std::string(num, num_end).c_str(), nullptr);
    }
    if (!real_known_[s->first] || !same_real(real_state_[s->first], v)) {
        real_known_[s->first] = true;
        real_state_[s->first] = v;
        put_real(out_->reals[s->first], static_cast<std::int64_t>(step_), v);
    }
    return true;
}

// A value of a kind that no signal shows (a string): skipped.
template <bool Write>
bool Parser<Write>::skipped_value(const char*& p) {
    const char* start = p;
    p = skip_blanks(token_end(p));
    const Slot* s = target(p, start);
    return s != nullptr && takes(*s, VarKind::Ignored, start) != Take::Wrong;
}

template <bool Write>
void Parser<Write>::dumpoff() {
    for (std::uint32_t b = 0; b < h_.nbits; ++b) {
        change(b, no_level);
    }
    if constexpr (Write) {
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t r = 0; r < h_.nreals; ++r) {
        if (!real_known_[r] || !std::isnan(real_state_[r])) {
            real_known_[r] = true;
            real_state_[r] = nan;
            put_real(out_->reals[r], static_cast<std::int64_t>(step_), nan);
        }
    }
}

template <bool Write>
bool Parser<Write>::command(const char*& p) {
    const char* start = p;
    const char* e = token_end(p);
    const std::string_view word(p, static_cast<std::size_t>(e - p));
    p = e;
    if (word == "$end") {
        if (open_.empty()) {
            if (span_.first) {
                fail(start, "$end without a command");
            } else if (!Write) {
                out_->misplaced = true;
            }
            return false;
        }
        open_ = {};
        return true;
    }
    if (!open_.empty()) {
        fail(start, fmt::format("{} inside {}", word, open_));
        return false;
    }
    if (word == "$dumpvars" || word == "$dumpall" || word == "$dumpon" || word == "$dumpoff") {
        open_ = word;
        open_at_ = start;
        if (word == "$dumpoff") {
            dumpoff();
        }
        return true;
    }
    // $comment and commands of other tools: their text is skipped up to $end.
    for (;;) {
        p = skip_blanks(p);
        if (p == end_) {
            if (span_.last) {
                fail(start, fmt::format("the file ends inside {} (truncated)", word));
            } else if (!Write) {
                out_->misplaced = true;
            }
            return false;
        }
        e = token_end(p);
        const std::string_view t(p, static_cast<std::size_t>(e - p));
        p = e;
        if (t == "$end") {
            return true;
        }
    }
}

template <bool Write>
void Parser<Write>::run() {
    const char* p = text_.data() + span_.begin;
    end_ = text_.data() + span_.end;
    const char* report = p + report_every;
    const char* reported = p;
    bool ok = true;
    while (ok) {
        p = skip_blanks(p);
        if (p >= end_) {
            break;
        }
        switch (*p) {
        case '#':
            ok = time_marker(p);
            break;
        case '0':
        case '1':
        case 'x':
        case 'X':
        case 'z':
        case 'Z':
        case 'u':
        case 'U':
        case 'w':
        case 'W':
        case 'l':
        case 'L':
        case 'h':
        case 'H':
        case '-':
            ok = scalar(p);
            break;
        case 'b':
        case 'B':
            ok = vector(p);
            break;
        case 'r':
        case 'R':
            ok = real(p);
            break;
        case 's':
        case 'S':
            ok = skipped_value(p);
            break;
        case '$':
            ok = command(p);
            break;
        default:
            fail(p, fmt::format("unexpected '{}'",
                                std::string_view(p, std::min<std::size_t>(token_end(p) - p, 40))));
            ok = false;
        }
        if (p >= report) {
            control_.done.fetch_add(static_cast<std::size_t>(p - reported),
                                    std::memory_order_relaxed);
            reported = p;
            report = p + report_every;
            if (control_.stop.load(std::memory_order_relaxed)) {
                return;
            }
        }
    }
    control_.done.fetch_add(static_cast<std::size_t>(std::min(p, end_) - reported),
                            std::memory_order_relaxed);
    if constexpr (Write) {
        for (std::uint32_t b = 0; b < h_.nbits; ++b) {
            if (tracks_[b].pending && tracks_[b].count - 1 - virt_ >= 0) {
                write(b, tracks_[b]);
            }
        }
        return;
    }
    if (ok && !open_.empty()) {
        if (span_.last) {
            fail(open_at_, fmt::format("the file ends inside {} (truncated)", open_));
        } else {
            out_->misplaced = true;
        }
    }
    out_->last_time = time_;
    out_->value_changes = value_changes_;
    out_->bits = std::move(tracks_);
}

} // namespace

void count_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 ChunkResult& out, PassControl& control) {
    Parser<false>(header, text, span, control, &out, nullptr, nullptr).run();
}

Layout layout(const Header& h, const std::vector<ChunkResult>& chunks) {
    Layout l;
    l.start.assign(chunks.size(), std::vector<std::uint8_t>(h.nbits, no_level));
    l.offset.assign(chunks.size(), std::vector<std::int64_t>(h.nbits, 0));
    l.length.resize(h.nbits);
    for (std::uint32_t b = 0; b < h.nbits; ++b) {
        std::int64_t length = chunks[0].bits[b].count;
        std::uint8_t level = chunks[0].bits[b].state;
        for (std::size_t k = 1; k < chunks.size(); ++k) {
            const BitTrack& t = chunks[k].bits[b];
            l.start[k][b] = level;
            l.offset[k][b] = length;
            if (t.count > 0) {
                length += t.count - (t.first == level ? 1 : 0);
                level = t.state;
            }
        }
        l.length[b] = length;
    }
    return l;
}

void write_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 const std::uint8_t* start, PackedTransition* const* dest, PassControl& control) {
    Parser<true>(header, text, span, control, nullptr, start, dest).run();
}

std::vector<ChunkSpan> split_chunks(std::string_view text, std::size_t body_offset,
                                    std::size_t count) {
    std::vector<ChunkSpan> spans;
    const std::size_t size = text.size();
    const std::size_t body = size - std::min(size, body_offset);
    count = std::max<std::size_t>(count, 1);
    std::size_t begin = body_offset;
    for (std::size_t i = 1; i < count; ++i) {
        const std::size_t target =
            body_offset +
            static_cast<std::size_t>(static_cast<unsigned __int128>(body) * i / count);
        if (target <= begin) {
            continue;
        }
        // The next line that is a time marker "#<digits>".
        std::size_t cut = std::string_view::npos;
        for (std::size_t nl = text.find('\n', target - 1);
             nl != std::string_view::npos && nl + 1 < size; nl = text.find('\n', nl + 1)) {
            if (text[nl + 1] != '#') {
                continue;
            }
            std::size_t d = nl + 2;
            while (d < size && text[d] >= '0' && text[d] <= '9') {
                ++d;
            }
            if (d > nl + 2 && (d == size || blank(text[d]))) {
                cut = nl + 1;
                break;
            }
        }
        if (cut == std::string_view::npos) {
            break;
        }
        spans.push_back({begin, cut, spans.empty(), false});
        begin = cut;
    }
    spans.push_back({begin, size, spans.empty(), true});
    return spans;
}

} // namespace orv::formats::vcd
