#pragma once
// Replaces a file atomically: the new content goes to a temporary file in the target's folder,
// is flushed and synced to disk, and only then renamed over the target. Until commit() succeeds
// the old file stays untouched; a failure or an abandoned write removes the temporary file.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

class AtomicFile {
public:
    // Creates the temporary file beside target. Fails with OSError when the folder is not
    // writable.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // The temporary file, for libraries that write a file by name (close the descriptor
    // first with release_descriptor()).
    const std::filesystem::path& temp_path() const { return temp_; }

    // Buffered writing to the temporary file; fails with OSError (e.g. a full disk).
    void write(std::string_view bytes);
    void write(char c) { write(std::string_view(&c, 1)); }

    // Closes our descriptor so another library can open temp_path() by name; commit() then
    // syncs the file by name.
    void release_descriptor();

    // Flushes, syncs and renames the temporary file over the target. Fails with OSError and
    // leaves the old target in place when any step fails.
    void commit();
    // Drops the temporary file; the target stays as it was.
    void discard();
    bool committed() const { return committed_; }

private:
    void write_all(const char* p, std::size_t n);
    void flush_buffer();
    [[noreturn]] void fail(const std::string& what, int err);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
    bool open_ = false;
};

} // namespace orv
