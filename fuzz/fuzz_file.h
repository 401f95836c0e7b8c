#pragma once
// Fuzz inputs reach the readers as files, as real input does: each input is written to one
// private file per process and read back by path.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace orv::fuzz {

inline std::string write_input(const std::uint8_t* data, std::size_t size, const char* suffix) {
    static const std::string path =
        "/tmp/orv-fuzz-" + std::to_string(::getpid()) + std::string(suffix);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
    return path;
}

} // namespace orv::fuzz
