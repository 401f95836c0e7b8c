#pragma once
// Replaces a file atomically: the new content goes to a temporary file in the target's folder,
// is flushed and synced to disk, and only then renamed over the target. Until commit() succeeds
// the old file stays untouched; a failure or an abandoned write removes the temporary file.
//
// The target is found as opening it would find it: every symbolic link, of a folder or of the
// file, is read relative to the real folder it lives in. A link to the file is not replaced:
// the file it leads to is, with the temporary file in that file's own folder (a dangling link
// makes the file it names). The replaced file keeps its permission bits, and its owner and
// group as far as the process may give them.
//
// When no temporary file can be made beside the target (a writable file in a folder that is not
// writable), the file is written in place instead: the new content is first held in a file of
// the temporary folder, and only once it is complete and the target's file system has room for
// it (space reserved where the file grows) is it copied over the target, which is then cut to
// the new length and synced. Such a save is not atomic (a failure during the copy leaves a
// damaged file, and the new content is then kept where it was held), and is logged as such.

#include <filesystem>
#include <string>
#include <string_view>

namespace orv {

class AtomicFile {
public:
    // Creates the temporary file beside the (link-resolved) target, or, when its folder is not
    // writable, opens the target for writing in place and the file that holds the new content
    // meanwhile. Fails with OSError when neither works.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that is replaced: the target with symbolic links followed (an absolute path).
    const std::filesystem::path& target() const { return target_; }
    // The file being written, for libraries that write a file by name (close the descriptor
    // first with release_descriptor()): the temporary file, in place the file that holds the
    // new content until commit() copies it over the target.
    const std::filesystem::path& temp_path() const { return temp_; }
    // False when the target is written in place (its folder is not writable).
    bool atomic() const { return !in_place_; }

    // Buffered writing to the temporary file; fails with OSError (e.g. a full disk).
    void write(std::string_view bytes);
    void write(char c) { write(std::string_view(&c, 1)); }

    // Closes our descriptor so another library can open temp_path() by name; commit() then
    // syncs the file by name.
    void release_descriptor();

    // Flushes, syncs and renames the temporary file over the target (in place: checks the
    // space, copies the new content over the target). Fails with OSError and leaves the old
    // target in place when any step before the copy fails.
    void commit();
    // Drops the temporary file; the target stays as it was.
    void discard();
    bool committed() const { return committed_; }

private:
    // Opens the target for writing in place and the file that holds the new content; fails
    // with OSError naming `folder_error` (why no file could be made beside the target).
    void open_in_place(int folder_error);
    void commit_in_place();
    // Ends a failed save in place: closes both files and throws. When the target was written
    // to already, the held new content is kept and the message says where.
    [[noreturn]] void fail_in_place(const std::string& what, int err, bool target_touched);
    void write_all(const char* p, std::size_t n);
    void flush_buffer();
    [[noreturn]] void fail(const std::string& what, int err);

    std::filesystem::path target_;
    std::filesystem::path temp_;
    // The temporary file (in place: the file holding the new content).
    int fd_ = -1;
    // In place: the target, opened for writing.
    int target_fd_ = -1;
    std::string buffer_;
    bool committed_ = false;
    bool open_ = false;
    bool in_place_ = false;
};

} // namespace orv
