// libFuzzer target of the value change dump reader: the whole read of a file (declarations,
// value changes split into one to three chunks parsed on two threads, the joined changes, the
// signals), then the counts of every bit signal and the transition lists of the first ones, as
// a window showing the file asks for them. Any input either reads or fails with one of the
// application's errors; crashes, hangs, leaks and undefined behaviour are findings. The machine
// is taken to have 512 MB, so that an input whose signals or changes need more is refused by
// the reader's memory check before it reaches the fuzzer's memory limit.
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "base/physical_memory.h"
#include "formats/vcd_reader.h"
#include "fuzz_file.h"
#include "model/bsig.h"
#include "model/signal_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orv::ScopedPhysicalMemory machine(std::uint64_t(512) << 20);
    const std::string path = orv::fuzz::write_input(data, size, ".vcd");
    orv::model::SignalContainer c;
    orv::formats::VcdOptions options;
    options.threads = 2;
    options.chunks = 1 + size % 3;
    try {
        orv::formats::read_vcd(path, c, {}, options);
    } catch (const orv::Error&) {
        // a clear error is the expected outcome for malformed input
        return 0;
    }
    std::size_t decoded = 0;
    for (const auto& s : c.signals()) {
        (void)s->count_transitions();
        if (s->isdigital() && decoded++ < 16) {
            (void)std::static_pointer_cast<orv::model::Bsig>(s)->get_data();
        }
    }
    return 0;
}
