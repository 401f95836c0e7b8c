#pragma once
// What this process holds of temporary sample files (orv::MappedMemory::temporary): names in
// the folder, open descriptors and mappings of files there (an unnamed file is listed by the
// system as "<folder>/#<inode> (deleted)"). Empty when every such file has gone.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/mapped_memory.h"

namespace orv::test {

inline std::vector<std::string> temporary_files_held() {
    namespace fs = std::filesystem;
    const std::string folder = orv::temp_mapping_folder().string();
    std::vector<std::string> held;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        held.push_back("name " + it->path().string());
    }
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code link_error;
        const std::string target = fs::read_symlink(it->path(), link_error).string();
        if (!link_error && target.starts_with(folder + "/")) {
            held.push_back("descriptor " + target);
        }
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(folder + "/") != std::string::npos) {
            held.push_back("mapping " + line);
        }
    }
    return held;
}

} // namespace orv::test
