#pragma once
// Memory that lives in a file rather than in the process, so that the system can page it in and
// out: recordings larger than the machine's memory still open, scroll and change.
//
// - temporary(): writable memory backed by an unnamed temporary file in temp_mapping_folder().
//   The file has no name (O_TMPFILE), so it goes when the mapping goes, also when the program
//   crashes. Where the file system cannot make unnamed files, a named one is made and removed
//   at once after mapping; remove_stale_temp_mappings() clears what a crash between the two
//   left behind. Its disk space is reserved at once, after checking that the file system keeps
//   its margin (require_disk_space), so a full disk is an error here rather than a crash on a
//   later write. sparse_temporary() reserves nothing: for samples of which most are never
//   written (a dataset that declares far more samples than its file holds).
// - file_range(): a private, copy-on-write mapping of a range of an existing file: reads come
//   from the file, writes stay in memory. The files registered here are refused as targets of
//   a save in place (see is_mapped_file()). Another program may still cut the file short while
//   it is mapped: the system then takes every page past the new end away from the mapping, also
//   pages read or changed before. A touch of such a page would end the program with SIGBUS;
//   instead the first mapping installs a handler that puts pages of NaN (missing samples) in
//   their place, so the touch reads NaN wherever it happens (painting, numpy, a save), and
//   file_change() tells what happened.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv {

namespace detail {
struct WatchedMapping; // a file_range() as the SIGBUS handler sees it
}

// A file opened for reading, as it was then, to tell later whether another program changed it
// (a simulator rewriting its output, a copy still going on).
class WatchedFile {
public:
    // Fails with OSError naming the path.
    explicit WatchedFile(const std::filesystem::path& path);
    ~WatchedFile();
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // How the file changed since it was opened, when it did: "'<path>' was cut from 80000 to
    // 300 bytes" when it holds fewer than `needed` bytes now, "'<path>' was written to" when its
    // size or its time of change differs. None while it is as it was. One look at the file.
    std::optional<std::string> change(std::uint64_t needed) const;

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t mtime_sec_ = 0;
    std::int64_t mtime_nsec_ = 0;
};

class MappedMemory {
public:
    // `bytes` of memory backed by a temporary file; the content is zeros. Fails with OSError
    // (no folder, no disk space or less than the file system's margin left) naming the folder.
    static std::shared_ptr<MappedMemory> temporary(std::size_t bytes);
    // The same with no disk space reserved: the file reads as zeros and takes no space until
    // written. Until reserve_all() its content may be changed only through write(), which
    // reserves what it writes: a write into the memory of a sparse file on a full disk would end
    // the program.
    static std::shared_ptr<MappedMemory> sparse_temporary(std::size_t bytes);
    // Bytes [offset, offset + length) of the file, mapped privately. Fails with OSError.
    static std::shared_ptr<MappedMemory> file_range(const std::filesystem::path& path,
                                                    std::uint64_t offset, std::size_t length);

    MappedMemory(const MappedMemory&) = delete;
    MappedMemory& operator=(const MappedMemory&) = delete;
    ~MappedMemory();

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Backed by a mapped file that belongs to the user (file_range()), not a temporary one.
    bool from_file() const { return file_id_.has_value(); }

    // The memory may be written directly: false only for a sparse_temporary() whose space is
    // not all reserved yet.
    bool writable() const;
    // Reserves the disk space of a sparse_temporary() that is not reserved yet, so that the
    // memory may be written directly; `what` names the samples in the error. Fails with OSError
    // when the file system cannot take it and keep its margin (nothing is reserved then).
    // Nothing to do for other memory.
    void reserve_all(std::string_view what) const;

    // For a file_range(): how its file changed since it was mapped, when it did: cut short
    // below the end of the range (the samples past the new end read as NaN), or written to
    // (samples not changed here may show the new content). None while the file is as it was,
    // and for temporary memory. Costs one look at the file's size and time.
    std::optional<std::string> file_change() const;
    // Whether a touch found a page the file no longer has (and got NaN instead): no look at the
    // file, so cheap enough for every use of the samples.
    bool lost_pages() const;

    // Copies `length` bytes to [offset, offset + length): for a temporary mapping through its
    // file (a write to fresh pages of a mapped file costs a page fault per page, a write to the
    // file one call; for a sparse one after checking the disk's margin), else straight into the
    // memory. May be called from several threads at once for ranges that do not overlap. Fails
    // with OSError.
    void write(std::size_t offset, const void* bytes, std::size_t length) const;

    // Tells the system that [offset, offset + length) is not needed soon: clean pages leave the
    // process's resident memory (they stay in the file and come back when read). For a
    // temporary mapping written pages go to its file first. Never loses content.
    void release(std::size_t offset, std::size_t length) const;

private:
    struct FileId {
        std::uint64_t device;
        std::uint64_t inode;
    };
    MappedMemory(void* base, std::size_t mapped, void* data, std::size_t size, bool shared,
                 std::optional<FileId> file_id, int fd);
    static std::shared_ptr<MappedMemory> make_temporary(std::size_t bytes, bool reserve);

    void* base_;
    std::size_t mapped_;
    void* data_;
    std::size_t size_;
    bool shared_;
    std::optional<FileId> file_id_;
    int fd_; // the temporary file behind a temporary mapping, else -1
    // A sparse temporary whose space is all reserved (always true for the others).
    mutable std::atomic<bool> reserved_{true};
    // For a file_range(): the file (kept open: its size tells what a touch may still find), the
    // end of the range in it, and the handler's view of the mapping.
    std::unique_ptr<WatchedFile> file_;
    std::uint64_t file_end_ = 0;
    detail::WatchedMapping* watched_ = nullptr;
};

// The folder of the temporary files: "mapped" in the program's cache folder.
std::filesystem::path temp_mapping_folder();

// Removes named temporary files of earlier runs whose process is gone; returns how many.
int remove_stale_temp_mappings();

// True while some file_range() mapping of this file (followed through links) exists: writing it
// in place would change the samples under the mapping.
bool is_mapped_file(const std::filesystem::path& path);

// Sample storage larger than this many bytes lives in temporary file mappings and large
// uncompressed files are mapped rather than read: the environment variable
// ORVALIS_LARGE_SAMPLES_BYTES when it holds a positive whole number, else a quarter of the
// physical memory (1 GB when the memory size is unknown). set_large_buffer_threshold() replaces
// both (none: back to them).
std::size_t large_buffer_threshold();
void set_large_buffer_threshold(std::optional<std::size_t> bytes);

// Asks the system to bring in the pages of these byte ranges ahead of their reads, without
// waiting for them: ranges far apart (a paint's column edges in a recording larger than the
// memory) then come from the disk together rather than one after another. Ranges that touch
// are asked as one. Only an advice: nothing fails.
struct MemoryRange {
    const void* begin;
    std::size_t bytes;
};
void will_need(std::span<const MemoryRange> ranges);

} // namespace orv
