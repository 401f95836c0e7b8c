#pragma once
// The result of reading one file: its signals and its size in human-readable form.

#include <cstdint>
#include <memory>
#include <string>

#include "formats/file_ext.h"
#include "model/signal_container.h"

namespace orv::formats {

// "1023.00 bytes", "1.50 KB", "0.98 MB".
std::string human_readable_size(std::uint64_t bytes);

class SignalFile {
public:
    // Logs "Open <filename>" at info level, runs the reader on a fresh container and records
    // the file's size. Reader failures propagate unchanged; a file whose size cannot be
    // examined afterwards fails with OSError.
    SignalFile(const Reader& reader, const std::string& filename, const Progress& f_update);

    std::shared_ptr<model::SignalContainer> all_sig;
    std::string filesize;
};

} // namespace orv::formats
