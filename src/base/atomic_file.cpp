#include "base/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/mapped_memory.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t buffer_size = 1 << 20;
// As many links as the kernel follows in one path.
constexpr int max_links = 40;

std::string errno_text(int err) {
    return std::string("[Errno ") + std::to_string(err) + "] " + std::strerror(err);
}

// The permissions a newly created file gets: those of the file being replaced, or the
// usual ones under the process's umask.
mode_t new_file_mode(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a path leads to once every symbolic link along its last part is followed (also a
// dangling link: writing creates the file it names).
fs::path follow_links(fs::path path) {
    for (int hops = 0; hops < max_links; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) {
            return path;
        }
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) {
            return path;
        }
        path = link.is_absolute() ? link : (path.parent_path() / link).lexically_normal();
    }
    throw OSError(errno_text(ELOOP) + ": '" + path.string() + "'");
}

// A folder that does not let us make a file in it (but may let us write its files).
bool folder_refuses(int err) {
    return err == EACCES || err == EPERM;
}

} // namespace

AtomicFile::AtomicFile(fs::path target)
    : target_(follow_links(std::move(target))) {
    fs::path dir = target_.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    std::string pattern = (dir / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        const int err = errno;
        if (folder_refuses(err) && is_mapped_file(target_)) {
            // The samples on screen are read from this very file: writing it in place would
            // change them under the save that is reading them.
            throw OSError(errno_text(err) + ": '" + target_.string() +
                          "': its folder is not writable and the file cannot be written in "
                          "place while its samples are open from it; save to another folder");
        }
        if (!folder_refuses(err) || !open_in_place()) {
            throw OSError(errno_text(err) + ": '" + target_.string() + "'");
        }
        log::get("file")->info("{} is written in place, its folder is not writable: this save is "
                               "not atomic",
                               target_.string());
    } else {
        temp_ = pattern;
        ::fchmod(fd_, new_file_mode(target_));
    }
    open_ = true;
    buffer_.reserve(buffer_size);
}

bool AtomicFile::open_in_place() {
    struct stat st {};
    if (::stat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    // Not truncated yet: until the first bytes leave the buffer the old content is intact.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    temp_ = target_;
    in_place_ = true;
    return true;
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
        written_ += static_cast<std::size_t>(n);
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
        released_ = true;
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
    // In place, the old content may be longer than the new one.
    if (in_place_ && !released_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
        fail("cannot cut", errno);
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
    if (!in_place_ && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail("cannot replace", errno);
    }
    committed_ = true;
    open_ = false;
    if (in_place_) {
        return;
    }
    // Make the rename itself durable; a failure here no longer endangers any data.
    const fs::path dir = target_.parent_path();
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
        if (!in_place_) {
            ::unlink(temp_.c_str());
        } else if (written_ > 0 || released_) {
            log::get("file")->error("{} was left part-written: the save in place did not finish",
                                    target_.string());
        }
        open_ = false;
    }
    buffer_.clear();
}

} // namespace orv
