#pragma once
// The space of the file system a file goes to, checked before the program reserves or writes
// much there: a file on a full disk is left cut short, and reserving a whole disk breaks every
// other program that writes to it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace orv {

struct DiskSpace {
    std::uint64_t total = 0;     // the file system's size in bytes
    std::uint64_t available = 0; // what this process may still write there
};

// The space of the file system holding `path` (a file or a folder; a path that does not exist
// yet is asked of its nearest existing folder); none when the system does not tell.
std::optional<DiskSpace> disk_space(const std::filesystem::path& path);

// What a write must leave free on a file system of `total` bytes: 10 % of it or 1 GiB,
// whichever is less.
std::uint64_t disk_margin(std::uint64_t total);

// Throws OSError "cannot <what> in '<folder>': <size> needed, <size> free (<size> must stay
// free)" when writing `bytes` more to the file system of `folder` would leave less than its
// margin. Nothing is checked when the system does not tell the space.
void require_disk_space(const std::filesystem::path& folder, std::uint64_t bytes,
                        std::string_view what);

// For tests: while one lives, every file system is taken to have this space.
class ScopedDiskSpace {
public:
    explicit ScopedDiskSpace(DiskSpace space);
    ~ScopedDiskSpace();
    ScopedDiskSpace(const ScopedDiskSpace&) = delete;
    ScopedDiskSpace& operator=(const ScopedDiskSpace&) = delete;

private:
    std::optional<DiskSpace> previous_;
};

} // namespace orv
