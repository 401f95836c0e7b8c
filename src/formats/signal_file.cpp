/*
 * Runs a reader on a new container and adds the file's size as text.
 */
#include "formats/signal_file.h"

#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "base/errors.h"
#include "base/log.h"

namespace orv::formats {

std::string human_readable_size(std::uint64_t bytes) {
    if (bytes < 1024) {
        return fmt::format("{:.2f} bytes", static_cast<double>(bytes));
    }
    // The switch to MB comes at 1000 KB, not 1024, which keeps the number below four digits:
    // 1,024,000 bytes are 1000 KB and give "0.98 MB".
    const double kb = static_cast<double>(bytes) / 1024.0;
    if (kb < 1000) {
        return fmt::format("{:.2f} KB", kb);
    }
    return fmt::format("{:.2f} MB", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

SignalFile::SignalFile(const Reader& reader, const std::string& filename, const Progress& f_update)
    : all_sig(std::make_shared<model::SignalContainer>()) {
    log::root()->info("Open {}", filename);
    // The reader runs before the size is asked for, so a missing file fails with the reader's own
    // error.
    reader(filename, *all_sig, f_update);
    std::error_code ec;
    const auto size = std::filesystem::file_size(filename, ec);
    if (ec) {
        throw OSError(fmt::format("[Errno {}] {}: '{}'", ec.value(), ec.message(), filename));
    }
    filesize = human_readable_size(size);
}

} // namespace orv::formats
