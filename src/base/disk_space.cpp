/*
 * Answers how much room the file system under a path has and refuses a write that would eat into
 * its reserve. require_disk_space() asks disk_space(), takes the reserve from disk_margin() and
 * throws when too little is left. A space assumed through ScopedDiskSpace is shared by all threads
 * under one mutex and replaces the system's answer.
 */
#include "base/disk_space.h"

#include <mutex>

#include <fmt/format.h>
#include <sys/statvfs.h>

#include "base/errors.h"
#include "base/physical_memory.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::optional<DiskSpace> g_assumed;

} // namespace

std::optional<DiskSpace> disk_space(const fs::path& path) {
    {
        const std::lock_guard lock(g_mutex);
        if (g_assumed) {
            return g_assumed;
        }
    }
    fs::path at = path.empty() ? fs::path(".") : path;
    std::error_code ec;
    // statvfs() fails on a missing path, so climb to a parent that exists; the root is its own
    // parent and ends the climb.
    while (!fs::exists(at, ec) && at.has_parent_path() && at.parent_path() != at) {
        at = at.parent_path();
    }
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0 || st.f_frsize == 0) {
        return std::nullopt;
    }
    const std::uint64_t unit = st.f_frsize;
    return DiskSpace{static_cast<std::uint64_t>(st.f_blocks) * unit,
                     static_cast<std::uint64_t>(st.f_bavail) * unit};
}

std::uint64_t disk_margin(std::uint64_t total) {
    // 5 GiB gives 512 MiB; 20 GiB would give 2 GiB and is capped at 1 GiB.
    return std::min<std::uint64_t>(total / 10, std::uint64_t{1} << 30);
}

void require_disk_space(const fs::path& folder, std::uint64_t bytes, std::string_view what) {
    const std::optional<DiskSpace> space = disk_space(folder);
    if (!space) {
        return;
    }
    const std::uint64_t margin = disk_margin(space->total);
    // The first test keeps the unsigned subtraction from wrapping round when less than the margin
    // is free.
    if (space->available >= margin && bytes <= space->available - margin) {
        return;
    }
    throw OSError(fmt::format("cannot {} in '{}': {} needed, {} free ({} must stay free)", what,
                              folder.string(), byte_size_text(double(bytes)),
                              byte_size_text(double(space->available)),
                              byte_size_text(double(margin))));
}

ScopedDiskSpace::ScopedDiskSpace(DiskSpace space) {
    const std::lock_guard lock(g_mutex);
    // Kept so that nested scopes restore the outer assumption.
    previous_ = g_assumed;
    g_assumed = space;
}

ScopedDiskSpace::~ScopedDiskSpace() {
    const std::lock_guard lock(g_mutex);
    g_assumed = previous_;
}

} // namespace orv
