// Atomic replacement: the target changes only on commit, and a failed or abandoned write leaves
// the old file and no temporary behind.
#include "base/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orv-atomic-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void put(const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, CommitReplacesTargetAndLeavesNoTemporary) {
    const fs::path target = dir_ / "a.csv";
    put(target, "old");
    {
        orv::AtomicFile f(target);
        f.write("new ");
        f.write(std::string(3 << 20, 'x')); // larger than the buffer
        f.write('!');
        EXPECT_EQ(slurp(target), "old"); // nothing visible before commit
        f.commit();
    }
    EXPECT_EQ(slurp(target), "new " + std::string(3 << 20, 'x') + "!");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, AbandonedWriteKeepsOldFile) {
    const fs::path target = dir_ / "a.csv";
    put(target, "old");
    {
        orv::AtomicFile f(target);
        f.write("half written");
        // an error elsewhere: the writer is destroyed without commit
    }
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, WriteByNameThroughTemporaryPath) {
    const fs::path target = dir_ / "b.bin";
    orv::AtomicFile f(target);
    f.release_descriptor();
    put(f.temp_path(), "by name");
    EXPECT_EQ(f.temp_path().parent_path(), dir_);
    f.commit();
    EXPECT_EQ(slurp(target), "by name");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, KeepsPermissionsOfReplacedFile) {
    const fs::path target = dir_ / "c.csv";
    put(target, "old");
    ::chmod(target.c_str(), 0640);
    orv::AtomicFile f(target);
    f.write("new");
    f.commit();
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, MissingFolderFailsWithOSError) {
    EXPECT_THROW(orv::AtomicFile f(dir_ / "no" / "such" / "e.csv"), orv::OSError);
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFile) {
    // A file-size limit makes writes fail like a full disk does (EFBIG instead of ENOSPC).
    const fs::path target = dir_ / "f.csv";
    put(target, "old");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* const old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        orv::AtomicFile f(target);
        f.write(std::string(3 << 20, 'x'));
        f.commit();
    } catch (const orv::OSError&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
}

} // namespace
