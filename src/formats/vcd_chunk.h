#pragma once
// Parses the value changes of a value change dump in one pass. The changes are split at time
// markers into chunks, parsed on several threads. A chunk keeps, per identifier code, its
// changes in the compact stored form of model::BitChanges (delta-coded steps, packed values),
// written into pages of a memory arena of its own; the first change of every code counts its
// delta from step 0, so that no chunk needs to know what came before it. The reader then
// joins the chunks' pages per code into one block (rebasing only each chunk's first change).
// Values are kept per code, not per bit: a vector's bits, and aliases, are split only when a
// bit signal decodes its list.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/vcd_header.h"

namespace orv::formats::vcd {

// Level codes (those of model::BitChanges).
inline constexpr std::uint8_t level_zero = 0;
inline constexpr std::uint8_t level_one = 1;
inline constexpr std::uint8_t no_level = 2; // x, z and the time between $dumpoff and $dumpon

// A block of the stored form; the bytes follow the header.
struct Page {
    Page* next = nullptr;
    std::uint32_t used = 0;
    std::uint32_t capacity = 0;

    std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(this + 1); }
    const std::uint8_t* data() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
};

// The pages of one chunk: carved from large mapped blocks, all returned at once.
class PageArena {
public:
    PageArena() = default;
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;

    Page* page(std::size_t capacity);
    // The bytes of the blocks taken.
    std::uint64_t bytes() const { return bytes_; }

private:
    std::vector<std::shared_ptr<std::uint8_t[]>> blocks_;
    std::uint8_t* free_ = nullptr;
    std::size_t left_ = 0;
    std::uint64_t bytes_ = 0;
};

// One chunk's changes of one identifier code.
struct CodeStream {
    Page* first = nullptr;
    Page* last = nullptr;
    std::int64_t first_step = -1; // -1: no change in this chunk
    std::int64_t last_step = -1;
    std::int64_t before_last = 0; // step of the change before the last (0: none)
    std::uint32_t last_at = 0;    // where the last change starts in the last page

    std::uint64_t bytes() const {
        std::uint64_t n = 0;
        for (const Page* p = first; p != nullptr; p = p->next) {
            n += p->used;
        }
        return n;
    }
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
    // Per slot: the changes of a bit slot; per real slot, its changes in step order, at most
    // one per step (empty for the real slots not kept).
    std::vector<CodeStream> codes;
    std::unique_ptr<PageArena> arena;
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

// Progress, cancellation and the memory taken, shared by the threads of one pass.
struct PassControl {
    std::atomic<std::size_t> done{0}; // bytes parsed
    std::atomic<bool> stop{false};
    // What the signals and the chunks' state hold (counted before the pass), and the bytes
    // the chunks have taken for changes so far. Joining the changes copies them once more.
    double fixed_bytes = 0;
    std::atomic<std::uint64_t> changes_bytes{0};
};

// The bytes the parse state of one chunk takes (apart from its changes).
double chunk_state_bytes(const Header& header);

// Parses text[span]. Stops at the first error (recorded, not thrown); throws ValueError
// "line <n>: reading the dump to this line needs ... of memory" when the changes taken by all
// chunks, twice, and control.fixed_bytes would not fit in memory. The changes of the real
// slots r with keep_reals[r] are kept; the others are only checked.
void parse_chunk(const Header& header, std::string_view text, const ChunkSpan& span,
                 const std::vector<bool>& keep_reals, ChunkResult& out, PassControl& control);

// Chunk borders: up to `count` stretches of the value changes, each after the first starting
// at a line "#<digits>".
std::vector<ChunkSpan> split_chunks(std::string_view text, std::size_t body_offset,
                                    std::size_t count);

} // namespace orv::formats::vcd
