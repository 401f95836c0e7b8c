#pragma once
// Parses logic-level recordings saved as text by a piscope-style monitor: two header lines, then
// per line a time in microseconds and a 32-bit level word in hexadecimal. Produces the
// transitions of the 32 input lines; signal i takes binary digit i of the word written with
// 32 digits, most significant first (signal 0 is bit 31).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/progress.h"
#include "model/transitions.h"

namespace orv::formats {

struct PiscopeData {
    static constexpr int nb_signals = 32;
    // Per signal: (time, level 0 or 1) whenever its level changes, from the first data line on.
    std::array<model::Transitions, nb_signals> transitions;
    // The time of the last data line.
    std::int64_t last_time = 0;
};

// The lines of a recording taken a stretch of text at a time, in order (each stretch but the
// last ends with a line feed): the transitions found so far. The first two lines are skipped.
class PiscopeLines {
public:
    // Takes the bytes of the file from `offset` on. Fails with ValueError as parse() does, the
    // lines counted from the start of the file; what was taken before stays.
    void take(std::string_view text, std::uint64_t offset);
    const PiscopeData& data() const { return data_; }
    PiscopeData& data() { return data_; }
    // Whether a data line was taken.
    bool any() const { return last_.has_value(); }
    // Lines taken (blank ones and the two header lines included).
    std::size_t lines() const { return line_no_; }
    // The bytes the caller holds besides the transitions while lines are taken (the text): a
    // transition list grows only when both still fit in the memory, else take() fails with
    // "Reading the piscope file to line N needs ...".
    void set_held_bytes(double bytes) { held_bytes_ = bytes; }
    // The room of the transition lists in bytes.
    double bytes() const;

private:
    void grow(model::Transitions& list);

    PiscopeData data_;
    std::optional<std::uint32_t> last_; // the word of the last data line
    std::size_t line_no_ = 0;
    double held_bytes_ = 0;
    std::size_t room_ = 0; // transitions the lists have room for
};

class PiscopeParser {
public:
    // Reads and parses the whole file. Blank lines are skipped. Fails with ValueError for a data
    // line without exactly two fields, a time that is not a decimal whole number of at most
    // 9223372036854775807 (either sign), a time before the one of the data line before, a word
    // that is not hexadecimal, text that is not UTF-8, a file without data lines, and a file
    // whose text and transitions do not fit in the memory; OSError when the file cannot be read.
    static PiscopeData read(const std::string& path, const Progress& progress = {});
    static PiscopeData parse(std::string_view text, const Progress& progress = {});

    // One data line: the time and the 32 level digits (0 or 1), signal 0 first.
    static std::pair<std::int64_t, std::array<std::uint8_t, 32>> parse_line(std::string_view line);
    // The same with the digits as one word, signal 0 its most significant bit.
    static std::pair<std::int64_t, std::uint32_t> parse_line_word(std::string_view line);
};

} // namespace orv::formats
