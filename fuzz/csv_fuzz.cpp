// libFuzzer target of the CSV reader: any input either reads or fails with one of the
// application's errors; crashes, hangs, leaks and undefined behaviour are findings. The
// two-thread threshold is lowered to 16 bytes, so that inputs of fuzzing size are also parsed
// by two threads (a pure-ASCII input without quotes takes that path).
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "formats/csv_reader.h"
#include "fuzz_file.h"
#include "model/signal_container.h"

// Undefined behaviour is a finding, not a line in the output.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orv::fuzz::write_input(data, size, ".csv");
    orv::model::SignalContainer c;
    try {
        orv::formats::read_csv_file_with(path, c, {}, orv::formats::CsvReadOptions{16});
    } catch (const orv::Error&) {
        // a clear error is the expected outcome for malformed input
    }
    return 0;
}
