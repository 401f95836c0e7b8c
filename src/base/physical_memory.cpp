/*
 * Compares a wanted allocation with the machine's memory and words the refusal. The checks go
 * through physical_memory_bytes(), which prefers the process-wide g_assumed to the system's
 * answer. A ScopedPhysicalMemory sets that value and puts the old one back when it ends.
 */
#include "base/physical_memory.h"

#include <atomic>

#include <fmt/format.h>
#include <unistd.h>

#include "base/errors.h"

namespace orv {

namespace {

// 0: ask the system.
std::atomic<std::uint64_t> g_assumed{0};

} // namespace

std::uint64_t physical_memory_bytes() {
    if (const std::uint64_t assumed = g_assumed.load(std::memory_order_relaxed); assumed != 0) {
        return assumed;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return 0;
    }
    // Widened before multiplying: 4,194,304 pages of 4096 bytes are 17,179,869,184, too much for a
    // 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool fits_in_memory(double bytes) {
    const std::uint64_t physical = physical_memory_bytes();
    return physical == 0 || !(bytes > static_cast<double>(physical));
}

std::string byte_size_text(double bytes) {
    if (!(bytes >= 1000.0)) {
        return fmt::format("{:.0f} bytes", bytes);
    }
    // Decimal units: 4,200,000 is divided by 1000 twice and gives "4.2 MB". Beyond EB the number
    // just grows.
    static constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t u = 0;
    bytes /= 1000.0;
    while (bytes >= 1000.0 && u + 1 < std::size(units)) {
        bytes /= 1000.0;
        ++u;
    }
    return fmt::format("{:.1f} {}", bytes, units[u]);
}

void require_memory(double bytes, std::string_view what) {
    if (!fits_in_memory(bytes)) {
        throw ValueError(fmt::format("{} needs {} of memory, more than this machine has ({})", what,
                                     byte_size_text(bytes),
                                     byte_size_text(double(physical_memory_bytes()))));
    }
}

// exchange() keeps the value in force before, so nested objects restore it when destroyed in
// reverse order; 0 brings back the system's answer.
ScopedPhysicalMemory::ScopedPhysicalMemory(std::uint64_t bytes)
    : previous_(g_assumed.exchange(bytes)) {}

ScopedPhysicalMemory::~ScopedPhysicalMemory() {
    g_assumed.store(previous_);
}

} // namespace orv
