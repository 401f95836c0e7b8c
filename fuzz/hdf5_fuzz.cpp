// libFuzzer target of the HDF5 reader. The reader follows what the file says: group and
// attribute layout, dataset shapes, chunk sizes and chunk addresses (compressed signals are
// read and inflated by our own code, straight from the chunk addresses). Any input either reads
// or fails with one of the application's errors; crashes, hangs, leaks and undefined behaviour
// are findings. Seeds: fuzz/make_hdf5_seeds.py (scripts/run-fuzz.sh makes them).
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "formats/hdf5_reader.h"
#include "fuzz_file.h"
#include "model/signal_container.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orv::fuzz::write_input(data, size, ".hdf5");
    orv::model::SignalContainer c;
    int ticks = 0;
    try {
        orv::formats::read_hdf5_file(
            path, c, [&ticks](const std::string&, std::int64_t, std::int64_t, bool) { ++ticks; });
    } catch (const orv::Error&) {
        // a clear error is the expected outcome for a damaged file
    }
    return 0;
}
