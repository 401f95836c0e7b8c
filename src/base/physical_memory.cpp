#include "base/physical_memory.h"

#include <unistd.h>

namespace orv {

std::uint64_t physical_memory_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool fits_in_memory(double bytes) {
    const std::uint64_t physical = physical_memory_bytes();
    return physical == 0 || !(bytes > static_cast<double>(physical));
}

} // namespace orv
