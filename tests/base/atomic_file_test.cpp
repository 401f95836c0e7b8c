// Atomic replacement: the target changes only on commit, and a failed or abandoned write leaves
// the old file and no temporary behind. Links are followed; a folder that is not writable gets
// its file written in place.
#include "base/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/mapped_memory.h"
#include "support/log_capture.h"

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

// Saving over a symbolic link writes the file the link leads to, in that file's own folder,
// and keeps its permission bits; the link stays a link.
TEST_F(AtomicFileTest, LinksAreFollowedAndStayLinks) {
    struct Case {
        const char* name;
        // Makes the link(s) and returns the path written to.
        std::function<fs::path(const fs::path& real)> make;
    };
    const Case cases[] = {
        {"relative link",
         [&](const fs::path&) {
             fs::create_symlink("real/a.csv", dir_ / "link.csv");
             return dir_ / "link.csv";
         }},
        {"absolute link",
         [&](const fs::path& real) {
             fs::create_symlink(real, dir_ / "link.csv");
             return dir_ / "link.csv";
         }},
        {"link to a link in another folder",
         [&](const fs::path&) {
             fs::create_directories(dir_ / "other");
             fs::create_symlink("../real/a.csv", dir_ / "other" / "mid.csv");
             fs::create_symlink("other/mid.csv", dir_ / "link.csv");
             return dir_ / "link.csv";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "real");
        const fs::path real = dir_ / "real" / "a.csv";
        put(real, "old content");
        ::chmod(real.c_str(), 0604);
        const fs::path link = c.make(real);
        {
            orv::AtomicFile f(link);
            EXPECT_EQ(f.temp_path().parent_path(), real.parent_path());
            f.write("new");
            f.commit();
        }
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(slurp(real), "new");
        struct stat st {};
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0604u);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()),
                  1);
    }
}

TEST_F(AtomicFileTest, DanglingLinkCreatesTheFileItNames) {
    fs::create_directories(dir_ / "real");
    fs::create_symlink("real/new.csv", dir_ / "link.csv");
    orv::AtomicFile f(dir_ / "link.csv");
    f.write("made");
    f.commit();
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
    EXPECT_EQ(slurp(dir_ / "real" / "new.csv"), "made");
}

TEST_F(AtomicFileTest, LinkLoopFailsWithOSError) {
    fs::create_symlink("b", dir_ / "a");
    fs::create_symlink("a", dir_ / "b");
    EXPECT_THROW(orv::AtomicFile f(dir_ / "a"), orv::OSError);
}

// A writable file in a folder that is not writable: no temporary file can be made beside it,
// so it is written in place (checked writes, cut to the new length, synced) and the log says
// the save was not atomic.
class ClosedFolderTest : public AtomicFileTest {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        folder_ = dir_ / "closed";
        fs::create_directories(folder_);
        target_ = folder_ / "a.csv";
        put(target_, "a longer old content");
        ::chmod(target_.c_str(), 0666);
        ::chmod(folder_.c_str(), 0555);
    }
    void TearDown() override {
        ::chmod(folder_.c_str(), 0755);
        AtomicFileTest::TearDown();
    }
    // Runs `work` without the right to write into the folder: as another user when the
    // tests run as root (root may write anywhere).
    template <class F>
    void without_folder_rights(F work) {
        struct OtherUser {
            bool root = ::geteuid() == 0;
            OtherUser() {
                if (root && ::seteuid(65534) != 0) {
                    ADD_FAILURE() << "cannot act as another user";
                }
            }
            ~OtherUser() {
                if (root) {
                    (void)::seteuid(0);
                }
            }
        } other;
        work();
    }
    fs::path folder_;
    fs::path target_;
};

TEST_F(ClosedFolderTest, WritableFileIsWrittenInPlace) {
    orv::test::LogCapture cap;
    bool atomic = true;
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        atomic = f.atomic();
        f.write("new");
        f.commit();
    });
    EXPECT_FALSE(atomic);
    EXPECT_EQ(slurp(target_), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    const auto infos = cap.messages(orv::log::Level::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_NE(infos[0].find("not atomic"), std::string::npos) << infos[0];
}

TEST_F(ClosedFolderTest, InPlaceByNameAndAbandoned) {
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        EXPECT_EQ(f.temp_path(), target_);
        f.release_descriptor();
        put(f.temp_path(), "by name");
        f.commit();
    });
    EXPECT_EQ(slurp(target_), "by name");
    // Abandoned before anything left the buffer: the file is as it was.
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        f.write("half written");
    });
    EXPECT_EQ(slurp(target_), "by name");
}

TEST_F(ClosedFolderTest, FileThatIsNotWritableEitherFails) {
    ::chmod(target_.c_str(), 0444);
    without_folder_rights([&] { EXPECT_THROW(orv::AtomicFile f(target_), orv::OSError); });
    EXPECT_EQ(slurp(target_), "a longer old content");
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

// A file whose samples are used straight from it (mapped) is never written in place: the save
// would change the samples it is reading. It is refused and the file stays as it was.
TEST_F(ClosedFolderTest, MappedFileIsNotWrittenInPlace) {
    const auto mapping = orv::MappedMemory::file_range(target_, 2, 6);
    bool refused = false;
    without_folder_rights([&] {
        try {
            orv::AtomicFile f(target_);
        } catch (const orv::OSError& e) {
            refused = std::string(e.what()).find("save to another folder") != std::string::npos;
        }
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(slurp(target_), "a longer old content");
}
