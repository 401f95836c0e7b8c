#pragma once
// The machine's physical memory, against which work that would allocate a great many samples
// is checked before it starts: asking for more than the machine has either fails half-way or
// drives the system into swapping and the out-of-memory killer.

#include <cstdint>

namespace orv {

// The size of the physical memory in bytes; 0 when the system does not tell it.
std::uint64_t physical_memory_bytes();

// Whether `bytes` (a double, so that no product of counts overflows) could be held: false
// only when it exceeds the physical memory. When the memory size is unknown, true.
bool fits_in_memory(double bytes);

} // namespace orv
