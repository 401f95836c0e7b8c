/*
 * Checks the size texts and the guards that refuse work needing more memory or disk than there is.
 * ScopedPhysicalMemory and ScopedDiskSpace replace the machine's figures while in scope, which
 * makes the limits exact. A guard accepts a need equal to the limit and throws above it,
 * ValueError for memory and OSError for disk. The last test asks the real file system.
 */
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/disk_space.h"
#include "base/errors.h"
#include "base/physical_memory.h"

namespace orv {
namespace {

using ::testing::HasSubstr;

TEST(ByteSizeText, NamesTheSizeInTheUsualUnits) {
    // Units are powers of 1000 and end at EB, so 3e21 becomes 3000.0 EB.
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},    {812, "812 bytes"}, {4'200'000, "4.2 MB"},
        {12e9, "12.0 GB"}, {1.5e12, "1.5 TB"}, {3e21, "3000.0 EB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(byte_size_text(c.bytes), c.text) << c.bytes;
    }
}

TEST(RequireMemory, RefusesWhatExceedsThePhysicalMemoryAndNamesIt) {
    const ScopedPhysicalMemory memory(1'000'000);
    EXPECT_EQ(physical_memory_bytes(), 1'000'000u);
    EXPECT_NO_THROW(require_memory(1'000'000, "the file"));
    try {
        require_memory(2'000'000, "the CSV file's 10 columns");
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_THAT(e.message(), HasSubstr("the CSV file's 10 columns needs 2.0 MB of memory"));
        EXPECT_THAT(e.message(), HasSubstr("(1.0 MB)"));
    }
}

TEST(DiskMargin, IsATenthOfTheFileSystemUpToOneGibibyte) {
    EXPECT_EQ(disk_margin(1000), 100u);
    // A tenth of 100 GiB would be 10 GiB, so the cap of 1 GiB applies.
    EXPECT_EQ(disk_margin(std::uint64_t{100} << 30), std::uint64_t{1} << 30);
}

TEST(RequireDiskSpace, KeepsTheMarginFree) {
    // Of 300 free bytes the margin keeps 100, which leaves 200 to use: 200 passes, 201 is refused.
    const ScopedDiskSpace space(DiskSpace{1000, 300});
    EXPECT_NO_THROW(require_disk_space("/tmp", 200, "write"));
    try {
        require_disk_space("/tmp", 201, "reserve space for samples");
        FAIL() << "no error";
    } catch (const OSError& e) {
        EXPECT_THAT(e.message(), HasSubstr("cannot reserve space for samples in '/tmp'"));
        EXPECT_THAT(e.message(),
                    HasSubstr("201 bytes needed, 300 bytes free (100 bytes must stay"));
    }
    // With 50 bytes free the margin of 100 is already broken, so even a need of 0 is refused.
    const ScopedDiskSpace full(DiskSpace{1000, 50});
    EXPECT_THROW(require_disk_space("/tmp", 0, "write"), OSError);
}

TEST(DiskSpace, AsksAPathNotMadeYetOfItsFolder) {
    const auto here = disk_space(std::filesystem::temp_directory_path());
    const auto missing = disk_space(std::filesystem::temp_directory_path() / "not-there/x.csv");
    ASSERT_TRUE(here && missing);
    // Totals are compared because the free space may change between the two calls.
    EXPECT_EQ(here->total, missing->total);
    EXPECT_GT(here->total, 0u);
}

} // namespace
} // namespace orv
