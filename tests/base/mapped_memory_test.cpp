#include "base/mapped_memory.h"

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
