#include "formats/read_at.h"

#include <cerrno>

#include <unistd.h>

namespace orv::formats {

ReadAtResult read_at(int fd, void* out, std::size_t n, std::uint64_t offset) {
    auto* to = static_cast<unsigned char*>(out);
    ReadAtResult result;
    while (result.size < n) {
        const ssize_t got = ::pread(fd, to + result.size, n - result.size,
                                    static_cast<off_t>(offset + result.size));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        result.size += static_cast<std::size_t>(got);
    }
    return result;
}

} // namespace orv::formats
