#pragma once
// The declarations of a value change dump (VCD): time scale, scopes and variables up to
// $enddefinitions. Every identifier code is one slot holding the parse state of its value;
// several declarations may name the same code (aliases). Bit vectors are split into one bit
// signal per bit, numbered across the whole file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/sample_period.h"

namespace orv::formats::vcd {

// Identifier code -> slot index. Simulators give codes out in one order: '!' ... '~', then
// "!!", "\"!" ... (the first character counting fastest), so a code of characters '!' ... '~'
// is a number, and the codes of a dump are mostly the first numbers. Those are looked up in a
// flat table of every number up to the largest declared, which takes a code whose number is
// below four times the count of codes so far (or below 8,930, every code of one and two
// characters); any other code (one far beyond, one with other bytes, one of more than nine
// characters) is looked up in a hash map.
class IdTable {
public:
    static constexpr std::int32_t none = -1;

    // The slot of an identifier code, or `none`.
    std::int32_t find(std::string_view code) const {
        if (const std::uint64_t n = number(code); n < direct_.size()) {
            return direct_[n];
        }
        if (long_.empty()) {
            return none;
        }
        const auto it = long_.find(code);
        return it == long_.end() ? none : it->second;
    }
    // The slot the code names already, or, when it names none, `slot` (the code then names it).
    // The slots are numbered in the order of their codes' first insertion.
    std::int32_t insert(std::string_view code, std::int32_t slot);
    // Whether the code is held in the hash map.
    bool hashed(std::string_view code) const { return number(code) >= direct_.size(); }
    // The heap bytes a code takes in the hash map.
    static double hashed_bytes(std::string_view code);

    // The number of a code in the simulators' order ('!' 0, '~' 93, "!!" 94, ...), or
    // `no_number` for a code that has none (empty, longer than nine characters, or with a
    // character outside '!' ... '~').
    static constexpr std::uint64_t no_number = UINT64_MAX;
    static std::uint64_t number(std::string_view code) {
        if (code.empty() || code.size() > max_number_len) {
            return no_number;
        }
        // Every length starts after the codes of all shorter ones: the digits count from 1.
        std::uint64_t n = 0;
        std::uint64_t scale = 1;
        for (const char c : code) {
            const unsigned d = static_cast<unsigned char>(c) - first_char;
            if (d >= radix) {
                return no_number;
            }
            n += (d + 1) * scale;
            scale *= radix;
        }
        return n - 1;
    }

private:
    // Printable ASCII without the blank: '!' ... '~'.
    static constexpr unsigned first_char = 33;
    static constexpr std::uint64_t radix = 94;
    // The numbers of every code of one and two characters.
    static constexpr std::uint64_t short_codes = radix + radix * radix;
    // 94^9 and the numbers of all shorter codes stay below 2^63.
    static constexpr std::size_t max_number_len = 9;

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<std::int32_t> direct_;
    std::unordered_map<std::string, std::int32_t, Hash, std::equal_to<>> long_;
};

enum class VarKind : std::uint8_t {
    Bits,   // wire, reg, integer, event, parameter, ...: one bit signal per bit
    Real,   // real, realtime: an analog signal
    Ignored // a kind no signal can show (string); its values are skipped
};

// One identifier code and what its values change.
struct Slot {
    VarKind kind = VarKind::Bits;
    std::uint32_t width = 1;
    // Bits: the first of `width` bit signals, the leftmost (most significant) bit first.
    // Real: the index among the real slots.
    std::uint32_t first = 0;
    // The first declaration naming the code (for messages).
    std::uint32_t decl = 0;
};

// One $var: the name with its scope path and the slot it reads.
struct Declaration {
    std::string name; // "tb.u0.lfsr", valid UTF-8 (other bytes read as U+FFFD)
    std::uint32_t slot = 0;
    bool has_range = false;
    std::int64_t msb = 0; // the bit index written leftmost, [msb:lsb]
    std::int64_t lsb = 0;
    std::size_t line = 0;

    // The name of the j-th bit from the left: "tb.u0.lfsr[31]" ... "[0]"; a 1-bit variable
    // without an index keeps its plain name.
    std::string bit_name(std::uint32_t j, std::uint32_t width) const;
};

// The memory a dump's signals take while they are made and once made, counted declaration by
// declaration, so that a dump that would need more than the machine has is refused before
// anything is made. The figures are the reader's measured peak heap use (DEVELOPERS.md).
struct SignalMemory {
    // A bit signal: the Bsig with its shared_ptr block (432 bytes), its MetaInfo (464), and
    // its places in the lists that hold it while and after it is made.
    static constexpr double bit_signal_bytes = 960;
    // A real signal likewise, with its sample buffer's object (its samples are counted once
    // the dump's length is known).
    static constexpr double real_signal_bytes = 1040;
    // A declaration of the header, and a slot with its shared changes' object, its lookup and
    // its state in a chunk.
    static constexpr double declaration_bytes = 144;
    static constexpr double slot_bytes = 192;

    std::uint64_t bit_signals = 0;
    std::uint64_t real_signals = 0;
    std::uint64_t declarations = 0;
    std::uint64_t slots = 0;
    // The heap bytes of the names, codes and file names the signals and the header keep.
    double text_bytes = 0;

    std::uint64_t signals() const { return bit_signals + real_signals; }
    double bytes() const {
        return double(bit_signals) * bit_signal_bytes + double(real_signals) * real_signal_bytes +
               double(declarations) * declaration_bytes + double(slots) * slot_bytes + text_bytes;
    }
};

// "1 signal", "12 signals".
std::string counted(std::uint64_t n, std::string_view what);

// The heap bytes a std::string of this length takes (none while it fits in the string).
inline double string_heap_bytes(std::size_t length) {
    return length < 16 ? 0.0 : double((length + 1 + 8 + 15) / 16 * 16);
}

struct Header {
    // One time-scale unit is one step: the period is the time scale. A femtosecond scale is
    // read in picoseconds: every time is divided by `time_divisor` (1, 10, 100 or 1000 for 1,
    // 10, 100 fs), and must be a whole multiple of it.
    model::SamplePeriod period;
    std::int64_t time_divisor = 1;
    std::string timescale_text; // as written, for messages: "1 fs"

    std::vector<Slot> slots;
    std::vector<Declaration> decls;
    IdTable ids;
    std::uint32_t nbits = 0;
    std::uint32_t nreals = 0;
    SignalMemory memory;

    // Where the value changes start (just after "$enddefinitions $end"), and its line.
    std::size_t body_offset = 0;
    std::size_t body_line = 1;
};

// Blanks separate tokens, in the declarations and the value changes alike; control
// characters count as blanks.
inline bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Widest vector accepted; a larger width is taken for a damaged file.
inline constexpr std::uint32_t max_width = 65536;

// Parses the declarations. Errors are ValueError "line <n>: <what>": an unsupported time
// scale, a $var without a positive width (at most max_width) or identifier, an identifier
// declared again with another width or kind, a file that ends before $enddefinitions
// (truncated), and declarations whose signals (each keeping a file name of
// `filename_length` bytes) would need more memory than the machine has.
Header parse_header(std::string_view text, std::size_t filename_length = 0);

// The line number (from 1) of a position in the text.
std::size_t line_of(std::string_view text, std::size_t pos);

} // namespace orv::formats::vcd
