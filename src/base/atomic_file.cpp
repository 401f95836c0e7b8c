#include "base/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/disk_space.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/mapped_memory.h"
#include "base/physical_memory.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t buffer_size = 1 << 20;
// As many links as the kernel follows in one path.
constexpr int max_links = 40;

std::string errno_text(int err) {
    return std::string("[Errno ") + std::to_string(err) + "] " + std::strerror(err);
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// The folder `path` names its file in, with every link and ".." resolved by the system.
fs::path real_folder(const fs::path& path, const fs::path& asked) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real == nullptr) {
        throw OSError(errno_text(errno) + ": cannot save " + quoted(asked) + ": its folder " +
                      quoted(dir) + " cannot be reached");
    }
    fs::path out(real);
    std::free(real);
    return out;
}

// The file `asked` leads to, as opening it would find it: a link is read relative to the real
// folder it lives in (not to the path's spelling, which may pass through links to folders and
// ".."), and a dangling link leads to the file it names.
fs::path resolve_target(const fs::path& asked) {
    fs::path path = asked;
    for (int hops = 0;; ++hops) {
        const fs::path name = path.filename();
        if (name.empty() || name == "." || name == "..") {
            throw OSError(errno_text(EISDIR) + ": cannot save " + quoted(asked) +
                          ": the name is that of a folder");
        }
        const fs::path here = real_folder(path, asked) / name;
        struct stat st {};
        if (::lstat(here.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                return here;
            }
            throw OSError(errno_text(errno) + ": cannot save " + quoted(asked) + " (" +
                          quoted(here) + ")");
        }
        if (!S_ISLNK(st.st_mode)) {
            return here;
        }
        if (hops == max_links) {
            throw OSError(errno_text(ELOOP) + ": cannot save " + quoted(asked) +
                          ": its links lead in a circle (or through more than " +
                          std::to_string(max_links) + " links)");
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(here, ec);
        if (ec) {
            throw OSError(errno_text(ec.value()) + ": cannot read the link " + quoted(here));
        }
        path = link.is_absolute() ? link : here.parent_path() / link;
    }
}

// A folder that does not let us make a file in it (but may let us write its files).
bool folder_refuses(int err) {
    return err == EACCES || err == EPERM;
}

// Gives the new file `fd` the owner, group and permission bits of the file it replaces, as far
// as the process may: a user who may not give a file away still keeps a group they belong to.
void keep_owner_and_mode(int fd, const struct stat& old, const fs::path& target) {
    struct stat mine {};
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        const bool group = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
        log::get("file")->info("{} now belongs to this user{}, no longer to user {} and group {}",
                               target.string(), group ? " (its group is kept)" : "", old.st_uid,
                               old.st_gid);
    }
    // After the owner: giving a file away clears its set-user and set-group bits.
    ::fchmod(fd, old.st_mode & 07777);
}

// The permission bits of a new file under the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

fs::path temporary_folder() {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : dir;
}

} // namespace

AtomicFile::AtomicFile(fs::path target)
    : target_(resolve_target(target)) {
    struct stat old {};
    const bool replaces = ::stat(target_.c_str(), &old) == 0;
    if (replaces && S_ISDIR(old.st_mode)) {
        throw OSError(errno_text(EISDIR) + ": cannot save " + quoted(target_) + ": it is a folder");
    }
    if (replaces && !S_ISREG(old.st_mode)) {
        throw OSError("cannot save " + quoted(target_) +
                      ": it is not a regular file, only those are replaced");
    }
    std::string pattern =
        (target_.parent_path() / ("." + target_.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ >= 0) {
        temp_ = pattern;
        if (replaces) {
            keep_owner_and_mode(fd_, old, target_);
        } else {
            ::fchmod(fd_, new_file_mode());
        }
    } else {
        const int err = errno;
        if (!folder_refuses(err) || !replaces) {
            throw OSError(errno_text(err) + ": " + quoted(target_));
        }
        if (is_mapped_file(target_)) {
            // The samples on screen are read from this very file: writing it in place would
            // change them under the view that shows them.
            throw OSError(errno_text(err) + ": " + quoted(target_) +
                          ": its folder is not writable and the file cannot be written in "
                          "place while its samples are open from it; save to another folder");
        }
        open_in_place(err);
    }
    open_ = true;
    buffer_.reserve(buffer_size);
}

void AtomicFile::open_in_place(int folder_error) {
    // Not cut yet: the old content stays intact until the new one is complete and fits.
    target_fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target_fd_ < 0) {
        throw OSError(errno_text(folder_error) + ": " + quoted(target_));
    }
    const fs::path folder = temporary_folder();
    std::string pattern = (folder / (target_.filename().string() + ".new-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
        const int err = errno;
        ::close(target_fd_);
        target_fd_ = -1;
        throw OSError(errno_text(err) + ": cannot save " + quoted(target_) +
                      ": its folder is not writable, and its new content cannot be held in " +
                      quoted(folder) + " before it is written in place");
    }
    temp_ = pattern;
    in_place_ = true;
    log::get("file")->info("{} is written in place, its folder is not writable: this save is "
                           "not atomic",
                           target_.string());
}

AtomicFile::~AtomicFile() {
    if (!committed_) {
        discard();
    }
}

void AtomicFile::fail(const std::string& what, int err) {
    discard();
    if (in_place_) {
        // Before the copy over the target, only the held file is written.
        throw OSError(errno_text(err) + ": " + what + " " + quoted(temp_) +
                      ", which holds the new content of " + quoted(target_) +
                      "; the file is unchanged");
    }
    throw OSError(errno_text(err) + ": " + what + " " + quoted(target_));
}

void AtomicFile::write_all(const char* p, std::size_t left) {
    if (in_place_ && left > 0) {
        // The held content must not fill the temporary folder's disk either.
        try {
            require_disk_space(temp_.parent_path(), left,
                               "hold the new content of " + quoted(target_) +
                                   " (its own folder is not writable)");
        } catch (...) {
            discard();
            throw;
        }
    }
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
        throw OSError("write to a closed file " + quoted(target_));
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
        throw OSError("file already closed " + quoted(target_));
    }
    if (fd_ >= 0) {
        flush_buffer();
    } else {
        // Written by name through another library: reopen to sync (in place: to copy) it.
        fd_ = ::open(temp_.c_str(), (in_place_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd_ < 0) {
            fail("cannot reopen", errno);
        }
    }
    if (in_place_) {
        commit_in_place();
        return;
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
    const int dfd = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void AtomicFile::commit_in_place() {
    struct stat held {};
    struct stat old {};
    if (::fstat(fd_, &held) != 0 || ::fstat(target_fd_, &old) != 0) {
        fail_in_place("cannot measure", errno, false);
    }
    const auto size = static_cast<std::uint64_t>(held.st_size);
    const auto old_size = static_cast<std::uint64_t>(old.st_size);
    // What the old file already has on the disk (less than its length where it has holes).
    const std::uint64_t kept = std::min(old_size, static_cast<std::uint64_t>(old.st_blocks) * 512);
    try {
        require_disk_space(target_.parent_path(), size > kept ? size - kept : 0,
                           "write the new content of " + quoted(target_) + " over the old one");
    } catch (const OSError& e) {
        discard();
        throw OSError(std::string(e.what()) + "; its folder is not writable, so it would be "
                                              "written in place: the file is unchanged");
    }
    if (size > old_size &&
        ::fallocate(target_fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        // The disk is fuller than it said: give back what was reserved, keep the old content.
        const int err = errno;
        (void)::ftruncate(target_fd_, static_cast<off_t>(old_size));
        fail_in_place("cannot reserve " + byte_size_text(double(size)) + " for", err, false);
    }
    // From the first byte written on, a failure leaves the target damaged.
    buffer_.resize(buffer_size);
    std::uint64_t at = 0;
    while (at < size) {
        const ssize_t n =
            ::pread(fd_, buffer_.data(),
                    static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, size - at)),
                    static_cast<off_t>(at));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            fail_in_place("cannot read back the new content of", n < 0 ? errno : EIO, at > 0);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::pwrite(target_fd_, buffer_.data() + done, static_cast<std::size_t>(n - done),
                         static_cast<off_t>(at) + done);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail_in_place("cannot write in place", errno, true);
            }
            done += w;
        }
        at += static_cast<std::uint64_t>(n);
    }
    buffer_.clear();
    if (::ftruncate(target_fd_, static_cast<off_t>(size)) != 0) {
        fail_in_place("cannot cut to its new length", errno, true);
    }
    if (::fsync(target_fd_) != 0) {
        fail_in_place("cannot sync", errno, true);
    }
    const int closed = ::close(target_fd_);
    target_fd_ = -1;
    if (closed != 0) {
        fail_in_place("cannot close", errno, true);
    }
    discard();
    committed_ = true;
}

void AtomicFile::fail_in_place(const std::string& what, int err, bool target_touched) {
    if (!target_touched) {
        discard();
        throw OSError(errno_text(err) + ": " + what + " " + quoted(target_) +
                      "; the file is unchanged");
    }
    // The held content is now the only complete copy of the new file: it stays.
    ::close(fd_);
    fd_ = -1;
    if (target_fd_ >= 0) {
        ::close(target_fd_);
        target_fd_ = -1;
    }
    open_ = false;
    buffer_.clear();
    const std::string message = errno_text(err) + ": " + what + " " + quoted(target_) +
                                ": the save in place stopped part-way and the file may be "
                                "damaged; its new content is kept in " +
                                quoted(temp_);
    log::get("file")->error("{}", message);
    throw OSError(message);
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (target_fd_ >= 0) {
        ::close(target_fd_);
        target_fd_ = -1;
    }
    if (open_) {
        ::unlink(temp_.c_str());
        open_ = false;
    }
    buffer_.clear();
}

} // namespace orv
