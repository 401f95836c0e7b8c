#pragma once
// Parses the value changes of a value change dump, in two passes:
//  1. count: the changes are split at time markers into chunks, parsed on several threads.
//     Every chunk counts the transitions of every bit, not knowing the levels in force at its
//     start (its first change of a bit always counts), notes its last levels and finds every
//     error of the file. From this the exact length of every bit's list follows.
//  2. write: with the levels at every chunk's start now known, the chunks are parsed again on
//     several threads, each writing its transitions, packed into 8 bytes, straight into one
//     exactly sized array per bit at its own offset.
// No list grows or is held twice on the way. The signals' lists (24 bytes a transition) are
// then made from the arrays one bit at a time: written in order, they cost far less than the
// scattered writes of the parse, which is why those go to the packed arrays.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/vcd_header.h"

namespace orv::formats::vcd {

// A bit transition packed into 8 bytes: step << 2 | level code.
using PackedTransition = std::uint64_t;
inline std::int64_t packed_step(PackedTransition t) {
    return static_cast<std::int64_t>(t >> 2);
}
inline std::uint8_t packed_level(PackedTransition t) {
    return static_cast<std::uint8_t>(t & 3);
}

// Level codes.
inline constexpr std::uint8_t level_zero = 0;
inline constexpr std::uint8_t level_one = 1;
inline constexpr std::uint8_t no_level = 2; // x, z and the time between $dumpoff and $dumpon
inline constexpr std::uint8_t unknown = 3;  // not known in this chunk (first pass)

// One bit's list as a chunk builds it: its length and its last transition, which is held here
// until the next one (a second change at the same step replaces it, or removes it when the
// level goes back to the one before).
struct BitTrack {
    std::int64_t count = 0;       // transitions so far (the second pass counts the one before)
    std::int64_t last_step = -1;  // step of the last transition; -1: before this chunk
    std::uint8_t state = unknown; // the level now: that of the last transition
    std::uint8_t prev = unknown;  // the level of the transition before the last
    std::uint8_t first = unknown; // the level of the chunk's first transition
    bool pending = false;         // the last transition is not written yet
};

struct RealChange {
    std::int64_t step = 0;
    double value = 0.0;
};

struct ParseError {
    std::size_t pos = 0; // in the whole text
    std::string what;
};

struct ChunkResult {
    // Per bit signal, its count and levels at the chunk's end; per real slot, its changes in
    // step order, at most one per step.
    std::vector<BitTrack> bits;
    std::vector<std::vector<RealChange>> reals;

    bool saw_time = false;
    std::int64_t first_time = 0; // the first time marker as written (file units)
    std::size_t first_time_pos = 0;
    std::int64_t last_time = 0; // the time in force at the chunk's end (file units)

    std::uint64_t value_changes = 0;
    std::optional<ParseError> error;
    // A $end without its command, or a command still open at the chunk's end: the chunk
    // border fell inside a block (a comment holding a line that looks like a time marker).
    bool misplaced = false;
};

struct ChunkSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool first = false; // starts at the first value change (time 0 until a marker)
    bool last = false;  // ends at the end of the file
};

// Progress and cancellation shared by the threads of one pass.
struct PassControl {
    std::atomic<std::size_t> done{0}; // bytes parsed
    std::atomic<bool> stop{false};
};

// First pass over text[span]. Stops at the first error (recorded, not thrown).
void count_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 ChunkResult& out, PassControl& control);

// Where the second pass writes: per chunk and bit the level at the chunk's start and the
// offset of its first transition; per bit the length of its list. The first chunk counts
// exactly (it starts with no level at step 0); a later chunk's first transition is dropped
// when it only repeats the level in force at the chunk's start.
struct Layout {
    std::vector<std::vector<std::uint8_t>> start;
    std::vector<std::vector<std::int64_t>> offset;
    std::vector<std::int64_t> length;
};
Layout layout(const Header& header, const std::vector<ChunkResult>& chunks);

// Second pass over a chunk whose first pass was clean: its transitions of bit b go to
// dest[b][0] on (the layout's offset already added).
void write_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 const std::uint8_t* start, PackedTransition* const* dest, PassControl& control);

// Chunk borders: up to `count` stretches of the value changes, each after the first starting
// at a line "#<digits>".
std::vector<ChunkSpan> split_chunks(std::string_view text, std::size_t body_offset,
                                    std::size_t count);

} // namespace orv::formats::vcd
