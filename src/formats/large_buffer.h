#pragma once
// Uninitialised storage for large sample arrays that readers fill once. Large blocks are mapped
// directly and marked for transparent huge pages, so that filling them costs one page fault per
// 2 MiB instead of one per 4 KiB (page faults on fresh memory dominate a fast reader's time).

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orv::formats {

// n doubles, not initialised. Fails with std::bad_alloc when the memory cannot be had.
std::shared_ptr<double[]> allocate_doubles(std::size_t n);
// n bytes, not initialised, in the same way.
std::shared_ptr<std::uint8_t[]> allocate_bytes(std::size_t n);

// n doubles, not initialised, on small pages: for storage that is filled in scattered places
// first (the samples a paint reads before the rest), where each touch of a huge page would clear
// 2 MiB. Fails with std::bad_alloc.
std::shared_ptr<double[]> allocate_doubles_scattered(std::size_t n);

} // namespace orv::formats
