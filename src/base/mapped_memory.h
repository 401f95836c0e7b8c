#pragma once
// Memory that lives in a file rather than in the process, so that the system can page it in and
// out: recordings larger than the machine's memory still open, scroll and change.
//
// - temporary(): writable memory backed by an unnamed temporary file in temp_mapping_folder().
//   The file has no name (O_TMPFILE), so it goes when the mapping goes, also when the program
//   crashes. Where the file system cannot make unnamed files, a named one is made and removed
//   at once after mapping; remove_stale_temp_mappings() clears what a crash between the two
//   left behind. Its disk space is reserved at once, so a full disk is an error here rather
//   than a crash on a later write.
// - file_range(): a private, copy-on-write mapping of a range of an existing file: reads come
//   from the file, writes stay in memory. Another program that cuts the file short while it is
//   mapped makes later reads fail; the files registered here are refused as targets of a save
//   in place (see is_mapped_file()).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace orv {

class MappedMemory {
public:
    // `bytes` of memory backed by a temporary file; the content is zeros. Fails with OSError
    // (no folder, no disk space) naming the folder.
    static std::shared_ptr<MappedMemory> temporary(std::size_t bytes);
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

    // Copies `length` bytes to [offset, offset + length): for a temporary mapping through its
    // file (a write to fresh pages of a mapped file costs a page fault per page, a write to the
    // file one call), else straight into the memory. May be called from several threads at
    // once for ranges that do not overlap. Fails with OSError.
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
                 std::optional<FileId> file_id, int fd = -1);

    void* base_;
    std::size_t mapped_;
    void* data_;
    std::size_t size_;
    bool shared_;
    std::optional<FileId> file_id_;
    int fd_; // the temporary file behind a temporary mapping, else -1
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
