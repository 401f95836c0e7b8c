#pragma once
// Replaces a file atomically: the new content goes to a temporary file in the target's folder,
// is flushed and synced to disk, and only then renamed over the target. Until commit() succeeds
// the old file stays untouched; a failure or an abandoned write removes the temporary file.
//
// A target that is a symbolic link is not replaced: the link is followed and the file it
// leads to is replaced, with the temporary file in that file's own folder. The replaced file
// keeps its permission bits.
//
// When no temporary file can be made beside the target (a writable file in a folder that is not
// writable), the file is written in place instead: every write is checked, the file is cut to
// the new length and synced at commit. Such a save is not atomic (a failure part-way leaves a
// damaged file), and is logged as such.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

class AtomicFile {
public:
    // Creates the temporary file beside the (link-resolved) target, or opens the target for
    // writing in place when its folder is not writable. Fails with OSError when neither works.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that is replaced: the target with symbolic links followed.
    const std::filesystem::path& target() const { return target_; }
    // The file being written, for libraries that write a file by name (close the descriptor
    // first with release_descriptor()): the temporary file, or the target itself in place.
    const std::filesystem::path& temp_path() const { return temp_; }
    // False when the target is written in place (its folder is not writable).
    bool atomic() const { return !in_place_; }

    // Buffered writing to the temporary file; fails with OSError (e.g. a full disk).
    void write(std::string_view bytes);
    void write(char c) { write(std::string_view(&c, 1)); }

    // Closes our descriptor so another library can open temp_path() by name; commit() then
    // syncs the file by name.
    void release_descriptor();

    // Flushes, syncs and renames the temporary file over the target. Fails with OSError and
    // leaves the old target in place when any step fails.
    void commit();
    // Drops the temporary file; the target stays as it was (in place: as far as it was not
    // written yet).
    void discard();
    bool committed() const { return committed_; }

private:
    // Opens the target itself for writing; false when that is not possible either.
    bool open_in_place();
    void write_all(const char* p, std::size_t n);
    void flush_buffer();
    [[noreturn]] void fail(const std::string& what, int err);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string buffer_;
    // Bytes written through our descriptor (in place: the new length of the file).
    std::size_t written_ = 0;
    bool committed_ = false;
    bool open_ = false;
    bool in_place_ = false;
    bool released_ = false;
};

} // namespace orv
