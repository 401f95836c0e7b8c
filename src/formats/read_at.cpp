/*
 * Reads byte ranges of a file at given offsets. The free read_at() loops over pread and reports
 * errno in its result, while InputFile owns the descriptor and turns such an error into an OSError
 * with the path.
 */
#include "formats/read_at.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"

namespace orv::formats {

ReadAtResult read_at(int fd, void* out, std::size_t n, std::uint64_t offset) {
    auto* to = static_cast<unsigned char*>(out);
    ReadAtResult result;
    while (result.size < n) {
        // Asks only for what is still missing: after 300 of 1000 bytes, the next call wants 700 at
        // offset + 300.
        const ssize_t got = ::pread(fd, to + result.size, n - result.size,
                                    static_cast<off_t>(offset + result.size));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Bytes read before the failure stay counted in size.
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

InputFile::InputFile(const std::string& path)
    : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        fail(errno);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(errno);
    }
    // Opening a directory read-only succeeds, so it is turned away here and not at the first read.
    if (S_ISDIR(st.st_mode)) {
        fail(EISDIR);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t InputFile::read_at(char* out, std::size_t n, std::uint64_t offset) const {
    const ReadAtResult r = formats::read_at(fd_, out, n, offset);
    if (r.error != 0) {
        fail(r.error);
    }
    return r.size;
}

void InputFile::fail(int err) const {
    throw OSError(fmt::format("[Errno {}] {}: '{}'", err, std::strerror(err), path_));
}

} // namespace orv::formats
