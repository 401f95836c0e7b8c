#include "base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"

namespace orv {

namespace {

constexpr std::size_t buffer_size = 1 << 20;

std::string errno_text(int err) {
    return std::string("[Errno ") + std::to_string(err) + "] " + std::strerror(err);
}

// The permissions a newly created file gets: those of the file being replaced, or the
// usual ones under the process's umask.
mode_t new_file_mode(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path target)
    : target_(std::move(target)) {
    std::filesystem::path dir = target_.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    std::string pattern = (dir / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        const int err = errno;
        throw OSError(errno_text(err) + ": '" + target_.string() + "'");
    }
    temp_ = pattern;
    open_ = true;
    ::fchmod(fd_, new_file_mode(target_));
    buffer_.reserve(buffer_size);
}

AtomicFile::~AtomicFile() {
    if (!committed_) {
        discard();
    }
}

void AtomicFile::fail(const std::string& what, int err) {
    discard();
    throw OSError(errno_text(err) + ": " + what + " '" + target_.string() + "'");
}

void AtomicFile::write_all(const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("cannot write", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void AtomicFile::flush_buffer() {
    write_all(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) {
        throw OSError("write to a closed file '" + target_.string() + "'");
    }
    if (buffer_.size() + bytes.size() > buffer_size) {
        flush_buffer();
        if (bytes.size() > buffer_size) {
            write_all(bytes.data(), bytes.size());
            return;
        }
    }
    buffer_.append(bytes);
}

void AtomicFile::release_descriptor() {
    if (fd_ >= 0) {
        flush_buffer();
        if (::close(fd_) != 0) {
            const int err = errno;
            fd_ = -1;
            fail("cannot close", err);
        }
        fd_ = -1;
    }
}

void AtomicFile::commit() {
    if (committed_ || !open_) {
        throw OSError("file already closed '" + target_.string() + "'");
    }
    if (fd_ >= 0) {
        flush_buffer();
    } else {
        // Written by name through another library: reopen to sync it.
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot reopen", errno);
        }
    }
    if (::fsync(fd_) != 0) {
        fail("cannot sync", errno);
    }
    if (::close(fd_) != 0) {
        const int err = errno;
        fd_ = -1;
        fail("cannot close", err);
    }
    fd_ = -1;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("cannot replace", errno);
    }
    committed_ = true;
    open_ = false;
    // Make the rename itself durable; a failure here no longer endangers any data.
    std::filesystem::path dir = target_.parent_path();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (open_) {
        ::unlink(temp_.c_str());
        open_ = false;
    }
    buffer_.clear();
}

} // namespace orv
