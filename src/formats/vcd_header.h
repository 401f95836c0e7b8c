#pragma once
// The declarations of a value change dump (VCD): time scale, scopes and variables up to
// $enddefinitions. Every identifier code is one slot holding the parse state of its value;
// several declarations may name the same code (aliases). Bit vectors are split into one bit
// signal per bit, numbered across the whole file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/sample_period.h"

namespace orv::formats::vcd {

// Identifier code -> slot index. Codes of up to three characters (what simulators write for
// files of up to 830,000 codes) are looked up in a flat table; longer ones in a hash map.
class IdTable {
public:
    static constexpr std::int32_t none = -1;

    // The slot of an identifier code, or `none`.
    std::int32_t find(std::string_view code) const {
        if (code.size() <= direct_len_ && !code.empty()) {
            std::size_t index = offset(code.size());
            std::size_t scale = 1;
            for (const char c : code) {
                const auto d = static_cast<unsigned char>(c) - first_char;
                if (d >= radix) {
                    return none;
                }
                index += d * scale;
                scale *= radix;
            }
            return direct_[index];
        }
        const auto it = long_.find(std::string(code));
        return it == long_.end() ? none : it->second;
    }
    // Builds the lookup from the codes, code i naming slot i.
    void build(const std::vector<std::string>& codes);

private:
    // Printable ASCII without the blank: '!' ... '~'.
    static constexpr unsigned first_char = 33;
    static constexpr std::size_t radix = 94;
    static constexpr std::size_t offset(std::size_t len) {
        return len == 1 ? 0 : len == 2 ? radix : radix + radix * radix;
    }

    std::size_t direct_len_ = 0;
    std::vector<std::int32_t> direct_;
    std::unordered_map<std::string, std::int32_t> long_;
};

enum class VarKind : std::uint8_t {
    Bits,   // wire, reg, integer, event, parameter, ...: one bit signal per bit
    Real,   // real, realtime: an analog signal
    Ignored // a kind no signal can show (string); its values are skipped
};

// One identifier code and what its values change.
struct Slot {
    std::string code;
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
    std::string name; // "tb.u0.lfsr"
    std::string type; // "wire", "reg", "real", ...
    std::uint32_t slot = 0;
    bool has_range = false;
    std::int64_t msb = 0; // the bit index written leftmost, [msb:lsb]
    std::int64_t lsb = 0;
    std::size_t line = 0;

    // The name of the j-th bit from the left: "tb.u0.lfsr[31]" ... "[0]"; a 1-bit variable
    // without an index keeps its plain name.
    std::string bit_name(std::uint32_t j, std::uint32_t width) const;
};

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

    // Where the value changes start (just after "$enddefinitions $end").
    std::size_t body_offset = 0;
};

// Widest vector accepted; a larger width is taken for a damaged file.
inline constexpr std::uint32_t max_width = 1u << 20;

// Parses the declarations. Errors are ValueError "line <n>: <what>": an unsupported time
// scale, a $var without a positive width or identifier, an identifier declared again with
// another width or kind, a file that ends before $enddefinitions (truncated).
Header parse_header(std::string_view text);

// The line number (from 1) of a position in the text.
std::size_t line_of(std::string_view text, std::size_t pos);

} // namespace orv::formats::vcd
