#pragma once
// The value change dump (VCD) reader: the dumps simulators write (IEEE 1364). One time-scale
// unit is one step; every bit of a variable becomes a binary signal, named with its scope path
// ("tb.u0.lfsr[31]" ... "[0]"); real variables become analog signals. The value changes are
// parsed on several threads: the file is mapped, split into chunks at time markers, each chunk
// parsed on its own, and the chunks' changes joined per identifier code into one compact copy
// (model::BitChanges) that every bit signal of the code and of its aliases shares; a bit
// signal decodes its own transition list from it when the list is first needed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/progress.h"
#include "model/signal_container.h"

namespace orv::formats {

struct VcdOptions {
    // Real variables become analog signals (one double per step) while their samples together
    // fit in this many bytes; the others are skipped and listed in a warning.
    std::uint64_t real_budget_bytes = std::uint64_t(1) << 30;
    // Parsing threads; 0: one per core, at most 8.
    unsigned threads = 0;
    // Chunks the value changes are split into; 0: chosen from the file size.
    std::size_t chunks = 0;
};

// What a read found, for callers that report on it (the benchmark, the tests).
struct VcdStats {
    std::uint64_t value_changes = 0;
    // Real variables that were skipped because their samples would not fit the budget.
    std::vector<std::string> skipped;
    // The chunk borders fell inside a comment and the changes were parsed again in one piece.
    bool parsed_again = false;
};

// Reads the dump in `text` (origin file name `filename`) into all_sig. Failures are
// ValueError "line <n>: <what>" (a time that goes backwards, an unknown identifier, a value of
// the wrong width, a truncated file, ...); all_sig then stays as it was.
VcdStats read_vcd_text(std::string_view text, const std::string& filename,
                       model::SignalContainer& all_sig, const Progress& f_update = {},
                       const VcdOptions& options = {});

// As above from a file, which is mapped into memory; OSError when it cannot be read.
VcdStats read_vcd(const std::string& filename, model::SignalContainer& all_sig,
                  const Progress& f_update = {}, const VcdOptions& options = {});

// The registry's reader for ".vcd".
void read_vcd_file(const std::string& filename, model::SignalContainer& all_sig,
                   const Progress& f_update = {});

} // namespace orv::formats
