#include "base/mapped_memory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <QStandardPaths>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/errors.h"
#include "base/log.h"
#include "base/physical_memory.h"
#include "base/product.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr char kPrefix[] = "orvalis-";
constexpr char kSuffix[] = ".samples";

[[noreturn]] void fail(const std::string& what, const fs::path& path, int err) {
    throw OSError(
        fmt::format("[Errno {}] {}: {} '{}'", err, std::strerror(err), what, path.string()));
}

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Closes a descriptor on every path out of a function.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The files mapped by file_range(), by device and inode, with a count per mapping.
std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}
std::vector<std::pair<std::uint64_t, std::uint64_t>>& registry() {
    static std::vector<std::pair<std::uint64_t, std::uint64_t>> files;
    return files;
}

std::atomic<std::size_t> threshold_override{0};

// Makes an unnamed file in the folder; where the file system cannot, a named one that the
// caller removes once it is mapped (its path returned).
int make_temp_file(const fs::path& folder, fs::path& named) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        fail("cannot make a temporary file in", folder, errno);
    }
#endif
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        named = folder / fmt::format("{}{}-{}{}", kPrefix, ::getpid(), counter++, kSuffix);
        const int fd = ::open(named.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            fail("cannot make a temporary file", named, errno);
        }
    }
    fail("cannot make a temporary file", named, EEXIST);
}

} // namespace

MappedMemory::MappedMemory(void* base, std::size_t mapped, void* data, std::size_t size,
                           bool shared, std::optional<FileId> file_id, int fd)
    : base_(base)
    , mapped_(mapped)
    , data_(data)
    , size_(size)
    , shared_(shared)
    , file_id_(file_id)
    , fd_(fd) {
    if (file_id_) {
        const std::lock_guard lock(registry_mutex());
        registry().emplace_back(file_id_->device, file_id_->inode);
    }
}

MappedMemory::~MappedMemory() {
    if (base_ != nullptr) {
        ::munmap(base_, mapped_);
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (file_id_) {
        const std::lock_guard lock(registry_mutex());
        auto& files = registry();
        const auto it =
            std::find(files.begin(), files.end(), std::pair{file_id_->device, file_id_->inode});
        if (it != files.end()) {
            files.erase(it);
        }
    }
}

std::shared_ptr<MappedMemory> MappedMemory::temporary(std::size_t bytes) {
    const fs::path folder = temp_mapping_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        fail("cannot make the folder", folder, ec.value());
    }
    fs::path named;
    Descriptor file{make_temp_file(folder, named)};
    // The name, if any, goes as soon as the mapping holds the file.
    struct Unlink {
        const fs::path& path;
        ~Unlink() {
            if (!path.empty()) {
                ::unlink(path.c_str());
            }
        }
    } unlink_after{named};
    const std::size_t length = std::max(bytes, std::size_t{1});
    // Reserve the blocks now: writing a page of a sparse file on a full disk would end the
    // program with SIGBUS, far from here.
    if (const int err = ::posix_fallocate(file.fd, 0, static_cast<off_t>(length)); err != 0) {
        fail(fmt::format("cannot reserve {} bytes for samples in", length), folder, err);
    }
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (p == MAP_FAILED) {
        fail("cannot map a temporary file in", folder, errno);
    }
    log::get("memory")->debug("{} bytes of samples in a temporary file in {}", bytes,
                              folder.string());
    // The descriptor stays open for write().
    auto memory = std::shared_ptr<MappedMemory>(
        new MappedMemory(p, length, p, bytes, true, std::nullopt, file.fd));
    file.fd = -1;
    return memory;
}

std::shared_ptr<MappedMemory> MappedMemory::file_range(const fs::path& path, std::uint64_t offset,
                                                       std::size_t length) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        fail("cannot open", path, errno);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        fail("cannot read the size of", path, errno);
    }
    if (offset + length > static_cast<std::uint64_t>(st.st_size) || offset + length < offset) {
        throw OSError(fmt::format("bytes {} to {} lie past the end of '{}' ({} bytes)", offset,
                                  offset + length, path.string(), st.st_size));
    }
    const std::uint64_t start = offset / page_size() * page_size();
    const std::size_t lead = static_cast<std::size_t>(offset - start);
    const std::size_t mapped = std::max(lead + length, std::size_t{1});
    // No reservation of memory for copies of pages not changed yet: a file larger than the
    // memory could not be mapped otherwise.
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_NORESERVE, file.fd,
                     static_cast<off_t>(start));
    if (p == MAP_FAILED) {
        fail("cannot map", path, errno);
    }
    return std::shared_ptr<MappedMemory>(new MappedMemory(
        p, mapped, static_cast<char*>(p) + lead, length, false,
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}));
}

void MappedMemory::write(std::size_t offset, const void* bytes, std::size_t length) const {
    if (offset > size_ || length > size_ - offset) {
        throw ValueError(fmt::format("bytes {} to {} lie outside the {} bytes of a mapping", offset,
                                     offset + length, size_));
    }
    if (fd_ < 0) {
        std::memcpy(static_cast<char*>(data_) + offset, bytes, length);
        return;
    }
    const auto* from = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t n = ::pwrite(fd_, from, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail("cannot write samples to a temporary file in", temp_mapping_folder(),
                 n < 0 ? errno : EIO);
        }
        from += n;
        offset += static_cast<std::size_t>(n);
        length -= static_cast<std::size_t>(n);
    }
}

void MappedMemory::release(std::size_t offset, std::size_t length) const {
    if (offset >= size_) {
        return;
    }
    length = std::min(length, size_ - offset);
    // Whole pages inside the range only: a page shared with the neighbouring range stays.
    const auto begin = reinterpret_cast<std::uintptr_t>(data_) + offset;
    const auto end = begin + length;
    const std::uintptr_t first = (begin + page_size() - 1) / page_size() * page_size();
    const std::uintptr_t last = end / page_size() * page_size();
    if (last <= first) {
        return;
    }
    auto* p = reinterpret_cast<void*>(first);
    if (shared_) {
        // Written pages reach the file before they leave; then they can be dropped.
        ::msync(p, last - first, MS_SYNC);
        ::madvise(p, last - first, MADV_DONTNEED);
    } else {
        // A private mapping would lose its changed pages to MADV_DONTNEED: only ask the
        // system to page out what it can take back from the file.
#ifdef MADV_COLD
        ::madvise(p, last - first, MADV_COLD);
#endif
    }
}

fs::path temp_mapping_folder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        cache = QStringLiteral("/var/tmp");
    }
    return fs::path(cache.toStdString()) / fmt::format("{}", product::application_name) / "mapped";
}

int remove_stale_temp_mappings() {
    const fs::path folder = temp_mapping_folder();
    std::error_code ec;
    int removed = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
            continue;
        }
        const std::string rest = name.substr(std::strlen(kPrefix));
        const pid_t pid = static_cast<pid_t>(std::atol(rest.c_str()));
        const bool alive = pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
        if (alive) {
            continue;
        }
        std::error_code remove_error;
        if (fs::remove(it->path(), remove_error)) {
            ++removed;
        }
    }
    if (removed > 0) {
        log::get("memory")->info("removed {} temporary sample files left by an earlier run in {}",
                                 removed, folder.string());
    }
    return removed;
}

bool is_mapped_file(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    const std::lock_guard lock(registry_mutex());
    const auto& files = registry();
    return std::find(files.begin(), files.end(),
                     std::pair{static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino)}) != files.end();
}

std::size_t large_buffer_threshold() {
    if (const std::size_t v = threshold_override.load(); v != 0) {
        return v;
    }
    if (const char* text = std::getenv("ORVALIS_LARGE_SAMPLES_BYTES"); text != nullptr) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (end != text && *end == '\0' && v > 0) {
            return static_cast<std::size_t>(v);
        }
    }
    const std::uint64_t memory = physical_memory_bytes();
    return memory == 0 ? std::size_t{1} << 30 : static_cast<std::size_t>(memory / 4);
}

void set_large_buffer_threshold(std::optional<std::size_t> bytes) {
    threshold_override.store(bytes ? std::max<std::size_t>(*bytes, 1) : 0);
}

void will_need(std::span<const MemoryRange> ranges) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uintptr_t first = 0;
    std::uintptr_t end = 0; // the run of pages asked next
    const auto ask = [&] {
        if (end > first) {
            (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_WILLNEED);
        }
    };
    for (const MemoryRange& r : ranges) {
        if (r.bytes == 0) {
            continue;
        }
        const auto b = reinterpret_cast<std::uintptr_t>(r.begin) / page * page;
        const auto e = reinterpret_cast<std::uintptr_t>(r.begin) + r.bytes;
        if (b <= end && e >= first && end > first) {
            first = std::min(first, b);
            end = std::max(end, e);
            continue;
        }
        ask();
        first = b;
        end = e;
    }
    ask();
}

} // namespace orv
