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
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/disk_space.h"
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

// What a temporary file of samples is for, in the texts of errors.
std::string samples_text(std::size_t bytes) {
    return fmt::format("keep {} of samples", byte_size_text(double(bytes)));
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

constexpr std::size_t kNanPiece = std::size_t{2} << 20;

} // namespace

// A file_range() mapping as the SIGBUS handler sees it. Entries are never freed (an entry of a
// mapping that is gone is marked free and used again), so the handler walks the list without a
// lock while mappings come and go.
struct detail::WatchedMapping {
    std::atomic<std::uintptr_t> begin{0}; // the mapped pages; 0 when free
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::uint64_t> file_start{0}; // the file's offset of `begin`
    std::atomic<int> fd{-1};
    std::atomic<bool> lost{false};   // a touch found a page the file no longer has
    std::atomic<bool> active{false}; // describes a live mapping
    std::atomic<bool> taken{false};  // belongs to a mapping (being filled in, live or going)
    WatchedMapping* next = nullptr;  // set before the entry is published, never changed
};

namespace {

std::atomic<detail::WatchedMapping*>& watched_head() {
    static std::atomic<detail::WatchedMapping*> head{nullptr};
    return head;
}

struct sigaction g_previous_bus {};
// A memory file of NaN that lost pages are mapped from (privately: writes stay in memory);
// -1 when it could not be made (lost pages then read as zeros).
int g_nan_fd = -1;
std::size_t g_page = 4096;

// Maps [from, to) (page-aligned) from the NaN file, or anonymous zeros without one. Only
// system calls: safe in a signal handler.
bool map_missing(std::uintptr_t from, std::uintptr_t to) {
    void* want = reinterpret_cast<void*>(from);
    const std::size_t length = to - from;
    void* p = g_nan_fd >= 0 ? ::mmap(want, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                                     g_nan_fd, 0)
                            : MAP_FAILED;
    if (p == MAP_FAILED) {
        // No NaN file, or no more mappings allowed: the rest reads as zeros, in one mapping.
        p = ::mmap(want, length, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    }
    return p != MAP_FAILED;
}

// Puts missing samples where a touch found a page of the mapping that the file no longer has.
// The part of the mapping past the file's current end is replaced a piece (kNanPiece) at a time
// around the touch; a page within the file (a read error of the disk) alone.
bool repair(detail::WatchedMapping& w, std::uintptr_t at) {
    const std::uintptr_t begin = w.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = w.end.load(std::memory_order_acquire);
    if (at < begin || at >= end) {
        return false;
    }
    struct stat st {};
    const std::uint64_t size =
        ::fstat(w.fd.load(std::memory_order_relaxed), &st) == 0 ? std::uint64_t(st.st_size) : 0;
    const std::uint64_t start = w.file_start.load(std::memory_order_relaxed);
    const std::uint64_t kept = (size + g_page - 1) / g_page * g_page; // the pages still there
    const std::uintptr_t lost_from =
        kept <= start ? begin : begin + std::min<std::uint64_t>(kept - start, end - begin);
    const std::uintptr_t page = at / g_page * g_page;
    std::uintptr_t from = page;
    std::uintptr_t to = page + g_page;
    if (at >= lost_from) {
        const std::uintptr_t piece = (at - begin) / kNanPiece * kNanPiece + begin;
        from = std::max(piece, lost_from);
        to = std::min(piece + kNanPiece, end);
    }
    w.lost.store(true, std::memory_order_release);
    return map_missing(from, to);
}

void on_bus_error(int sig, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    if (info != nullptr && info->si_code == BUS_ADRERR) {
        const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
        for (auto* w = watched_head().load(std::memory_order_acquire); w != nullptr; w = w->next) {
            if (w->active.load(std::memory_order_acquire) && repair(*w, at)) {
                errno = saved_errno; // the touch is made again and reads the new page
                return;
            }
        }
    }
    errno = saved_errno;
    // Not ours: whatever was there before decides.
    if ((g_previous_bus.sa_flags & SA_SIGINFO) != 0 && g_previous_bus.sa_sigaction != nullptr) {
        g_previous_bus.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
        g_previous_bus.sa_handler(sig);
        return;
    }
    // The default action: for a fault it comes when the touch is made again.
    ::signal(SIGBUS, SIG_DFL);
    if (info == nullptr || info->si_code <= 0) {
        ::raise(sig);
    }
}

void install_bus_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_page = page_size();
        const int fd = ::memfd_create("orvalis-missing-samples", MFD_CLOEXEC);
        if (fd >= 0 && ::ftruncate(fd, static_cast<off_t>(kNanPiece)) == 0) {
            void* p = ::mmap(nullptr, kNanPiece, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                // All bits set: a NaN wherever a double starts in it.
                std::memset(p, 0xff, kNanPiece);
                ::munmap(p, kNanPiece);
                g_nan_fd = fd;
            }
        }
        if (g_nan_fd < 0 && fd >= 0) {
            ::close(fd);
        }
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous_bus);
    });
}

// An entry of the handler's list for a new mapping.
detail::WatchedMapping* watch(std::uintptr_t begin, std::uintptr_t end, std::uint64_t file_start,
                              int fd) {
    install_bus_handler();
    detail::WatchedMapping* w = nullptr;
    for (auto* e = watched_head().load(std::memory_order_acquire); e != nullptr; e = e->next) {
        bool free = false;
        if (e->taken.compare_exchange_strong(free, true)) {
            w = e;
            break;
        }
    }
    if (w == nullptr) {
        w = new detail::WatchedMapping; // never freed: the handler may be reading it
        w->taken.store(true);
        w->next = watched_head().load();
        while (!watched_head().compare_exchange_weak(w->next, w)) {
        }
    }
    w->lost.store(false);
    w->fd.store(fd);
    w->file_start.store(file_start);
    w->begin.store(begin);
    w->end.store(end);
    w->active.store(true, std::memory_order_release);
    return w;
}

void unwatch(detail::WatchedMapping* w) {
    w->active.store(false, std::memory_order_release);
    w->begin.store(0);
    w->end.store(0);
    w->fd.store(-1);
    w->taken.store(false, std::memory_order_release);
}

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
    if (watched_ != nullptr) {
        unwatch(watched_);
    }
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
    return make_temporary(bytes, true);
}

std::shared_ptr<MappedMemory> MappedMemory::sparse_temporary(std::size_t bytes) {
    return make_temporary(bytes, false);
}

std::shared_ptr<MappedMemory> MappedMemory::make_temporary(std::size_t bytes, bool reserve) {
    const fs::path folder = temp_mapping_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        fail("cannot make the folder", folder, ec.value());
    }
    const std::size_t length = std::max(bytes, std::size_t{1});
    if (reserve) {
        // Before the file exists: nothing to undo when it does not fit.
        require_disk_space(folder, length, samples_text(bytes));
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
    if (reserve) {
        // Reserve the blocks now: writing a page of a sparse file on a full disk would end the
        // program with SIGBUS, far from here.
        if (const int err = ::posix_fallocate(file.fd, 0, static_cast<off_t>(length)); err != 0) {
            fail(fmt::format("cannot reserve {} bytes for samples in", length), folder, err);
        }
    } else if (::ftruncate(file.fd, static_cast<off_t>(length)) != 0) {
        fail(fmt::format("cannot make a file of {} bytes for samples in", length), folder, errno);
    }
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file.fd, 0);
    if (p == MAP_FAILED) {
        fail("cannot map a temporary file in", folder, errno);
    }
    log::get("memory")->debug("{} bytes of samples in a {}temporary file in {}", bytes,
                              reserve ? "" : "sparse ", folder.string());
    // The descriptor stays open for write().
    auto memory = std::shared_ptr<MappedMemory>(
        new MappedMemory(p, length, p, bytes, true, std::nullopt, file.fd));
    memory->reserved_.store(reserve);
    file.fd = -1;
    return memory;
}

std::shared_ptr<MappedMemory> MappedMemory::file_range(const fs::path& path, std::uint64_t offset,
                                                       std::size_t length) {
    auto file = std::make_unique<WatchedFile>(path);
    if (offset + length > file->size() || offset + length < offset) {
        throw OSError(fmt::format("bytes {} to {} lie past the end of '{}' ({} bytes)", offset,
                                  offset + length, path.string(), file->size()));
    }
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0) {
        fail("cannot read the size of", path, errno);
    }
    const std::uint64_t start = offset / page_size() * page_size();
    const std::size_t lead = static_cast<std::size_t>(offset - start);
    const std::size_t mapped = std::max(lead + length, std::size_t{1});
    // No reservation of memory for copies of pages not changed yet: a file larger than the
    // memory could not be mapped otherwise.
    void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_NORESERVE,
                     file->fd(), static_cast<off_t>(start));
    if (p == MAP_FAILED) {
        fail("cannot map", path, errno);
    }
    auto memory = std::shared_ptr<MappedMemory>(new MappedMemory(
        p, mapped, static_cast<char*>(p) + lead, length, false,
        FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}, -1));
    const auto first = reinterpret_cast<std::uintptr_t>(p);
    memory->watched_ = watch(first, first + mapped, start, file->fd());
    memory->file_end_ = offset + length;
    memory->file_ = std::move(file);
    return memory;
}

bool MappedMemory::writable() const {
    return reserved_.load();
}

void MappedMemory::reserve_all(std::string_view what) const {
    if (reserved_.load()) {
        return;
    }
    const fs::path folder = temp_mapping_folder();
    struct stat st {};
    const std::uint64_t held =
        ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
    const std::uint64_t missing = mapped_ > held ? mapped_ - held : 0;
    require_disk_space(folder, missing,
                       fmt::format("keep {} of {}", byte_size_text(double(size_)), what));
    if (const int err = ::posix_fallocate(fd_, 0, static_cast<off_t>(mapped_)); err != 0) {
        fail(fmt::format("cannot reserve {} bytes for samples in", mapped_), folder, err);
    }
    reserved_.store(true);
}

std::optional<std::string> MappedMemory::file_change() const {
    if (!file_) {
        return std::nullopt;
    }
    if (auto change = file_->change(file_end_)) {
        return change;
    }
    if (lost_pages()) {
        return fmt::format("'{}' was cut short and written again", file_->path().string());
    }
    return std::nullopt;
}

WatchedFile::WatchedFile(const fs::path& path)
    : path_(path)
    , fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) {
        fail("cannot open", path, errno);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        fail("cannot read the size of", path, err);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    mtime_sec_ = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    mtime_nsec_ = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
}

WatchedFile::~WatchedFile() {
    ::close(fd_);
}

std::optional<std::string> WatchedFile::change(std::uint64_t needed) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        return fmt::format("'{}' cannot be examined any more ({})", path_.string(),
                           std::strerror(errno));
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < needed) {
        return fmt::format("'{}' was cut from {} to {} bytes", path_.string(), size_, size);
    }
    if (size != size_ || st.st_mtim.tv_sec != mtime_sec_ || st.st_mtim.tv_nsec != mtime_nsec_) {
        return fmt::format("'{}' was written to", path_.string());
    }
    return std::nullopt;
}

bool MappedMemory::lost_pages() const {
    return watched_ != nullptr && watched_->lost.load(std::memory_order_acquire);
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
    if (!reserved_.load()) {
        require_disk_space(temp_mapping_folder(), length, samples_text(length));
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
