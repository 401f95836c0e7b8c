/*
 * Cuts the value changes of a dump at time markers and turns each stretch into delta-coded change
 * lists, one per identifier code, held in pages of an arena that the result owns. The parse loop
 * picks a handler by the first character of a token; the handler resolves the identifier to a slot
 * and stores the value if it differs from the slot's last one in this chunk. Parsers on several
 * threads share the header and the text for reading and PassControl for progress, stop and memory
 * counts, so each needs a ChunkResult of its own. A handler that returns false ends the loop,
 * having recorded an error or set misplaced, while lack of memory leaves by exception. A chunk
 * knows nothing of earlier values, so the first change of a code is stored whatever the chunk
 * before ended on.
 */
#include "formats/vcd_chunk.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

#include <fmt/format.h>

#include "base/physical_memory.h"
#include "formats/large_buffer.h"
#include "formats/utf8.h"
#include "model/bit_changes.h"

namespace orv::formats::vcd {

namespace {

// Marks a character that is no level; it must differ from the three level codes, which share the
// table with it.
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

// Sets bits [from, to) of the words.
void set_bits(std::uint64_t* words, std::size_t from, std::size_t to) {
    // Works one word at a time. For [60, 70) the first round sets the top 4 bits of word 0, the
    // second the low 6 bits of word 1. Bits already set stay set, so the caller clears the words
    // first.
    for (std::size_t b = from; b < to;) {
        const std::size_t in_word = b % 64;
        const std::size_t n = std::min<std::size_t>(64 - in_word, to - b);
        // A shift by 64 is undefined, so a full word gets its mask separately.
        const std::uint64_t mask = n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1);
        words[b / 64] |= mask << in_word;
        b += n;
    }
}

// NaN compares unequal to itself; without the second test a real that stays NaN would count as
// changed at every value.
bool same_real(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Returns the bytes the list took more.
std::size_t put_real(std::vector<RealChange>& list, std::int64_t step, double v) {
    const std::size_t capacity = list.capacity();
    // A second value at one step replaces the first, and the entry goes away altogether if that
    // restores the value before it. With 1.0 at step 3 and 2.0 at step 5, another 1.0 at step 5
    // leaves just the entry of step 3.
    if (!list.empty() && list.back().step == step) {
        if (list.size() >= 2 && same_real(list[list.size() - 2].value, v)) {
            list.pop_back();
        } else {
            list.back().value = v;
        }
        return 0;
    }
    list.push_back({step, v});
    // Counts growth of the capacity, not of the size: most pushes return 0, and one that
    // reallocates returns the whole increase.
    return (list.capacity() - capacity) * sizeof(RealChange);
}

// Parses a chunk into the compact changes of every code.
class Parser {
public:
    Parser(const Header& h, std::string_view text, const ChunkSpan& span, PassControl& control,
           ChunkResult& out, const std::vector<bool>& keep_reals)
        : h_(h)
        , text_(text)
        , span_(span)
        , control_(control)
        , out_(out)
        , keep_reals_(keep_reals)
        , real_state_(h.nreals, std::numeric_limits<double>::quiet_NaN())
        , real_known_(h.nreals, false) {
        out_.codes.resize(h.slots.size());
        // The streams in codes point into this arena, so it has to live as long as they are read.
        out_.arena = std::make_unique<PageArena>();
        out_.reals.resize(h.nreals);
        // Per bit slot its value and no-level words as this chunk last wrote them.
        state_at_.resize(h.slots.size());
        std::size_t words = 0;
        std::size_t widest = 1;
        for (std::size_t i = 0; i < h.slots.size(); ++i) {
            const Slot& s = h.slots[i];
            if (s.kind == VarKind::Bits) {
                // Each bit slot gets a run of value words followed by as many no-level words.
                // Slots of 1 and 2 words start at 0 and 2, and state_ then holds 6 words in all.
                state_at_[i] = words;
                words += 2 * model::BitChanges::words(s.width);
                widest = std::max<std::size_t>(widest, model::BitChanges::words(s.width));
            }
        }
        state_.assign(words, 0);
        // Sized for the widest bit slot, since value_ and none_ serve every vector in turn. A
        // value is checked against its slot's width before it is written here.
        value_.assign(widest, 0);
        none_.assign(widest, 0);
    }

    void run();

private:
    static constexpr std::size_t report_every = std::size_t(1) << 20;
    static constexpr std::size_t first_page = 256;
    static constexpr std::size_t largest_page = std::size_t(64) << 10;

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
    // Records the error; the caller returns.
    void fail(const char* at, std::string what) {
        // The first error wins; a later one does not overwrite it.
        if (!out_.error) {
            out_.error = ParseError{pos(at), std::move(what)};
        }
    }
    const std::string& name_of(const Slot& s) const { return h_.decls[s.decl].name; }
    std::size_t slot_index(const Slot& s) const {
        return static_cast<std::size_t>(&s - &h_.slots[0]);
    }

    // Where the next change of the code goes: a new change (room for the largest one made),
    // or the last change again when it lies at the current step (a later value at one step
    // replaces the earlier). Returns the write position and the delta to write.
    std::uint8_t* place(CodeStream& c, std::uint32_t width, std::uint64_t& delta) {
        const auto step = static_cast<std::int64_t>(step_);
        // The last change is written over in place. Its delta still counts from the change before
        // it: after changes at steps 5 and 12, a new value at 12 again gets delta 7. The room is
        // there because max_change_bytes was reserved when the change was first placed.
        if (c.last_step == step) {
            delta = static_cast<std::uint64_t>(step - c.before_last);
            return c.last->data() + c.last_at;
        }
        const std::size_t need = model::BitChanges::max_change_bytes(width);
        // A change is never split between pages: when the largest possible one does not fit, the
        // rest of the page stays unused and a new page is chained. Page capacities double from 256
        // bytes up to 64 KiB, or more if a single change needs it.
        if (c.last == nullptr || c.last->capacity - c.last->used < need) {
            const std::size_t size =
                c.last == nullptr ? first_page
                                  : std::min<std::size_t>(2 * c.last->capacity, largest_page);
            Page* p = out_.arena->page(std::max(size, need));
            (c.last == nullptr ? c.first : c.last->next) = p;
            c.last = p;
            // The arena grows by whole blocks, so most new pages leave its byte count alone and
            // the counter shared by the threads is not touched.
            if (out_.arena->bytes() != counted_) {
                taken(out_.arena->bytes() - counted_);
                counted_ = out_.arena->bytes();
            }
        }
        // The first change in the chunk has no predecessor and takes its delta from step 0; later
        // ones take it from the change before.
        c.before_last = c.last_step < 0 ? 0 : c.last_step;
        if (c.first_step < 0) {
            c.first_step = step;
        }
        c.last_step = step;
        c.last_at = c.last->used;
        delta = static_cast<std::uint64_t>(step - c.before_last);
        return c.last->data() + c.last_at;
    }
    // Counts memory taken for changes; refuses the dump when they no longer fit.
    void taken(std::uint64_t bytes) {
        // fetch_add returns the old total, so the bytes are added again to get the sum that
        // includes this thread's share. The sum covers all chunks of the pass, so a small chunk
        // can be the one that meets the limit.
        const std::uint64_t all = control_.changes_bytes.fetch_add(bytes) + bytes;
        const double need = control_.fixed_bytes + 2.0 * static_cast<double>(all);
        if (!fits_in_memory(need)) {
            // at_ is the start of the token being parsed, which gives the message its line.
            require_memory(need, fmt::format("line {}: reading the dump to this line",
                                             line_of(text_, pos(at_))));
        }
    }
    void keep_real(std::uint32_t r, double v) {
        if (const std::size_t more = put_real(out_.reals[r], static_cast<std::int64_t>(step_), v);
            more > 0) {
            taken(more);
        }
    }

    void written(CodeStream& c, const std::uint8_t* end) {
        // Set from the end pointer rather than added to, so that a rewritten change that comes out
        // shorter or longer leaves the right fill level. The end must lie in the last page, where
        // place put the change.
        c.last->used = static_cast<std::uint32_t>(end - c.last->data());
    }

    // The 1-bit slot takes the level `code` at the current step.
    void change_bit(const Slot& s, std::uint8_t code) {
        const std::size_t i = slot_index(s);
        CodeStream& c = out_.codes[i];
        std::uint64_t& state = state_[state_at_[i]];
        // state_ starts as zeros, which is also a real level. Testing last_step lets a first 0 in
        // the chunk through instead of taking it for a repeat.
        if (c.last_step >= 0 && state == code) {
            return;
        }
        std::uint64_t delta = 0;
        std::uint8_t* at = place(c, 1, delta);
        written(c, model::BitChanges::put_bit(at, delta, code));
        state = code;
    }

    // The slot takes the value in value_ and none_ at the current step.
    void change_vector(const Slot& s) {
        const std::size_t i = slot_index(s);
        CodeStream& c = out_.codes[i];
        const std::size_t n = model::BitChanges::words(s.width);
        std::uint64_t* state = &state_[state_at_[i]];
        // The one-word case compares directly; wider slots compare their value words and then
        // their no-level words, which lie n words further on in state_.
        const bool same = n == 1 ? value_[0] == state[0] && none_[0] == state[1]
                                 : std::equal(value_.begin(), value_.begin() + n, state) &&
                                       std::equal(none_.begin(), none_.begin() + n, state + n);
        if (c.last_step >= 0 && same) {
            return;
        }
        std::uint64_t delta = 0;
        std::uint8_t* at = place(c, s.width, delta);
        written(c, model::BitChanges::put_vector(at, delta, s.width, value_.data(), none_.data()));
        if (n == 1) {
            state[0] = value_[0];
            state[1] = none_[0];
        } else {
            std::copy(value_.begin(), value_.begin() + n, state);
            std::copy(none_.begin(), none_.begin() + n, state + n);
        }
    }

    // The slot of the identifier starting at p; advances p past it. Null after an error.
    const Slot* identifier(const char*& p, const char* value_start) {
        const char* id_end = token_end(p);
        // Reached at the end of the chunk, or when a blank stands where the identifier should
        // begin. Running out of text altogether is reported as truncation.
        if (id_end == p) {
            fail(value_start, p == text_.data() + text_.size()
                                  ? "value change without an identifier: the file is truncated"
                                  : "value change without an identifier");
            return nullptr;
        }
        const std::int32_t slot =
            h_.ids.find(std::string_view(p, static_cast<std::size_t>(id_end - p)));
        if (slot == IdTable::none) {
            fail(p, fmt::format("unknown identifier '{}'", utf8_excerpt({p, id_end})));
            return nullptr;
        }
        // p moves past the identifier before the kind of value is checked, so a skipped value
        // leaves the loop at the next token.
        p = id_end;
        return &h_.slots[static_cast<std::size_t>(slot)];
    }

    enum class Take { Yes, Skip, Wrong };
    // The slot of a value's identifier (at p, advanced past it); null after an error.
    const Slot* target(const char*& p, const char* value_start) {
        const Slot* s = identifier(p, value_start);
        if (s != nullptr) {
            // Counts every value whose identifier is known, including repeats, skipped ones and
            // reals that are not kept, so the total can exceed the number of stored changes.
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
        // Passed as the kind of a value, Ignored stands for a string, which no bit or real slot
        // accepts.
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
    ChunkResult& out_;
    const std::vector<bool>& keep_reals_;
    const char* end_ = nullptr;
    const char* at_ = nullptr;  // the token being parsed
    std::uint64_t counted_ = 0; // of the arena's bytes

    // The current time in stored steps, while time_ is the same time in file units. Both are 0
    // until the first marker.
    std::uint64_t step_ = 0;
    std::int64_t time_ = 0;
    bool saw_time_ = false;
    std::uint64_t value_changes_ = 0;
    std::vector<std::size_t> state_at_;
    std::vector<std::uint64_t> state_;
    // The value being parsed: its value and no-level words.
    std::vector<std::uint64_t> value_;
    std::vector<std::uint64_t> none_;
    // The last value per real slot in this chunk, meaningful once real_known_ is set for it; NaN
    // alone cannot mean "none yet", as a dump may set it.
    std::vector<double> real_state_;
    std::vector<bool> real_known_;
    std::string_view open_; // the command whose $end is awaited
    const char* open_at_ = nullptr;
};

bool Parser::time_marker(const char*& p) {
    const char* start = p;
    const char* e = token_end(p);
    ++p;
    if (p == e) {
        fail(start, "time marker '#' without a time");
        return false;
    }
    // 18 digits stay below 10^18 and fit in a signed 64-bit integer, so the loop below cannot
    // overflow. Leading zeros count towards the limit.
    if (e - p > 18) {
        fail(start, fmt::format("time '{}' out of range", utf8_excerpt({p, e})));
        return false;
    }
    std::int64_t t = 0;
    for (; p < e; ++p) {
        // The subtraction is unsigned: characters below '0' wrap to huge numbers, and the one
        // comparison rejects both sides of the digit range.
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) {
            fail(start, fmt::format("bad time '{}'", utf8_excerpt({start, e})));
            return false;
        }
        t = t * 10 + d;
    }
    // Equal times are accepted, and changes after the repeated marker fall into the same step.
    if ((saw_time_ || span_.first) && t < time_) {
        fail(start, fmt::format("time goes backwards: #{} after #{}", t, time_));
        return false;
    }
    // Steps are whole: with a divisor of 1000, #3000 becomes step 3 and #2500 is refused rather
    // than rounded.
    if (t % h_.time_divisor != 0) {
        fail(start, fmt::format("time #{} is not a whole picosecond at the time scale {}; "
                                "femtosecond dumps are read only when every time is a multiple "
                                "of 1000 fs",
                                t, h_.timescale_text));
        return false;
    }
    // The first marker is kept with its position, since this chunk cannot compare it with the time
    // at which the chunk before ended.
    if (!saw_time_) {
        saw_time_ = true;
        out_.saw_time = true;
        out_.first_time = t;
        out_.first_time_pos = pos(start);
    }
    time_ = t;
    step_ = static_cast<std::uint64_t>(t / h_.time_divisor);
    return true;
}

bool Parser::scalar(const char*& p) {
    const char* start = p;
    // The code is a valid level here: run calls this for just those characters that the table maps
    // to one.
    const std::uint8_t code = level_codes[static_cast<unsigned char>(*p)];
    ++p;
    // No blanks are skipped: a scalar's identifier follows its level directly, so "1 !" fails as a
    // value without an identifier.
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
    change_bit(*s, code);
    return true;
}

bool Parser::vector(const char*& p) {
    const char* start = p;
    const char* bits = p + 1;
    // The bits as value and no-level words while they fit one word: eight at a time while they
    // are 0 and 1 (the first bit the highest), then one by one. The first character that is
    // no bit value is noted and reported once the identifier and the width are known good.
    // Eight bytes are read only inside the text; a run of 0 and 1 never crosses a chunk's end,
    // which follows a line break.
    std::uint64_t v = 0;
    std::uint64_t z = 0;
    const char* q = bits;
    const char* const readable = text_.data() + text_.size();
    // The second condition caps this loop at 64 digits, as many as v can hold.
    while (q + 8 <= readable && q - bits <= 56) {
        std::uint64_t x = 0;
        std::memcpy(&x, q, 8);
        // Clearing the lowest bit of each byte turns both '0' (0x30) and '1' (0x31) into 0x30, so
        // one comparison tests eight characters. Anything else, blanks included, leaves the rest
        // to the loop below.
        if (((x & 0xFEFEFEFEFEFEFEFEull) ^ 0x3030303030303030ull) != 0) {
            break;
        }
        // Bit 0 of every byte, the first byte's to bit 7 of the top byte, and so on.
        v = v << 8 | ((x & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56;
        // The multiplication moves the eight low bits into the top byte without carries:
        // "10110010" gives 0xB2. It relies on a little-endian load, where the first character is
        // the lowest byte.
        q += 8;
    }
    const char* bad = nullptr;
    for (; q < end_ && !blank(*q); ++q) {
        const std::uint8_t code = level_codes[static_cast<unsigned char>(*q)];
        if (code == invalid) {
            bad = bad == nullptr ? q : bad;
        }
        // For "b1x0" this gives v = 4 (binary 100) and z = 2 (binary 010): an x or z has a 0 in
        // the value word and a 1 in the no-level word. Beyond 64 digits the leading ones are
        // shifted out, and both words are rebuilt below.
        v = v << 1 | (code == level_one ? 1 : 0);
        z = z << 1 | (code == no_level ? 1 : 0);
    }
    const char* bits_end = q;
    p = skip_blanks(bits_end);
    const Slot* s = target(p, start);
    if (s == nullptr) {
        return false;
    }
    if (const Take t = takes(*s, VarKind::Bits, start); t != Take::Yes) {
        return t == Take::Skip;
    }
    const auto n = static_cast<std::size_t>(bits_end - bits);
    // Longer values are refused even if the extra leading digits are 0. This check also keeps the
    // writes below inside value_ and none_.
    if (n == 0 || n > s->width) {
        fail(start,
             fmt::format("a {}-bit value for the {}-bit variable '{}'", n, s->width, name_of(*s)));
        return false;
    }
    if (bad != nullptr) {
        fail(bad, fmt::format("'{}' is not a bit value (0, 1, x, z)",
                              utf8_excerpt({bad, bits_end}, 1, "")));
        return false;
    }
    // Shorter values are extended on the left: with 0 after a 0 or 1, else with x or z.
    const std::size_t pad = s->width - n;
    const bool pad_none = level_codes[static_cast<unsigned char>(bits[0])] == no_level;
    const std::size_t words = model::BitChanges::words(s->width);
    value_[0] = v;
    none_[0] = z;
    // The upper words still hold the previous vector and are cleared, which also provides the
    // extension with 0.
    if (words > 1) {
        std::fill(value_.begin() + 1, value_.begin() + words, 0);
        std::fill(none_.begin() + 1, none_.begin() + words, 0);
    }
    if (n > 64) {
        value_[0] = 0;
        none_[0] = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const std::uint8_t code = level_codes[static_cast<unsigned char>(bits[j])];
            // The first character is the highest bit: of 70 digits, the first goes to bit 69,
            // which is bit 5 of word 1.
            const std::size_t at = n - 1 - j;
            const std::uint64_t bit = std::uint64_t(1) << (at % 64);
            if (code == level_one) {
                value_[at / 64] |= bit;
            } else if (code == no_level) {
                none_[at / 64] |= bit;
            }
        }
    }
    // For "bx1" on 8 bits, n is 2 and none_ starts as binary 10; setting bits 2 to 7 makes it
    // 0xFE, so just the lowest bit has a level.
    if (pad > 0 && pad_none) {
        set_bits(none_.data(), n, s->width);
    }
    change_vector(*s);
    return true;
}

bool Parser::real(const char*& p) {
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
    // from_chars does not take a leading '+', so it is stepped over.
    const char* digits = num < num_end && *num == '+' ? num + 1 : num;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(digits, num_end, v);
    if (ec != std::errc() || ptr != num_end || digits == num_end) {
        // An out-of-range number passes if it was read to its end: "1e400" becomes infinity, while
        // the same text with trailing characters is still an error.
        if (ec != std::errc::result_out_of_range || ptr != num_end) {
            fail(start, fmt::format("'{}' is not a real number", utf8_excerpt({num, num_end})));
            return false;
        }
        // Too small or too large for a double: from_chars left v unchanged; take 0 or infinity
        // as strtod does.
        v = std::strtod(std::string(num, num_end).c_str(), nullptr);
    }
    // Tested after parsing, so a malformed number is an error for reals that are not kept too.
    if (!keep_reals_[s->first]) {
        return true;
    }
    // real_state_ starts as NaN, so without the known flag a first NaN in the chunk would look
    // like a repeat and be lost.
    if (!real_known_[s->first] || !same_real(real_state_[s->first], v)) {
        real_known_[s->first] = true;
        real_state_[s->first] = v;
        keep_real(s->first, v);
    }
    return true;
}

// A value of a kind that no signal shows (a string): skipped.
bool Parser::skipped_value(const char*& p) {
    const char* start = p;
    p = skip_blanks(token_end(p));
    const Slot* s = target(p, start);
    return s != nullptr && takes(*s, VarKind::Ignored, start) != Take::Wrong;
}

void Parser::dumpoff() {
    for (const Slot& s : h_.slots) {
        if (s.kind != VarKind::Bits) {
            continue;
        }
        // Gives every bit slot no level and every kept real NaN at the current step. This happens
        // at the keyword, before the values in the block are read; those that repeat it are
        // dropped, and a differing one replaces it, being at the same step.
        if (s.width == 1) {
            change_bit(s, no_level);
            continue;
        }
        const std::size_t words = model::BitChanges::words(s.width);
        std::fill(value_.begin(), value_.begin() + words, 0);
        std::fill(none_.begin(), none_.begin() + words, 0);
        set_bits(none_.data(), 0, s.width);
        change_vector(s);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t r = 0; r < h_.nreals; ++r) {
        if (keep_reals_[r] && (!real_known_[r] || !std::isnan(real_state_[r]))) {
            real_known_[r] = true;
            real_state_[r] = nan;
            keep_real(r, nan);
        }
    }
}

bool Parser::command(const char*& p) {
    const char* start = p;
    const char* e = token_end(p);
    const std::string_view word(p, static_cast<std::size_t>(e - p));
    p = e;
    if (word == "$end") {
        if (open_.empty()) {
            // In the first chunk nothing can have opened the block earlier, so the text is at
            // fault. In a later chunk the opening command may lie before the border, so the split
            // is blamed instead.
            if (span_.first) {
                fail(start, "$end without a command");
            } else {
                out_.misplaced = true;
            }
            return false;
        }
        open_ = {};
        return true;
    }
    if (!open_.empty()) {
        fail(start, fmt::format("{} inside {}", utf8_excerpt(word), open_));
        return false;
    }
    if (word == "$dumpvars" || word == "$dumpall" || word == "$dumpon" || word == "$dumpoff") {
        // The values inside these blocks are ordinary changes for run to parse; what is remembered
        // is that $end is due. The view points into the text and copies nothing.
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
            // Skipping stops at the chunk's end, not the text's. In the last chunk the $end is
            // truly missing; in others it may follow after the border.
            if (span_.last) {
                fail(start, fmt::format("the file ends inside {} (truncated)", utf8_excerpt(word)));
            } else {
                out_.misplaced = true;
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

void Parser::run() {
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
        at_ = p;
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
            fail(p, fmt::format("unexpected '{}'", utf8_excerpt({p, token_end(p)})));
            ok = false;
        }
        // Progress and the stop flag are handled about once per MiB, and between tokens, so a long
        // comment or vector delays them. A stopped pass returns without setting last_time and
        // value_changes.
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
    // A block such as $dumpvars was still open when the tokens ran out. After an error this is
    // passed over, as the error already explains the stop.
    if (ok && !open_.empty()) {
        if (span_.last) {
            fail(open_at_, fmt::format("the file ends inside {} (truncated)", open_));
        } else {
            out_.misplaced = true;
        }
    }
    out_.last_time = time_;
    out_.value_changes = value_changes_;
}

} // namespace

Page* PageArena::page(std::size_t capacity) {
    // Header and data are rounded up to 16 bytes so that the next Page header is aligned: a
    // capacity of 256 takes 272 bytes.
    const std::size_t need = (sizeof(Page) + capacity + 15) / 16 * 16;
    // What is left of the current block is given up; pages are not placed into earlier blocks
    // again.
    if (need > left_) {
        // Mapped blocks, so that the memory goes back to the system when the chunk is done:
        // 64 KiB and 1 MiB, so that a small chunk takes little, then 8 MiB blocks on huge
        // pages (a page fault per 4 KiB costs more than parsing what fills the page).
        std::shared_ptr<std::uint8_t[]> block;
        std::size_t size = std::size_t(64) << (10 + 4 * blocks_.size());
        // A page too large for the small block due at this point gets a block of at least 8 MiB
        // instead.
        if (blocks_.size() < 2 && need <= size) {
            void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (base == MAP_FAILED) {
                throw std::bad_alloc();
            }
            block = std::shared_ptr<std::uint8_t[]>(static_cast<std::uint8_t*>(base),
                                                    [size](std::uint8_t* p) { ::munmap(p, size); });
        } else {
            size = std::max(std::size_t(8) << 20, need);
            block = allocate_bytes(size);
        }
        free_ = block.get();
        left_ = size;
        // Counts whole blocks, not the pages handed out, so the memory check sees space before it
        // is filled.
        bytes_ += size;
        blocks_.push_back(std::move(block));
    }
    auto* p = new (free_) Page{nullptr, 0, static_cast<std::uint32_t>(capacity)};
    free_ += need;
    left_ -= need;
    return p;
}

double chunk_state_bytes(const Header& h) {
    // Per slot its stream and where its state lies; per bit slot its value and no-level words;
    // the words of the widest value being parsed; per real slot its list, value and flag.
    double bytes = double(h.slots.size()) * (sizeof(CodeStream) + sizeof(std::size_t));
    std::size_t widest = 1;
    for (const Slot& s : h.slots) {
        if (s.kind == VarKind::Bits) {
            bytes += double(2 * model::BitChanges::words(s.width) * sizeof(std::uint64_t));
            widest = std::max<std::size_t>(widest, model::BitChanges::words(s.width));
        }
    }
    bytes += double(2 * widest * sizeof(std::uint64_t));
    bytes += double(h.nreals) * (sizeof(std::vector<RealChange>) + sizeof(double) + 1);
    return bytes + sizeof(ChunkResult) + sizeof(PageArena);
}

void parse_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 const std::vector<bool>& keep_reals, ChunkResult& out, PassControl& control) {
    Parser(header, text, span, control, out, keep_reals).run();
}

std::vector<ChunkSpan> split_chunks(std::string_view text, std::size_t body_offset,
                                    std::size_t count) {
    std::vector<ChunkSpan> spans;
    const std::size_t size = text.size();
    const std::size_t body = size - std::min(size, body_offset);
    count = std::max<std::size_t>(count, 1);
    std::size_t begin = body_offset;
    for (std::size_t i = 1; i < count; ++i) {
        // The product of body size and index can exceed 64 bits, hence the wider type. With 1000
        // bytes of changes from offset 100 and a count of 4, the targets are 350, 600 and 850.
        const std::size_t target =
            body_offset +
            static_cast<std::size_t>(static_cast<unsigned __int128>(body) * i / count);
        // The previous cut may have landed beyond this target, for instance at 620 for the target
        // 600. The target is dropped, and fewer chunks come out than asked for.
        if (target <= begin) {
            continue;
        }
        // The next line that is a time marker "#<digits>".
        std::size_t cut = std::string_view::npos;
        // The search starts one character early so that a marker line beginning exactly at the
        // target is found. The cut therefore lies at or after the target, and no chunk before it
        // is empty.
        for (std::size_t nl = text.find('\n', target - 1);
             nl != std::string_view::npos && nl + 1 < size; nl = text.find('\n', nl + 1)) {
            if (text[nl + 1] != '#') {
                continue;
            }
            std::size_t d = nl + 2;
            while (d < size && text[d] >= '0' && text[d] <= '9') {
                ++d;
            }
            // The digits must end at a blank or at the end of the text; "#12ab" is no border.
            if (d > nl + 2 && (d == size || blank(text[d]))) {
                cut = nl + 1;
                break;
            }
        }
        // With no marker after this target there is none after later ones either, so the rest
        // becomes a single chunk.
        if (cut == std::string_view::npos) {
            break;
        }
        spans.push_back({begin, cut, spans.empty(), false});
        begin = cut;
    }
    // Added in every case, so the result has at least one span; if no cut was made, that span is
    // both first and last.
    spans.push_back({begin, size, spans.empty(), true});
    return spans;
}

} // namespace orv::formats::vcd
