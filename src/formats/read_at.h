#pragma once
// Positional reads of an open file: the one read loop of the readers that read a file in
// pieces or from several threads at once (pread leaves the file offset alone), and a file
// opened for such reads.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::formats {

struct ReadAtResult {
    std::size_t size = 0; // bytes read: fewer than asked only at the end of the file
    int error = 0;        // errno of a failed read, 0 when the read succeeded
};

// Reads up to n bytes at offset into out, retrying interrupted and short reads until n bytes
// are read, the end of the file is reached or a read fails.
ReadAtResult read_at(int fd, void* out, std::size_t n, std::uint64_t offset);

// A file read at offsets. Fails with OSError naming the path.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    // Reads up to n bytes at offset; fewer only at the end of the file.
    std::size_t read_at(char* out, std::size_t n, std::uint64_t offset) const;

private:
    [[noreturn]] void fail(int err) const;
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace orv::formats
