/*
 * Keeps one process-wide sample threshold in an atomic and derives from it whether a text file
 * opens before it is read.
 */
#include "formats/deferred_reading.h"

#include <algorithm>
#include <atomic>

namespace orv::formats {

namespace {

std::atomic<std::size_t> deferred_above{0}; // 0: none

} // namespace

void set_deferred_samples(std::optional<std::size_t> above) {
    // A given 0 is stored as 1, since 0 stands for none.
    deferred_above.store(above ? std::max<std::size_t>(*above, 1) : 0);
}

bool defers_text_file(std::uint64_t bytes) {
    const auto defer = deferred_samples();
    // With a threshold of 1000, a file of 8001 bytes defers and one of 8000 does not.
    return defer && bytes > *defer * sizeof(double);
}

std::optional<std::size_t> deferred_samples() {
    const std::size_t v = deferred_above.load();
    return v == 0 ? std::nullopt : std::optional<std::size_t>(v);
}

} // namespace orv::formats
