// libFuzzer target of the piscope text reader.
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "formats/piscope_reader.h"
#include "fuzz_file.h"
#include "model/signal_container.h"

// Undefined behaviour is a finding, not a line in the output.
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orv::fuzz::write_input(data, size, ".piscope");
    orv::model::SignalContainer c;
    try {
        orv::formats::read_piscope_file(path, c);
    } catch (const orv::Error&) {
    }
    return 0;
}
