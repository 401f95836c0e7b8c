#pragma once
// The machine's physical memory, against which work that would allocate a great deal (samples,
// signals, names, per-signal structures) is checked before it starts: asking for more than the
// machine has either fails half-way or drives the system into swapping and the out-of-memory
// killer.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv {

// The size of the physical memory in bytes; 0 when the system does not tell it.
std::uint64_t physical_memory_bytes();

// Whether `bytes` (a double, so that no product of counts overflows) could be held: false
// only when it exceeds the physical memory. When the memory size is unknown, true.
bool fits_in_memory(double bytes);

// Throws ValueError "<what> needs <size> of memory, more than this machine has (<size>)" when
// `bytes` does not fit in memory; `what` names the file or the part of it ("the CSV file's
// 10,000,000 columns").
void require_memory(double bytes, std::string_view what);

// A text for a size in bytes: "812 bytes", "4.2 MB", "12.0 GB".
std::string byte_size_text(double bytes);

// For tests: while one lives, the physical memory is taken to be `bytes`.
class ScopedPhysicalMemory {
public:
    explicit ScopedPhysicalMemory(std::uint64_t bytes);
    ~ScopedPhysicalMemory();
    ScopedPhysicalMemory(const ScopedPhysicalMemory&) = delete;
    ScopedPhysicalMemory& operator=(const ScopedPhysicalMemory&) = delete;

private:
    std::uint64_t previous_;
};

} // namespace orv
