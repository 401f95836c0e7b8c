#pragma once
// Positional reads of an open file: the one read loop of the readers that read a file in
// pieces or from several threads at once (pread leaves the file offset alone).

#include <cstddef>
#include <cstdint>

namespace orv::formats {

struct ReadAtResult {
    std::size_t size = 0; // bytes read: fewer than asked only at the end of the file
    int error = 0;        // errno of a failed read, 0 when the read succeeded
};

// Reads up to n bytes at offset into out, retrying interrupted and short reads until n bytes
// are read, the end of the file is reached or a read fails.
ReadAtResult read_at(int fd, void* out, std::size_t n, std::uint64_t offset);

} // namespace orv::formats
