/*
 * Hands out sample storage as shared pointers whose deleter matches how the block was obtained.
 * Blocks under 4 MiB come from new[], larger ones from an anonymous mapping trimmed to huge-page
 * borders. The scattered variant maps at every size and skips the alignment.
 */
#include "formats/large_buffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace orv::formats {

namespace {

constexpr std::size_t huge_page = std::size_t(2) << 20;
// Below this a plain allocation is as good.
constexpr std::size_t map_threshold = std::size_t(4) << 20;

std::size_t round_up(std::size_t v, std::size_t to) {
    return (v + to - 1) / to * to;
}

template <class T>
std::shared_ptr<T[]> allocate(std::size_t n) {
    // Rounding up adds less than one huge page and the spare adds one more, so with this bound no
    // size below can wrap.
    if (n > (SIZE_MAX - 2 * huge_page) / sizeof(T)) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = n * sizeof(T);
    if (bytes < map_threshold) {
        return std::shared_ptr<T[]>(new T[n]);
    }
    // Map one huge page more than needed and trim, so the block starts on a huge-page border.
    const std::size_t length = round_up(bytes, huge_page);
    // 1,000,000 doubles are 8,000,000 bytes: length becomes 8 MiB and mapped 10 MiB.
    const std::size_t mapped = length + huge_page;
    void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = round_up(start, huge_page);
    // A base 1 MiB past a border loses 1 MiB here and 1 MiB at the end; an aligned base loses only
    // the spare 2 MiB at the end.
    if (aligned > start) {
        ::munmap(base, aligned - start);
    }
    const std::uintptr_t end = start + mapped;
    if (end > aligned + length) {
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    auto* p = reinterpret_cast<T*>(aligned);
    ::madvise(p, length, MADV_HUGEPAGE);
    // munmap needs the trimmed length, so the deleter carries it.
    return std::shared_ptr<T[]>(p, [length](T* q) { ::munmap(q, length); });
}

} // namespace

std::shared_ptr<double[]> allocate_doubles(std::size_t n) {
    return allocate<double>(n);
}

std::shared_ptr<std::uint8_t[]> allocate_bytes(std::size_t n) {
    return allocate<std::uint8_t>(n);
}

std::shared_ptr<double[]> allocate_doubles_scattered(std::size_t n) {
    if (n > (SIZE_MAX - huge_page) / sizeof(double)) {
        throw std::bad_alloc();
    }
    // mmap rejects a length of zero, so n = 0 still maps one byte's page.
    const std::size_t length = std::max<std::size_t>(n * sizeof(double), 1);
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        throw std::bad_alloc();
    }
#ifdef MADV_NOHUGEPAGE
    ::madvise(base, length, MADV_NOHUGEPAGE);
#endif
    return std::shared_ptr<double[]>(static_cast<double*>(base),
                                     [length](double* q) { ::munmap(q, length); });
}

} // namespace orv::formats
