#include "render/canvas.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace orv::render {

namespace {

#if defined(Q_OS_LINUX)
// Below this size the plain allocation is as quick.
constexpr std::size_t kLargeCanvas = std::size_t{8} << 20;

struct Mapping {
    void* address;
    std::size_t bytes;
};

void unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->address, mapping->bytes);
    delete mapping;
}

// A canvas in its own mapping with huge pages requested; null when it cannot be made.
QImage mapped_canvas(QSize size, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (depth <= 0 || size.width() <= 0 || size.height() <= 0) {
        return {};
    }
    // Lines padded to 32 bits, as QImage lays them out.
    const std::int64_t line = (static_cast<std::int64_t>(size.width()) * depth + 31) / 32 * 4;
    if (line > std::numeric_limits<int>::max()) {
        return {};
    }
    const auto bytes = static_cast<std::size_t>(line) * static_cast<std::size_t>(size.height());
    if (bytes < kLargeCanvas) {
        return {};
    }
    void* address =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED) {
        return {};
    }
    ::madvise(address, bytes, MADV_HUGEPAGE); // a hint: refused where huge pages are off
    auto* mapping = new Mapping{address, bytes};
    QImage canvas(static_cast<uchar*>(address), size.width(), size.height(), static_cast<int>(line),
                  format, &unmap, mapping);
    if (canvas.isNull()) {
        unmap(mapping);
    }
    return canvas;
}
#endif

} // namespace

QImage make_canvas(QSize size, QImage::Format format) {
#if defined(Q_OS_LINUX)
    QImage mapped = mapped_canvas(size, format);
    if (!mapped.isNull()) {
        return mapped;
    }
#endif
    return QImage(size, format);
}

} // namespace orv::render
