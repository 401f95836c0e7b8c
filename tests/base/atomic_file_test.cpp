// Atomic replacement: the target changes only on commit, and a failed or abandoned write leaves
// the old file and no temporary behind. Links are followed as the system follows them, and the
// replaced file keeps its owner and permissions. A folder that is not writable gets its file
// written in place, only once the new content is complete and fits.
#include "base/atomic_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/disk_space.h"
#include "base/errors.h"
#include "base/mapped_memory.h"
#include "support/closed_folder.h"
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

// Saving through symbolic links writes the file that opening the path finds: each link, of a
// folder or of the file, is read relative to the real folder it lives in (not to the spelling
// of the path). The file keeps its permission bits, links stay links, and nothing is written
// anywhere else.
TEST_F(AtomicFileTest, LinksAreFollowedAsTheSystemFollowsThem) {
    struct Link {
        const char* at;
        const char* to; // starting with '/': the same below the test's folder
    };
    struct Case {
        const char* name;
        std::vector<Link> links;
        const char* saved; // the path written to
        const char* real;  // the file that must get the new content
    };
    const Case cases[] = {
        {"relative link", {{"link.csv", "real/a.csv"}}, "link.csv", "real/a.csv"},
        {"absolute link", {{"link.csv", "/real/a.csv"}}, "link.csv", "real/a.csv"},
        {"link to a link in another folder",
         {{"other/mid.csv", "../real/a.csv"}, {"link.csv", "other/mid.csv"}},
         "link.csv",
         "real/a.csv"},
        {"file link inside a folder link",
         {{"dlink", "x/y/dir"}, {"x/y/dir/flink.csv", "../target.csv"}},
         "dlink/flink.csv",
         "x/y/target.csv"},
        {"chain of two folder links",
         {{"d1", "x/d2"}, {"x/d2", "y/dir"}, {"x/y/dir/flink.csv", "../target.csv"}},
         "d1/flink.csv",
         "x/y/target.csv"},
        {"absolute folder link",
         {{"dlink", "/x/y/dir"}, {"x/y/dir/flink.csv", "../target.csv"}},
         "dlink/flink.csv",
         "x/y/target.csv"},
        {"parent of a folder link",
         {{"dlink", "x/y/dir"}},
         "dlink/../target.csv",
         "x/y/target.csv"},
        {"dangling link", {{"link.csv", "real/new.csv"}}, "link.csv", "real/new.csv"},
        {"dangling link inside a folder link",
         {{"dlink", "x/y/dir"}, {"x/y/dir/flink.csv", "../new.csv"}},
         "dlink/flink.csv",
         "x/y/new.csv"},
    };
    const std::vector<fs::path> old_files = {"real/a.csv", "x/y/target.csv"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        for (const char* folder : {"real", "other", "x/y/dir"}) {
            fs::create_directories(dir_ / folder);
        }
        for (const fs::path& old : old_files) {
            put(dir_ / old, "old content");
            ::chmod((dir_ / old).c_str(), 0604);
        }
        for (const Link& l : c.links) {
            fs::create_symlink(l.to[0] == '/' ? dir_ / (l.to + 1) : fs::path(l.to), dir_ / l.at);
        }
        const fs::path real = dir_ / c.real;
        const bool existed = fs::exists(real);
        {
            orv::AtomicFile f(dir_ / c.saved);
            EXPECT_EQ(f.target(), fs::canonical(real.parent_path()) / real.filename());
            EXPECT_EQ(f.temp_path().parent_path(), fs::canonical(real.parent_path()));
            f.write("new");
            f.commit();
        }
        EXPECT_EQ(slurp(real), "new");
        for (const fs::path& old : old_files) {
            if (dir_ / old != real) {
                EXPECT_EQ(slurp(dir_ / old), "old content") << old;
            }
        }
        for (const Link& l : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / l.at)) << l.at;
        }
        if (existed) {
            struct stat st {};
            ASSERT_EQ(::stat(real.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0604u);
        }
        // The old files and, for a dangling link, the new one: no stray file, no temporary.
        std::size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            files += e.is_regular_file() && !e.is_symlink() ? 1 : 0;
        }
        EXPECT_EQ(files, old_files.size() + (existed ? 0 : 1));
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

// Links that lead in a circle, of the file or of a folder, fail clearly and write nothing.
TEST_F(AtomicFileTest, LinkLoopFailsWithOSError) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;
        const char* saved;
    };
    const Case cases[] = {
        {"file links", {{"a", "b"}, {"b", "a"}}, "a"},
        {"folder link to itself", {{"dloop", "dloop"}}, "dloop/x.csv"},
        {"folder links", {{"d1", "d2"}, {"d2", "d1"}}, "d1/x.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [at, to] : c.links) {
            fs::create_symlink(to, dir_ / at);
        }
        std::string message;
        try {
            orv::AtomicFile f(dir_ / c.saved);
        } catch (const orv::OSError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find("[Errno 40]"), std::string::npos) << message;
        EXPECT_NE(message.find((dir_ / c.saved).string()), std::string::npos) << message;
        EXPECT_EQ(entries(), c.links.size());
    }
}

// Only files are replaced: a folder or a named pipe is refused and stays what it was.
TEST_F(AtomicFileTest, FoldersAndSpecialFilesAreNotReplaced) {
    fs::create_directories(dir_ / "sub");
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"sub", "it is a folder"},
        {"sub/..", "the name is that of a folder"},
        {"pipe", "not a regular file"},
    };
    for (const auto& [saved, why] : cases) {
        SCOPED_TRACE(saved);
        std::string message;
        try {
            orv::AtomicFile f(dir_ / saved);
            f.write("new");
            f.commit();
        } catch (const orv::OSError& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(why), std::string::npos) << message;
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "pipe"));
    EXPECT_EQ(entries(), 2u);
}

// Root replacing another user's file gives the new file that user and group, written by us or
// by name through another library.
TEST_F(AtomicFileTest, KeepsOwnerAndGroupOfReplacedFile) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: a file cannot be given to another user to test this";
    }
    const fs::path target = dir_ / "owned.csv";
    for (const bool by_name : {false, true}) {
        SCOPED_TRACE(by_name ? "by name" : "written");
        put(target, "old");
        ASSERT_EQ(::chown(target.c_str(), 4321, 8765), 0);
        ::chmod(target.c_str(), 0640);
        {
            orv::AtomicFile f(target);
            if (by_name) {
                f.release_descriptor();
                put(f.temp_path(), "new");
            } else {
                f.write("new");
            }
            f.commit();
        }
        EXPECT_EQ(slurp(target), "new");
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// Writes fail past this file size while one lives, as on a full disk (EFBIG, not ENOSPC).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit saved_ {};
    void (*old_handler_)(int) = nullptr;
};

// A writable file in a folder that is not writable: no temporary file can be made beside it,
// so it is written in place and the log says the save was not atomic. The new content is held
// in the temporary folder (here a private one) until it is complete and known to fit, and only
// then copied over the file.
class ClosedFolderTest : public AtomicFileTest {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        folder_ = dir_ / "closed";
        held_ = dir_ / "held";
        fs::create_directories(folder_);
        target_ = folder_ / "a.csv";
        put(target_, "a longer old content");
        ::chmod(target_.c_str(), 0666);
        closed_.emplace(folder_, held_);
    }
    void TearDown() override {
        closed_.reset();
        AtomicFileTest::TearDown();
    }
    // Runs `work` without the right to make files in the folder.
    template <class F>
    void without_folder_rights(F work) {
        closed_->run(work);
    }
    std::size_t held_files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(held_), fs::directory_iterator()));
    }
    std::size_t folder_files() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }
    fs::path folder_;
    fs::path held_;
    fs::path target_;
    std::optional<orv::test::ClosedFolder> closed_;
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
    EXPECT_EQ(folder_files(), 1u);
    EXPECT_EQ(held_files(), 0u);
    const auto infos = cap.messages(orv::log::Level::Info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_NE(infos[0].find("not atomic"), std::string::npos) << infos[0];
}

// A library writing by name writes the held file, never the target itself: abandoned, even
// after writing, the save leaves the old file as it was.
TEST_F(ClosedFolderTest, InPlaceByNameAndAbandoned) {
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        EXPECT_EQ(f.temp_path().parent_path(), held_);
        f.release_descriptor();
        put(f.temp_path(), "by name, longer than before");
        f.commit();
    });
    EXPECT_EQ(slurp(target_), "by name, longer than before");
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        f.write(std::string(3 << 20, 'x')); // past the buffer: written out
    });
    EXPECT_EQ(slurp(target_), "by name, longer than before");
    without_folder_rights([&] {
        orv::AtomicFile f(target_);
        f.release_descriptor();
        put(f.temp_path(), "written by name, then abandoned");
    });
    EXPECT_EQ(slurp(target_), "by name, longer than before");
    EXPECT_EQ(held_files(), 0u);
}

TEST_F(ClosedFolderTest, FileThatIsNotWritableEitherFails) {
    ::chmod(target_.c_str(), 0444);
    without_folder_rights([&] { EXPECT_THROW(orv::AtomicFile f(target_), orv::OSError); });
    EXPECT_EQ(slurp(target_), "a longer old content");
}

// In place, a new content that the target's disk has no room for is refused before the old
// file is touched, whether we wrote it or a library wrote it by name.
TEST_F(ClosedFolderTest, NewContentThatDoesNotFitIsRefused) {
    const std::string content(2 << 20, 'n');
    for (const bool by_name : {false, true}) {
        SCOPED_TRACE(by_name ? "by name" : "written");
        std::string message;
        without_folder_rights([&] {
            try {
                orv::AtomicFile f(target_);
                if (by_name) {
                    f.release_descriptor();
                    put(f.temp_path(), content);
                } else {
                    f.write(content); // past the buffer: held already
                }
                // 1 MiB more may be written, the content needs 2.
                const orv::ScopedDiskSpace full({.total = 100 << 20, .available = 11 << 20});
                f.commit();
            } catch (const orv::OSError& e) {
                message = e.what();
            }
        });
        EXPECT_EQ(slurp(target_), "a longer old content");
        for (const char* part : {"cannot write the new content of", "a.csv", "2.1 MB needed",
                                 "not writable", "the file is unchanged"}) {
            EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
        }
        EXPECT_EQ(held_files(), 0u);
        EXPECT_EQ(folder_files(), 1u);
    }
}

// The held content must leave its own disk its margin too.
TEST_F(ClosedFolderTest, HeldContentThatDoesNotFitIsRefused) {
    std::string message;
    without_folder_rights([&] {
        const orv::ScopedDiskSpace full({.total = 100 << 20, .available = 11 << 20});
        try {
            orv::AtomicFile f(target_);
            f.write(std::string(2 << 20, 'n'));
            f.commit();
        } catch (const orv::OSError& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(slurp(target_), "a longer old content");
    EXPECT_NE(message.find("cannot hold the new content of"), std::string::npos) << message;
    EXPECT_NE(message.find(held_.string()), std::string::npos) << message;
    EXPECT_EQ(held_files(), 0u);
}

// A write of the held content that fails (its disk full) fails the save before the target is
// touched.
TEST_F(ClosedFolderTest, FailedWriteOfTheHeldContentKeepsOldFile) {
    std::string message;
    without_folder_rights([&] {
        const ScopedFileSizeLimit limit(1 << 20);
        try {
            orv::AtomicFile f(target_);
            f.write(std::string(3 << 20, 'x'));
            f.commit();
        } catch (const orv::OSError& e) {
            message = e.what();
        }
    });
    EXPECT_EQ(slurp(target_), "a longer old content");
    EXPECT_NE(message.find("holds the new content of '" + target_.string() + "'"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("the file is unchanged"), std::string::npos) << message;
    EXPECT_EQ(held_files(), 0u);
}

// A write that fails during the copy over the target leaves it damaged: the failure says so
// and where the complete new content was kept.
TEST_F(ClosedFolderTest, FailureDuringTheCopyKeepsTheNewContent) {
    put(target_, std::string(3 << 20, 'o'));
    const std::string content(3 << 20, 'n');
    orv::test::LogCapture cap;
    std::string message;
    without_folder_rights([&] {
        try {
            orv::AtomicFile f(target_);
            f.write(content);
            const ScopedFileSizeLimit limit(1 << 20);
            f.commit();
        } catch (const orv::OSError& e) {
            message = e.what();
        }
    });
    EXPECT_NE(message.find("may be damaged"), std::string::npos) << message;
    ASSERT_EQ(held_files(), 1u);
    const fs::path kept = fs::directory_iterator(held_)->path();
    EXPECT_NE(message.find("kept in '" + kept.string() + "'"), std::string::npos) << message;
    EXPECT_TRUE(slurp(kept) == content);
    EXPECT_TRUE(cap.contains(orv::log::Level::Error, message));
}

TEST_F(AtomicFileTest, MissingFolderFailsWithOSError) {
    EXPECT_THROW(orv::AtomicFile f(dir_ / "no" / "such" / "e.csv"), orv::OSError);
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFile) {
    const fs::path target = dir_ / "f.csv";
    put(target, "old");
    bool failed = false;
    {
        const ScopedFileSizeLimit limit(1 << 20);
        try {
            orv::AtomicFile f(target);
            f.write(std::string(3 << 20, 'x'));
            f.commit();
        } catch (const orv::OSError&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(entries(), 1u);
}

// A save in place on a real small file system with little room (a tmpfs mount): what does not
// fit is refused by the space check, what the check let through but the disk has no room for
// is refused when the space is reserved, and what fits is written. The old file stays
// byte-identical in both refusals.
class SmallDiskTest : public ClosedFolderTest {
protected:
    void SetUp() override {
        AtomicFileTest::SetUp();
        mount_ = dir_ / "small";
        fs::create_directories(mount_);
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            const int err = errno;
            GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(err)
                         << "): the save on a really full disk is not tried";
        }
        mounted_ = true;
        folder_ = mount_ / "closed";
        held_ = dir_ / "held";
        fs::create_directories(folder_);
        target_ = folder_ / "a.csv";
        put(target_, old_);
        ::chmod(target_.c_str(), 0666);
        // Leave 64 KiB free: 38.4 KiB of them may be written (the margin is 25.6 KiB).
        put(mount_ / "filler", std::string(free_bytes() - (64 << 10), 'f'));
        closed_.emplace(folder_, held_);
    }
    void TearDown() override {
        closed_.reset();
        if (mounted_) {
            ::umount2(mount_.c_str(), MNT_DETACH);
        }
        AtomicFileTest::TearDown();
    }
    std::uint64_t free_bytes() const {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(mount_.c_str(), &st), 0);
        return std::uint64_t{st.f_bavail} * st.f_frsize;
    }
    fs::path mount_;
    bool mounted_ = false;
    const std::string old_ = std::string(16 << 10, 'o');
};

TEST_F(SmallDiskTest, SaveInPlaceOnAFullDisk) {
    struct Case {
        const char* name;
        std::size_t size;
        bool claim_room;     // the space check is told of plenty of room
        const char* refusal; // empty: the save succeeds
    };
    const Case cases[] = {
        {"does not fit", 128 << 10, false, "must stay free"},
        {"the check is wrong", 128 << 10, true, "cannot reserve"},
        {"fits", 40 << 10, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t free_before = free_bytes();
        const std::string content(c.size, 'n');
        std::string message;
        without_folder_rights([&] {
            std::optional<orv::ScopedDiskSpace> room;
            if (c.claim_room) {
                room.emplace(orv::DiskSpace{.total = 1 << 30, .available = 1 << 30});
            }
            try {
                orv::AtomicFile f(target_);
                f.write(content);
                f.commit();
            } catch (const orv::OSError& e) {
                message = e.what();
            }
        });
        if (*c.refusal != '\0') {
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_NE(message.find("the file is unchanged"), std::string::npos) << message;
            EXPECT_TRUE(slurp(target_) == old_);
            EXPECT_EQ(free_bytes(), free_before);
        } else {
            EXPECT_EQ(message, "");
            EXPECT_TRUE(slurp(target_) == content);
        }
        EXPECT_EQ(held_files(), 0u);
    }
}

} // namespace

// A file whose samples are used straight from it (mapped) is never written in place: the save
// would change the samples it shows. It is refused and the file stays as it was.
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
