#include "base/mapped_memory.h"

#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/disk_space.h"
#include "base/errors.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t files_in(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ++n;
    }
    return n;
}

// Temporary memory reads as zeros, keeps what is written through release(), and leaves no file
// behind in its folder, neither while it lives nor after.
TEST(MappedMemory, TemporaryMemoryKeepsItsContentAndLeavesNoFile) {
    const std::size_t bytes = 3 * 4096 + 100;
    {
        const auto memory = MappedMemory::temporary(bytes);
        ASSERT_EQ(memory->size(), bytes);
        EXPECT_FALSE(memory->from_file());
        auto* p = static_cast<unsigned char*>(memory->data());
        for (std::size_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(p[i], 0) << i;
            p[i] = static_cast<unsigned char>(i * 7);
        }
        memory->release(0, bytes);
        for (std::size_t i = 0; i < bytes; ++i) {
            ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7)) << i;
        }
        // Writes through the file land in the mapping, across page borders.
        const std::string text(5000, 'w');
        memory->write(4000, text.data(), text.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(p) + 4000, text.size()), text);
        EXPECT_EQ(p[3999], static_cast<unsigned char>(3999 * 7));
        EXPECT_EQ(p[9000], static_cast<unsigned char>(9000 * 7));
        EXPECT_THROW(memory->write(bytes - 10, text.data(), 11), ValueError);
        EXPECT_EQ(files_in(temp_mapping_folder()), 0u);
    }
    EXPECT_EQ(files_in(temp_mapping_folder()), 0u);
}

// A range of a file at an offset that is not on a page border: reads come from the file, writes
// stay in memory, and the file counts as mapped exactly while the mapping lives.
TEST(MappedMemory, FileRangeIsAPrivateCopyOnWriteView) {
    const fs::path path = fs::temp_directory_path() / ("orv-mapped-" + std::to_string(::getpid()));
    std::string content(10000, 'a');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    std::ofstream(path, std::ios::binary) << content;
    {
        const auto memory = MappedMemory::file_range(path, 4099, 5000);
        EXPECT_TRUE(memory->from_file());
        EXPECT_TRUE(is_mapped_file(path));
        auto* p = static_cast<char*>(memory->data());
        EXPECT_EQ(std::string(p, 5000), content.substr(4099, 5000));
        p[0] = '!';
        p[4999] = '!';
        memory->write(10, "??", 2); // into the memory, never the file
        memory->release(0, 5000);
        EXPECT_EQ(p[0], '!');
        EXPECT_EQ(std::string(p + 10, 2), "??");
        EXPECT_EQ(slurp(path), content);
        EXPECT_THROW((void)MappedMemory::file_range(path, 9000, 1001), OSError);
        EXPECT_THROW((void)MappedMemory::file_range(path / "missing", 0, 1), OSError);
    }
    EXPECT_FALSE(is_mapped_file(path));
    fs::remove(path);
}

// A mapped file that another program cuts short: a touch of any page it no longer has reads
// NaN rather than ending the process, pages it still has read as before, and the mapping tells
// how the file changed. A bus error that is not about such a page still ends the process.
TEST(MappedMemory, AFileCutShortReadsNaNWhereItEnds) {
    const fs::path path = fs::temp_directory_path() / ("orv-cut-" + std::to_string(::getpid()));
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t count = 40 * page / sizeof(double); // some pieces of NaN pages
    std::vector<double> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<double>(i);
    }
    {
        std::ofstream out(path, std::ios::binary);
        out.write("headhead", 8); // the samples start inside the first page, as in a file
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(count * sizeof(double)));
    }
    {
        const auto memory = MappedMemory::file_range(path, 8, count * sizeof(double));
        const auto* p = static_cast<const double*>(memory->data());
        double read_before = 0;
        for (std::size_t i = 0; i < count; ++i) {
            read_before += p[i]; // every page in, before the cut
        }
        EXPECT_EQ(memory->file_change(), std::nullopt);
        EXPECT_FALSE(memory->lost_pages());
        const std::size_t kept_bytes = 3 * page + 100;
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kept_bytes)), 0);
        std::size_t nan = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = 8 + (i + 1) * sizeof(double); // the sample's end in the file
            if (at <= kept_bytes) {
                ASSERT_EQ(p[i], static_cast<double>(i)) << i;
            } else if (8 + i * sizeof(double) >= 4 * page) {
                ASSERT_TRUE(std::isnan(p[i])) << i;
                ++nan;
            }
        }
        EXPECT_GT(nan, count / 2);
        EXPECT_TRUE(memory->lost_pages());
        const auto change = memory->file_change();
        ASSERT_TRUE(change.has_value());
        EXPECT_NE(change->find("was cut from " + std::to_string(8 + count * sizeof(double)) +
                               " to " + std::to_string(kept_bytes) + " bytes"),
                  std::string::npos)
            << *change;
        // A page of NaN takes writes like any other.
        auto* w = static_cast<double*>(memory->data());
        w[count - 1] = 2.5;
        EXPECT_EQ(p[count - 1], 2.5);
        EXPECT_GT(read_before, 0.0);
    }
    // Dies (by the signal, or by the address sanitizer's own handler in such a build).
    EXPECT_DEATH(std::raise(SIGBUS), "");
    fs::remove(path);
}

// Temporary memory takes disk space only when the file system keeps its margin: a full
// reservation is checked at once, a sparse one as it is written and when it is reserved whole.
TEST(MappedMemory, TemporaryMemoryKeepsTheDisksMargin) {
    const std::uint64_t MB = 1000 * 1000;
    // 452 MB in all, 100 MB free: 45.2 MB must stay free.
    const ScopedDiskSpace disk({.total = 452 * MB, .available = 100 * MB});
    try {
        (void)MappedMemory::temporary(60 * MB);
        ADD_FAILURE() << "reserved past the margin";
    } catch (const OSError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot keep 60.0 MB of samples in '" +
                                             temp_mapping_folder().string() +
                                             "': 60.0 MB needed, 100.0 MB free (45.2 MB must "
                                             "stay free)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_NO_THROW((void)MappedMemory::temporary(50 * MB));

    const auto sparse = MappedMemory::sparse_temporary(60 * MB);
    EXPECT_FALSE(sparse->writable());
    EXPECT_EQ(static_cast<const char*>(sparse->data())[59 * MB], 0);
    const std::string bytes(4096, 'x');
    sparse->write(30 * MB, bytes.data(), bytes.size());
    EXPECT_EQ(std::string(static_cast<const char*>(sparse->data()) + 30 * MB, 4096), bytes);
    EXPECT_THROW(sparse->reserve_all("the samples of a test"), OSError);
    EXPECT_FALSE(sparse->writable());
    {
        const ScopedDiskSpace roomy({.total = 452 * MB, .available = 300 * MB});
        sparse->reserve_all("the samples of a test");
    }
    EXPECT_TRUE(sparse->writable());
    static_cast<char*>(sparse->data())[59 * MB] = 'y';
    const ScopedDiskSpace full({.total = 452 * MB, .available = 40 * MB});
    EXPECT_THROW((void)MappedMemory::sparse_temporary(MB)->write(0, bytes.data(), bytes.size()),
                 OSError);
}

// Named temporary files of a process that is gone are removed at start; those of a live process
// and unrelated files stay.
TEST(MappedMemory, StaleTemporaryFilesOfEndedRunsAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    const fs::path folder = temp_mapping_folder();
    fs::create_directories(folder);
    const fs::path dead = folder / ("orvalis-" + std::to_string(child) + "-0.samples");
    const fs::path live = folder / ("orvalis-" + std::to_string(::getpid()) + "-0.samples");
    const fs::path other = folder / "notes.txt";
    for (const auto& p : {dead, live, other}) {
        std::ofstream(p) << "x";
    }
    EXPECT_EQ(remove_stale_temp_mappings(), 1);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
    fs::remove(live);
    fs::remove(other);
}

TEST(MappedMemory, ThresholdCanBeReplacedAndRestored) {
    const std::size_t by_default = large_buffer_threshold();
    EXPECT_GT(by_default, 0u);
    set_large_buffer_threshold(4096);
    EXPECT_EQ(large_buffer_threshold(), 4096u);
    set_large_buffer_threshold(std::nullopt);
    EXPECT_EQ(large_buffer_threshold(), by_default);
}

} // namespace
} // namespace orv
